// The journal target: an input's bytes put in place of the journal of a store in which a
// journalled import was cut short, and the store opened as the program opens it. The
// store must come out untouched, or exactly as the journal says it was before the
// operation, all of it or none, never written outside the files as they were nor left
// too short for its counts; the import's own journal must give the store back as it was.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzzing/fuzz.h"
#include "fuzzing/sandbox.h"
#include "store/journal.h"
#include "store/layout.h"
#include "store/recovery.h"
#include "store/storeio.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
constexpr const char* kSix[6] = {kRecordFile,     kNameIndexFile, kPostIndexFile,
                                 kPhoneIndexFile, kDeletedFile,   kKeysFile};

// The store before the import and after the cut, and the journal the import sealed.
struct CutImport {
  std::string before[6], after[6], journal;
};
CutImport& cutImport() {
  static CutImport c;
  return c;
}

void readSix(std::string (&into)[6]) {
  for (int i = 0; i < 6; ++i) into[i] = readFile(kSix[i]);
}

uint64_t get64(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}
unsigned get32(const std::string& b, size_t at) { return static_cast<unsigned>(be32At(b, at)); }
void put32(std::string& b, size_t at, unsigned v) { b.replace(at, 4, be32(v)); }

unsigned crcOf(const std::string& b, size_t at, size_t n) {
  return static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(b.data() + at), static_cast<uInt>(n)));
}

// Eight records, two of them deleted, with spare room in the indexes. The import opens
// the store (which gives it its identity), keeps the record count, a deleted slot it
// reuses, the slots after the last record, the indexes and the deleted list as its
// rebuild does, seals, then writes part of its work, and the process is killed: its
// files are closed without anything put back or any mark cleared.
void makeCutImport() {
  std::vector<FixtureRecord> recs = {rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3"),
                                     rec("DELTA", "GH4", "444"), rec("ECHO", "IJ5", "555"),  rec("FOX", "KL6", "6"),
                                     rec("GOLF", "MN7", "777"),  rec("HOTEL", "OP8", "888")};
  recs[2].deleted = recs[5].deleted = true;
  writeStore(recs, 4);
  OpenFailure failure;
  std::unique_ptr<Store> s = Store::open(testFs(), ".", StoreAccess::kUpdate, &failure);
  fuzzCheck(s != nullptr, "the cut import's store opens");
  recoverStore(*s, false);
  CutImport& c = cutImport();
  readSix(c.before);
  bool ok = journalBegin(*s, StoreWork::kImport) && journalKeep(*s, StoreFile::kRecords, 0, 4) &&
            journalKeep(*s, StoreFile::kRecords, recordAt(3), kSlot) &&
            journalKeep(*s, StoreFile::kRecords, recordAt(9), 4 * kSlot) && journalSeal(*s);
  for (int i = 1; ok && i <= 4; ++i)
    ok = journalKeep(*s, static_cast<StoreFile>(i), 0, static_cast<long>(c.before[i].size()));
  ok = ok && journalKeep(*s, StoreFile::kRecords, 0, 4) && journalSeal(*s);  // kept already: nothing added
  std::string slot = slotBytes(rec("IMPORTED", "ZZ9", "999"));
  ok = ok && writeIntAt(*s, StoreFile::kRecords, 9, 0) &&
       storeWrite(*s, StoreFile::kRecords, slot.data(), kSlot, recordAt(3)) &&
       appendZeros(*s, StoreFile::kRecords, kSlot) &&
       storeWrite(*s, StoreFile::kRecords, slot.data(), kSlot, recordAt(9)) &&
       storeWrite(*s, StoreFile::kNameIndex, "IMPORTED", 8, kEntry) && writeIntAt(*s, StoreFile::kPostIndex, -1, 0);
  fuzzCheck(ok, "the cut import writes");
  syncStoreFiles(*s);
  for (int& fd : s->fd) {
    if (fd >= 0) s->fs.close(fd);
    fd = -1;
  }
  s->fs.close(s->journal.fd);
  s->journal.fd = -1;
  s.reset();
  readSix(c.after);
  c.journal = readFile(kJournalFile);
}

// The files as putting back the journal j onto the files after the cut leaves them: its
// ranges written, the last kept first, and each file cut to its noted length.
void putBackModel(const std::string& j, std::string (&files)[6]) {
  for (int i = 0; i < 6; ++i) files[i] = cutImport().after[i];
  struct Range {
    unsigned file;
    uint64_t offset, n, at;
  };
  std::vector<Range> ranges;
  uint64_t end = kJournalHeader + get64(j, kJournalBodyAt);
  for (uint64_t at = kJournalHeader; at + kJournalRangeHead <= end;) {
    Range r{get32(j, at), get64(j, at + 8), get64(j, at + 16), at + kJournalRangeHead};
    ranges.push_back(r);
    at = r.at + r.n;
  }
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) files[r->file].replace(r->offset, r->n, j, r->at, r->n);
  for (int i = 0; i < 6; ++i)
    if (uint64_t l = get64(j, kJournalLengthsAt + 8 * i); l != ~uint64_t{0} && files[i].size() > l)
      files[i].resize(l);
}

// Whether each counted file holds what its count names.
bool countsFit(const std::string (&files)[6]) {
  const long width[5] = {kSlot, kEntry, kEntry, kEntry, kDeletedEntry};
  for (int i = 0; i < 5; ++i) {
    if (files[i].size() < 4) return false;
    long count = be32At(files[i], 0);
    if (count < 0 || (count + 1) * width[i] > static_cast<long>(files[i].size())) return false;
  }
  return true;
}

// The checksum of the first bytes of the six files (as many as the journal's lengths
// give, up to kJournalStateBytes) after the cut, with the journal's ranges laid over them
// the last kept first: what a journal sealed from the store as it was must hold. The
// walk stops at the first range that does not fit in the journal's bytes.
unsigned stateCrcOf(const std::string& j) {
  struct Range {
    unsigned file;
    uint64_t offset, n, at;
  };
  std::vector<Range> ranges;
  uint64_t end = std::min<uint64_t>(j.size(), kJournalHeader + get64(j, kJournalBodyAt));
  for (uint64_t at = kJournalHeader; at + kJournalRangeHead <= end;) {
    Range r{get32(j, at), get64(j, at + 8), get64(j, at + 16), at + kJournalRangeHead};
    if (r.n > end - r.at) break;
    ranges.push_back(r);
    at = r.at + r.n;
  }
  unsigned long crc = crc32(0, nullptr, 0);
  for (unsigned i = 0; i < 6; ++i) {
    uint64_t l = get64(j, kJournalLengthsAt + 8 * i);
    size_t n = l == ~uint64_t{0} ? 0 : static_cast<size_t>(std::min<uint64_t>(l, kJournalStateBytes));
    std::string head = cutImport().after[i].substr(0, n);
    head.resize(n, '\0');
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
      if (r->file == i && r->offset < n) {
        size_t k = static_cast<size_t>(std::min<uint64_t>(r->n, n - r->offset));
        head.replace(static_cast<size_t>(r->offset), k, j, static_cast<size_t>(r->at), k);
      }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(n));
  }
  return static_cast<unsigned>(crc);
}
}  // namespace

std::string cutImportJournal() {
  makeCutImport();
  return cutImport().journal;
}

// The first byte says what the harness mends in the journal that follows, so that
// inputs reach the checks behind the checksums: bit 0 puts in the store's identity and
// state number, bit 2 the checksum of the files' first bytes it was sealed from, bit 1
// the checksums of the body and the header.
int fuzzJournal(const uint8_t* data, size_t size) {
  freshStoreWith(makeCutImport);
  const CutImport& cut = cutImport();
  unsigned mend = size ? data[0] : 0;
  std::string j(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  if (j.size() >= static_cast<size_t>(kJournalHeader)) {
    if (mend & 1) j.replace(kJournalIdentityAt, 24, readFile(kIdentityFile).substr(kIdentityAt, 24));
    if (mend & 4) put32(j, kJournalStateCrcAt, stateCrcOf(j));
    if (mend & 2) {
      uint64_t body = get64(j, kJournalBodyAt);
      size_t n = std::min<uint64_t>(body, j.size() - kJournalHeader);
      put32(j, kJournalBodyCrcAt, crcOf(j, kJournalHeader, n));
      put32(j, kJournalCrcAt, crcOf(j, 0, kJournalCrcAt));
    }
  }
  writeFile(kJournalFile, j);
  OpenFailure failure;
  std::unique_ptr<Store> s = Store::open(testFs(), ".", StoreAccess::kUpdate, &failure);
  fuzzCheck(s != nullptr, "the store opens whatever its journal holds");
  StoreStart start = recoverStore(*s, true);
  std::string setAside = start.journal.setAsideAs;
  s.reset();
  std::string now[6];
  readSix(now);
  auto same = [&](const std::string(&files)[6]) { return std::equal(now, now + 6, files); };
  switch (start.recovery) {
    case Recovery::kPutBack: {
      std::string model[6];
      putBackModel(j, model);
      fuzzCheck(same(model), "a journal put back is put back whole, as it says");
      fuzzCheck(now[5] == cut.after[5], "no journal writes the keys file");
      fuzzCheck(countsFit(now), "a journal put back leaves every file long enough for its count");
      for (int i = 0; i < 6; ++i)
        fuzzCheck(now[i].size() <= cut.after[i].size(), "a journal put back writes nothing past the files' ends");
      break;
    }
    case Recovery::kSetAside:
      fuzzCheck(same(cut.after), "a journal set aside changes no byte of the store");
      fuzzCheck(readFile(setAside) == j, "a journal set aside is kept as it was");
      break;
    case Recovery::kNothing:
      fuzzCheck(same(cut.after), "a journal with nothing to put back changes no byte of the store");
      break;
    case Recovery::kRebuilt:
    case Recovery::kFailed: {
      // An index update cut short (after a put-back, when the journal says so): the
      // rebuild writes the indexes, the deleted list and at most the record count.
      std::string base[6];
      if (get32(j, kJournalPendingAt) == static_cast<unsigned>(kPendingRollback)) putBackModel(j, base);
      else std::copy(cut.after, cut.after + 6, base);
      fuzzCheck(now[0].size() >= base[0].size() && base[0].size() >= 4 &&
                    now[0].compare(4, base[0].size() - 4, base[0], 4) == 0,
                "a rebuild at the start writes no record");
      fuzzCheck(now[5] == cut.after[5], "a rebuild leaves the keys file");
      break;
    }
    case Recovery::kStuck: fuzzCheck(false, "every write of the files in memory succeeds"); break;
  }
  if (j == cut.journal) fuzzCheck(same(cut.before), "the import's own journal gives the store back as it was");
  return 0;
}
