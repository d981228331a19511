// Fuzz targets over arbitrary index and store files: the index search, the lookup of a
// record's entry, stepping and moving entries; the integrity check and the rebuild; and
// record creation, deletion and editing through the form.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzing/fuzz.h"
#include "fuzzing/sandbox.h"
#include "shell/editor.h"
#include "shell/shell.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tabs/address/address.h"
#include "tabs/maint/maint.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {

int be32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  auto u = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[at + i])); };
  return static_cast<int>(u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3));
}

// Texts that collide as keys: equal, prefixes of each other, the placeholder keys of a
// new record, and phone numbers that share their last digits.
constexpr const char* kWords[] = {"",   "A",   "AB",   "ABC",         "NEW", "NEWT", "NEWTON", "B",  "000",       "0",
                                  "00", "123", "0123", "+44 123-456", "456", "AB1",  "AB12 3", "ZZ", "Smith & Co"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// Form actions from pairs of bytes: the first picks the action, the second the line or
// row and the text, at most `most` of them: enough to make, delete, edit and find among
// a few records. Long sequences are the model test's (tests/model/model_test.cpp); an
// input here varies the records and keys they act on.
constexpr size_t kMaxOps = 10;      // over damaged files, with no check of the whole store
constexpr size_t kMaxSoundOps = 6;  // with the whole store checked after each that writes
std::vector<FormOp> decodeOps(const std::string& b, size_t most) {
  std::vector<FormOp> ops;
  for (size_t i = 0; i + 1 < b.size() && ops.size() < most; i += 2) {
    int a = static_cast<unsigned char>(b[i]) % 6, v = static_cast<unsigned char>(b[i + 1]);
    FormOp op{static_cast<FormOp::Kind>(a), 0, ""};
    if (op.kind == FormOp::Edit) op.row = v % 14;
    if (op.kind == FormOp::Search) op.row = v % 5;
    op.text = op.kind == FormOp::Search && op.row == 0 ? std::to_string(v % 8) : kWords[v / 14 % kWordCount];
    ops.push_back(op);
  }
  return ops;
}

}  // namespace

int fuzzSearch(const uint8_t* data, size_t size) {
  AppState& app = shellApp();
  std::vector<std::string> p = parts(data, size, 3);
  freshStore();
  for (const char* f : kIndexPaths) writeFile(f, p[1]);
  writeFile(kRecordPath, p[2]);
  openFuzzStore();
  const std::string& q = p[0];
  int mode = q.size() > 0 ? static_cast<unsigned char>(q[0]) : 0;
  int which = mode >> 1 & 3;
  if (which > 2) which = 2;
  int wantRec = q.size() > 1 ? static_cast<unsigned char>(q[1]) : 1;
  std::string key = q.size() > 2 ? q.substr(2, 32) : "";

  const Store& store = *app.store;
  const int& indexCount = store.indexCount;
  SearchHit hit = indexSearch(store, which, key, mode & 1 ? SearchKind::kInsertionPoint : SearchKind::kFirstMatch);
  fuzzCheck(hit.outcome >= SearchOutcome::kExact && hit.outcome <= SearchOutcome::kBeforeFirstEntry,
            "a search ends with a result code 0..3");
  if (indexCount >= 0)
    fuzzCheck(hit.position >= 1 && hit.position <= indexCount + 1L, "a search ends at an entry or one past the last");

  app.record = wantRec;
  int left = 0;
  int at = findRecordEntry(store, which, key, app.record, &left);
  fuzzCheck(at == 0 || (at >= 1 && at <= indexCount && be32(p[1], 32L * at + 28) == app.record),
            "a lookup finds an entry of the current record or nothing");
  app.formPlace = {static_cast<IndexId>(which), left};

  // Stepping through the index from where the lookup left it, as PREV and NEXT do on
  // the S Code row: the current record is always a record number or stays as it was.
  app.editor.openPanel = 0;
  app.editor.openRow = 1;
  for (int step = 0; step < 6; ++step) {
    int before = app.record;
    step % 3 == 2 ? goToPrevious(app) : goToNext(app);
    fuzzCheck(app.record == before || isRecord(store, app.record), "stepping lands on a record number");
  }

  // Saving the indexed line through the form moves an entry and changes no count; with
  // a count that the file holds, nothing is written past the file's end.
  long lengths[3];
  for (int i = 0; i < 3; ++i) lengths[i] = fileSize(kIndexPaths[i]);
  bool heldCount = indexCount >= 0 && (indexCount + 1L) * 32 <= static_cast<long>(p[1].size());
  app.record = isRecord(store, wantRec) ? wantRec : 1;
  editLine(kIndexedLines[which], key.substr(0, 16));
  for (int i = 0; i < 3; ++i) {
    fuzzCheck(be32(readFile(kIndexPaths[i]), 0) == be32(p[1], 0), "an edit changes no index count");
    if (heldCount) fuzzCheck(fileSize(kIndexPaths[i]) == lengths[i], "an edit writes inside the index");
  }
  return 0;
}

int fuzzIntegrity(const uint8_t* data, size_t size) {
  std::vector<std::string> p =
      openWith(data, size, {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath});
  runIntegrityCheck(shellApp());
  runRebuild(shellApp());
  const Store& store = *shellApp().store;
  fuzzCheck(store.recordCount == rebuiltRecordCount(p[0]),
            "the rebuild sets RD to the last slot holding a record when it must");
  StoreView v = readStore();
  std::vector<std::string> bad = storeProblems(v);
  if (!bad.empty()) fuzzCheck(false, joined(bad).c_str());
  fuzzCheck(store.indexCount == v.count[0] && store.deletedCount == v.deletedCount,
            "the counts in memory are the counts on disk");
  runIntegrityCheck(shellApp());
  std::string report = readFile("reports/idxerr.txt"), n = std::to_string(store.indexCount);
  fuzzCheck(report == "Namecodes Index: " + n + " entries OK.\nPostcodes Index: " + n +
                          " entries OK.\nPhone Nos Index: " + n + " entries OK.\n",
            "the check after a rebuild finds every index in order");
  return 0;
}

// Form actions over arbitrary store files must neither crash nor leave the current
// record outside the store (or just past its end).
int fuzzStore(const uint8_t* data, size_t size) {
  std::vector<std::string> p = parts(data, size, 6);
  openParts(p, {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath});
  for (const FormOp& op : decodeOps(p[5], kMaxOps)) {
    runOp(op);
    clearRecorded();
    // The current record stays a record number or the slot just past the last; the
    // count may be any number, as high as the largest int.
    int recordCount = shellApp().store->recordCount;
    if (shellApp().record < 1 || shellApp().record > std::max(recordCount, 0) + 1L)
      fuzzCheck(false, (describe(op) + ": current record " + std::to_string(shellApp().record) + " of " +
                        std::to_string(recordCount))
                           .c_str());
  }
  return 0;
}

// Form actions must keep a sound store sound after every one of them. The store holds
// the input's records as REBUILD leaves them (the checker's own making, so that each
// input pays for no rebuild; the integrity target holds REBUILD to the same result).
int fuzzSound(const uint8_t* data, size_t size) {
  std::vector<std::string> p = parts(data, size, 2);
  openParts(soundStoreFiles(p[0]), {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath});
  static StoreView view;                  // room kept from one check to the next
  unsigned long checked = fileVersion();  // the files as they were made, sound
  for (const FormOp& op : decodeOps(p[1], kMaxSoundOps)) {
    runOp(op);
    clearRecorded();
    if (fileVersion() == checked) continue;  // nothing was written: the same bytes, still sound
    readStoreInto(view);
    std::vector<std::string> bad = storeProblems(view);
    if (!bad.empty()) fuzzCheck(false, (describe(op) + ":\n" + joined(bad)).c_str());
    checked = fileVersion();
  }
  return 0;
}
