// quorbanel-check: the store checked offline: file sizes against counts, record numbers
// in range, length bytes within limits, the indexes in order and one entry per live
// record with the right key, the deleted list against the deleted flags.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/charset.h"
#include "store/crosscheck.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/paths.h"
#include "store/postcode.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "store/recovery.h"
#include "store/walk.h"
#include "tools/companions/progress.h"
#include "tools/companions/report.h"
#include "tools/companions/source.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr const char* kUsage = "usage: quorbanel-check [--repair | --postcodes] DIR\n";
constexpr const char* kHelp =
    "Checks the store of the working directory DIR without the program: the sizes of its files\n"
    "against their counts, every record number, the length bytes of the records and the keys\n"
    "file, the order of the three indexes and their entries against the records, and the\n"
    "deleted list against the deleted flags. Prints a summary and each problem, then which\n"
    "of them --repair mends and what to do about the others. A folder in a store file's\n"
    "place is named as such. A store that the program or a tool did not close cleanly (a\n"
    "crash, a kill or a power cut) is said to be so, with any work that was cut short, and\n"
    "a journal that will not be put back (another store's, or from another state of it) is\n"
    "a problem.\n"
    "  --repair  puts right what a run cut short, as the program's next start would (a\n"
    "            journal that is not put back, or cannot be, is set aside), then\n"
    "            rebuilds the indexes and the deleted list from the records, as REBUILD does,\n"
    "            and checks again (the program must not be running on DIR). A record count\n"
    "            that the record file does not bear out (negative, past its end, or lower\n"
    "            than the last slot holding a record) is set to that last slot. An index\n"
    "            file or the deleted list that is missing or empty is first made again,\n"
    "            empty as quorbanel-init makes it, for the rebuild to fill; a keys file\n"
    "            shorter than 9216 bytes is padded with zeros, which are empty names. A\n"
    "            missing record file or keys file is refused and nothing is changed. Length\n"
    "            bytes above their limit in records or in the keys file are not mended: the\n"
    "            text is typed again in the program.\n"
    "  --postcodes  lists instead the postal codes of the live records that are UK postcodes\n"
    "            not in the standard form (\"ls11aa\" for \"LS1 1AA\"), that are no UK postcode\n"
    "            (\"12345\"), or whose post area the map has none of (\"JE2 3AB\"). Nothing\n"
    "            is changed.\n"
    "Exit status: 0 no problems, 1 problems found, 2 the store could not be read.\n";

constexpr long kShown = 50;  // problems listed per kind; the rest are counted

// The kinds of problem: whether --repair mends them (it rebuilds the indexes and the
// deleted list from the records and pads a short keys file), and what to do about those
// it cannot mend.
enum class Kind {
  kUnfinished,
  kJournal,
  kRecordCount,
  kFileSize,
  kKeysSize,
  kRecordLength,
  kKeysLength,
  kCount,
  kOrder,
  kNumber,
  kEntry,
  kMissingEntry,
  kDeletedList,
  kKey
};
struct KindInfo {
  Kind kind;
  const char* name;
  bool repaired;
  const char* remedy;  // for a kind --repair does not mend
};
constexpr KindInfo kKinds[] = {
    {Kind::kUnfinished, "unfinished work", true, nullptr},
    {Kind::kJournal, "journal", true, nullptr},
    {Kind::kRecordCount, "record count", true, nullptr},
    {Kind::kFileSize, "file size", true, nullptr},
    {Kind::kKeysSize, "keys file size", true, nullptr},
    {Kind::kRecordLength, "length byte", false,
     "the line, diary entry or data value reads as empty until it is typed again in the program (ADDRESS, DIARY or "
     "DATA tab)"},
    {Kind::kKeysLength, "keys file length byte", false,
     "type the key name or value again on the PROFILE tab; until then it, and for a name the keys after it, are "
     "hidden"},
    {Kind::kCount, "count", true, nullptr},
    {Kind::kOrder, "order", true, nullptr},
    {Kind::kNumber, "record number", true, nullptr},
    {Kind::kEntry, "entry", true, nullptr},
    {Kind::kMissingEntry, "missing entry", true, nullptr},
    {Kind::kDeletedList, "deleted list", true, nullptr},
    {Kind::kKey, "key", true, nullptr},
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];
static_assert(
    [] {
      for (int i = 0; i < kKindCount; ++i)
        if (static_cast<int>(kKinds[i].kind) != i) return false;
      return true;
    }(),
    "one row per kind, in the order of the enum");

// The tally of one check. It decides the summary, the advice and the exit status, so each fault
// has to go through add, even when its line is no longer printed.
struct Problems {
  long total = 0;
  long of[kKindCount] = {};  // how many of each kind
  void add(Kind kind, const std::string& where, const std::string& what) {
    ++total;
    // Counting goes on after printing stops: with 53 problems of a kind, 50 are printed here and
    // tail reports 3 more.
    if (++of[static_cast<int>(kind)] <= kShown) reportLine(stdout, "%s: %s\n", where.c_str(), what.c_str());
  }
  void tail() const {
    for (const KindInfo& k : kKinds)
      if (of[static_cast<int>(k.kind)] > kShown)
        std::printf("... and %ld more problems of the kind \"%s\"\n", of[static_cast<int>(k.kind)] - kShown, k.name);
  }
  // Sums the problems of the kinds marked as repaired. The rest of the total are those that
  // adviseOn lists with a remedy.
  long mended() const {
    long n = 0;
    for (const KindInfo& k : kKinds) n += k.repaired ? of[static_cast<int>(k.kind)] : 0;
    return n;
  }
};

// When the advice below is given: after a plain check, or after a repair, for what is left.
enum class Stage { kChecked, kRepaired };

// What --repair does for the problems it mends: a journal's problem is put right or set
// aside before the check, the store's own by the rebuild after it.
std::string repairDoes(const Problems& p) {
  long unfinished = p.of[static_cast<int>(Kind::kUnfinished)], journal = p.of[static_cast<int>(Kind::kJournal)];
  std::string does;
  auto add = [&](const char* what) { does += (does.empty() ? "" : ", and ") + std::string(what); };
  if (unfinished > 0) add("puts right the work cut short, as the next start of the program would");
  if (journal > 0) add("sets the journal aside without changing the store");
  if (p.mended() > unfinished + journal)
    add("rebuilds the indexes and the deleted list from the records and pads a short keys file");
  return does;
}

// Which of the problems --repair mends, and what to do about the others.
void adviseOn(const Problems& p, const char* dir, Stage stage) {
  long n = p.mended();
  if (n > 0 && stage == Stage::kChecked)
    reportLine(stdout, "quorbanel-check --repair %s mends %ld of them: it %s\n", dir, n, repairDoes(p).c_str());
  if (n > 0 && stage == Stage::kRepaired)
    reportLine(stdout,
               "%ld of them are left because the rebuild could not write: make room on the disk and run "
               "quorbanel-check --repair %s again\n",
               n, dir);
  for (const KindInfo& k : kKinds)
    if (long m = p.of[static_cast<int>(k.kind)]; m > 0 && !k.repaired)
      std::printf("--repair cannot mend %ld of them (%s): %s\n", m, k.name, k.remedy);
}

std::string quoted(const unsigned char* key) {
  std::string s = "\"";
  // A key that fills all its bytes has no zero after it, so the length bounds the loop; a shorter
  // key ends at its first zero.
  for (int k = 0; k < kKey && key[k]; ++k) s += static_cast<char>(key[k]);
  return s + "\"";
}

std::string recName(int r) { return "record " + std::to_string(r); }

// A length byte above its limit: "Town has length byte 40, above 30".
void lengthAbove(Problems& p, int r, const std::string& what, int length, int limit) {
  p.add(Kind::kRecordLength, recName(r),
        what + " has length byte " + std::to_string(length) + ", above " + std::to_string(limit));
}

// The length bytes of a live record's lines, diary entries and data values.
void checkLengths(Problems& p, int r, const unsigned char* slot) {
  for (int n = 0; n < kNameLines; ++n)
    if (slot[nameLineAt(n)] > kLineLimits[n]) lengthAbove(p, r, kLineLabel[n], slot[nameLineAt(n)], kLineLimits[n]);
  for (int d = 0; d < kDiaryEntries; ++d) {
    int length = slot[kDiaryAt + kDiaryEntryBytes * d + kDiaryTextAt];
    if (length == 0) break;  // the diary ends at its first empty entry
    if (length > kDiaryTextMax) lengthAbove(p, r, "diary entry " + std::to_string(d + 1), length, kDiaryTextMax);
  }
  for (int d = 0; d < kDataValues; ++d) {
    int length = slot[kDataAt + kDataValueBytes * d];
    if (length > kDataValueMax) lengthAbove(p, r, "data value " + std::to_string(d + 1), length, kDataValueMax);
  }
}

// Count of a file's header and the places the file holds after it.
void countAgainstFile(Problems& p, Kind kind, const char* file, long count, long held, const char* what) {
  if (count < 0 || count > held)
    p.add(kind, file,
          "counts " + std::to_string(count) + " " + what + " but holds " + std::to_string(held < 0 ? 0 : held));
}

// A difference between an index or the deleted list and the records, as a problem.
void addDifference(Problems& p, const IndexDifference& d, int recordCount) {
  const char* file = storeName(d.file);
  std::string where = std::string(file) + " entry " + std::to_string(d.entry);
  std::string rec = recName(d.record);
  switch (d.kind) {
    case IndexDifference::kCountPastFile:
      countAgainstFile(p, Kind::kFileSize, file, d.count, d.held, "entries");
      break;
    case IndexDifference::kCountNotLive:
      p.add(Kind::kCount, file,
            "counts " + std::to_string(d.count) + " entries for " + std::to_string(d.held) + " live records");
      break;
    case IndexDifference::kOrder:
      p.add(Kind::kOrder, where, "key " + quoted(d.key) + " out of order after " + quoted(d.other));
      break;
    case IndexDifference::kNumber:
      p.add(Kind::kNumber, where,
            "record number " + std::to_string(d.record) + " outside 1.." + std::to_string(recordCount));
      break;
    case IndexDifference::kDeletedRecord: p.add(Kind::kEntry, where, rec + " is deleted"); break;
    case IndexDifference::kAbsentRecord: p.add(Kind::kEntry, where, rec + " is not in the record file"); break;
    case IndexDifference::kSecondEntry: p.add(Kind::kEntry, where, "a second entry for " + rec); break;
    case IndexDifference::kWrongKey:
      p.add(Kind::kKey, where, "key " + quoted(d.key) + " but " + rec + " gives " + quoted(d.other));
      break;
    case IndexDifference::kMissingEntry: p.add(Kind::kMissingEntry, file, rec + " has no entry"); break;
    case IndexDifference::kListedLive:
      p.add(Kind::kDeletedList, where, rec + " is live: a new record would overwrite it");
      break;
    case IndexDifference::kListedTwice:
      p.add(Kind::kDeletedList, where, rec + " is listed twice: two new records would share its slot");
      break;
    case IndexDifference::kNotListed: p.add(Kind::kDeletedList, rec, "deleted but not in the deleted list"); break;
  }
}

void checkKeys(const Store& store, Problems& p) {
  long len = fileLength(store, StoreFile::kKeys);
  if (len < kKeysBytes)
    p.add(Kind::kKeysSize, kKeysFile, "holds " + std::to_string(len) + " bytes, not " + std::to_string(kKeysBytes));
  std::vector<unsigned char> k(kKeysBytes, 0);
  storeRead(store, StoreFile::kKeys, k.data(), kKeysBytes, 0);
  for (int i = 0; i < kKeyCount; ++i) {
    std::string key = "key " + std::to_string(i + 1);
    if (int length = k[keyNameAt(i)]; length > kKeyNameLengthLimit)
      p.add(Kind::kKeysLength, kKeysFile,
            key + " name has length byte " + std::to_string(length) + ", above " +
                std::to_string(kKeyNameLengthLimit) + ": it and the keys after it are hidden");
    for (int v = 0; v < kValuesPerKey; ++v)
      if (int length = k[keyValueAt(i, v)]; length > kKeyValueLengthLimit)
        p.add(Kind::kKeysLength, kKeysFile,
              key + " value " + std::to_string(v + 1) + " has length byte " + std::to_string(length) + ", above " +
                  std::to_string(kKeyValueLengthLimit));
  }
}

// Runs every check and prints the summary; returns what was found. `journal` holds what
// the journal waits for, or why it would not be put back.
Problems checkStore(Store& store, const std::vector<std::pair<Kind, std::string>>& journal = {}) {
  Problems p;
  int& recordCount = store.recordCount;
  for (const auto& [kind, what] : journal) p.add(kind, kJournalFile, what);
  long slots = fileLength(store, StoreFile::kRecords) / kSlot - 1;
  if (recordCount < 0 || recordCount > kMaxRecords) {
    p.add(Kind::kRecordCount, kRecordFile,
          "record count " + std::to_string(recordCount) + " outside 0.." + std::to_string(kMaxRecords));
    recordCount = static_cast<int>(std::max(0L, std::min<long>(slots, kMaxRecords)));
  } else {
    countAgainstFile(p, Kind::kRecordCount, kRecordFile, recordCount, slots, "records");
    if (int last = lastSlotWithRecord(store, recordCount); last > 0)
      p.add(Kind::kRecordCount, kRecordFile,
            "slot " + std::to_string(last) + " after the record count " + std::to_string(recordCount) +
                " holds a record");
  }
  RecordTally s;
  {
    Progress bar("checking records");
    SlotVisit lengths = [&](int r, const unsigned char* slot, long n) {
      bar.step(r, recordCount);
      if (n == kSlot && !(slot[0] & kDeletedFlag)) checkLengths(p, r, slot);  // only whole slots are held
      return false;
    };
    s = compareIndexesWithRecords(
        store, recordCount, [&](const IndexDifference& d) { addDifference(p, d, recordCount); }, &lengths);
  }
  checkKeys(store, p);
  p.tail();
  reportLine(stdout, "%d records (%ld live, %ld deleted), index counts %d, deleted list %d: ", recordCount, s.live,
             s.deleted, store.indexCount, store.deletedCount);
  if (p.total == 0) reportLine(stdout, "no problems\n");
  else reportLine(stdout, "%ld problem%s\n", p.total, p.total == 1 ? "" : "s");
  return p;
}
// What the journal says was cut short, as a problem, or "" when nothing was.
std::string workCutShort(const JournalState& j, const char* dir) {
  std::string work = workName(j.work);
  if (j.rollback)
    return work + " was cut short; until it is undone the store may hold part of it (quorbanel-check --repair " +
           dir + ", or the next start of the program, undoes it)";
  if (j.indexUpdate)
    return work + " was cut short while it moved index entries; the indexes wait to be rebuilt from the records";
  return "";
}

constexpr const char* kUnclean =
    "the store was not closed cleanly: the program or a tool that wrote it ended (a crash, a kill or a power cut) "
    "without closing it";

// A problem of the journal, for the check to count: its kind and what it is.
using JournalProblem = std::pair<Kind, std::string>;

// What the journal of a store opened for reading says of the last holder's end, and
// whether it waits to be put back or would be set aside; the problems to count.
std::vector<JournalProblem> tellJournal(const Store& store, const char* dir) {
  if (storeInUse(store)) {
    reportLine(stdout,
               "the store in %s is in use: the program (or another tool) has it open, and what it is writing "
               "may show here as problems\n",
               dir);
    return {};
  }
  JournalCheck j = inspectJournal(store);
  if (j.state.unclean)
    reportLine(stdout,
               "%s; quorbanel-check --repair %s, or the next start of the program, puts right what was cut short "
               "and checks the store\n",
               kUnclean, dir);
  if (j.verdict == JournalCheck::kSetAside)
    return {{Kind::kJournal, "it will not be put back: " + j.why +
                                 "; the next start of the program, or quorbanel-check --repair " + dir +
                                 ", sets it aside without changing the store"}};
  if (std::string work = workCutShort(j.state, dir); !work.empty()) return {{Kind::kUnfinished, work}};
  return {};
}

// What the repair found of the last holder's end and what it put right before checking:
// a journal that could not be put back is set aside here, after saying what it could not
// undo, and the check that follows shows what the store holds.
void tellRecovery(Store& store, const StoreStart& start, const char* dir) {
  if (start.found.unclean) std::printf("%s\n", kUnclean);
  std::string work = workName(start.found.work);
  if (start.recovery == Recovery::kPutBack) std::printf("put right: %s, cut short, was undone\n", work.c_str());
  if (start.recovery == Recovery::kRebuilt)
    std::printf("put right: %s, cut short while it moved index entries: the indexes were rebuilt from the records\n",
                work.c_str());
  if (start.recovery == Recovery::kFailed)
    std::printf("what %s left cut short could not be put right: the check below says what is wrong\n", work.c_str());
  if (start.recovery == Recovery::kStuck) {
    reportLine(stdout, "could not undo %s, cut short: %s\n", work.c_str(), start.journal.why.c_str());
    std::string why, name = setJournalAside(store, &why);
    if (name.empty())
      reportLine(stdout, "%s cannot be set aside either (%s): nothing can be written to the store\n", kJournalFile,
                 why.c_str());
    else
      reportLine(stdout,
                 "set aside: %s is kept as %s%s; the store may hold part of %s, and the check below says what is "
                 "wrong\n",
                 kJournalFile, std::string(dir) == "." ? "" : (std::string(dir) + "/").c_str(), name.c_str(),
                 work.c_str());
  }
  if (start.recovery == Recovery::kStuck) return;  // said above, in the repair's own words
  for (const std::string& line : journalReport(start, dir)) reportLine(stdout, "%s\n", line.c_str());
}
}  // namespace

// The postal codes of the live records that are not in the standard form, are no UK
// postcode or are of a post area the map does not have; at most kShown of each kind,
// then their counts. The number found.
long listPostcodes(const Store& store, std::span<const short> areas) {
  long found[3] = {0, 0, 0}, records = 0;
  visitAllSlots(store, "checking postal codes", [&](int r, const unsigned char* slot, long n) {
    if (!liveSlot(slot, n)) return false;
    ++records;
    const unsigned char* at = slot + nameLineAt(kPostCodeLine);
    std::string code(reinterpret_cast<const char*>(at + 1), std::min<int>(at[0], kLineLimits[kPostCodeLine]));
    PostcodeCheck pc = checkPostcode(code, areas);
    int kind = pc.kind == PostcodeKind::kOtherForm   ? 0
               : pc.kind == PostcodeKind::kNotShaped ? 1
               : pc.kind == PostcodeKind::kNotOnMap  ? 2
                                                     : -1;
    if (kind < 0 || found[kind]++ >= kShown) return false;
    std::string shown = latin1ToUtf8(code);
    if (kind == 0)
      reportLine(stdout, "record %d: POSTAL CODE \"%s\" is not in the standard form \"%s\"\n", r, shown.c_str(),
                 pc.standard.c_str());
    else if (kind == 1) reportLine(stdout, "record %d: POSTAL CODE \"%s\" is not a UK postcode\n", r, shown.c_str());
    else
      reportLine(stdout, "record %d: POSTAL CODE \"%s\": the map has no post area %s\n", r, shown.c_str(),
                 std::string(postcodeArea(pc.standard)).c_str());
    return false;
  });
  std::printf(
      "postal codes of %ld records: %ld not in the standard form, %ld not UK postcodes, %ld of post areas "
      "not on the map\n",
      records, found[0], found[1], found[2]);
  return found[0] + found[1] + found[2];
}

int checkMain(int argc, char** argv, StoreFs& fs) {
  bool repair = false, postcodes = false;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (a == "--repair") repair = true;
    else if (a == "--postcodes") postcodes = true;
    else if (a.size() > 1 && a[0] == '-') dir = nullptr, i = argc;
    else if (!dir) dir = argv[i];
    else dir = nullptr, i = argc;
  }
  if (!dir || (repair && postcodes)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  if (postcodes) {
    short mapAreas[kAreas];
    std::span<const short> areas;
    if (readMapAreaCodes(fs, storePath(dir, kMapFile).c_str(), mapAreas)) areas = mapAreas;
    else reportLine(stdout, "%s/%s cannot be read: the post areas are not checked\n", dir, kMapFile);
    std::string problem;
    std::unique_ptr<Store> store = openTools(fs, dir, StoreAccess::kReadOnly, &problem);
    if (store) problem = recordFileProblem(*store);
    if (!problem.empty()) {
      reportLine(stderr, "quorbanel-check: %s\n", problem.c_str());
      return 2;
    }
    long found = listPostcodes(*store, areas);
    return found > 0 ? 1 : 0;
  }
  std::vector<std::string> remade;
  StoreStart start;
  std::string problem;
  std::unique_ptr<Store> store = repair ? openToolsForRepair(fs, dir, remade, &start, &problem)
                                        : openTools(fs, dir, StoreAccess::kReadOnly, &problem);
  if (!store) {
    reportLine(stderr, "quorbanel-check: %s\n", problem.c_str());
    return 2;
  }
  std::vector<std::pair<Kind, std::string>> journal;
  if (repair) tellRecovery(*store, start, dir);
  else journal = tellJournal(*store, dir);
  for (const std::string& line : remade) reportLine(stdout, "%s\n", line.c_str());
  Problems found = checkStore(*store, journal);
  Stage stage = Stage::kChecked;
  if (repair && found.total > 0) {
    CountRepair count;
    bool ok = rebuildIndexes(*store, &count) == RebuildResult::kDone;
    if (ok && count.after != count.before)
      std::printf("set the record count from %d to %d, the last slot that holds a record\n", count.before,
                  count.after);
    std::printf(ok ? "rebuilt the indexes and the deleted list; checking again\n" : "the rebuild failed to write\n");
    readStoreCounts(
        *store);  // the first check walked with a count it could walk; this one judges the stored one again
    found = checkStore(*store);
    stage = Stage::kRepaired;
  }
  adviseOn(found, dir, stage);
  store.reset();
  return found.total > 0 ? 1 : 0;
}