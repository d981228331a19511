#include "store/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>

#include "store/create.h"
#include "store/identity.h"
#include "store/index.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "tests/support/filebytes.h"
#include "tests/support/forwardfs.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

namespace {
// Runs `work` on the open store in a child that then ends without closing it, as a
// killed program ends. On the disk: the child's writes must outlive it.
void cutShort(const std::function<void(Store&)>& work) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    TestStore t;
    work(*t);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void writeThree() {
  writeStore({rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")}, 2);
}

void scribble(Store& s, StoreFile f, long at, long n) {
  std::string junk(static_cast<size_t>(n), 'x');
  storeWrite(s, f, junk.data(), n, at);
}

constexpr StoreFile kName = StoreFile::kNameIndex, kDel = StoreFile::kDeleted, kNad = StoreFile::kRecords;

constexpr const char* kSix[6] = {"db/contacts.nad",  "db/contacts.name", "db/contacts.post",
                                 "db/contacts.fone", "db/contacts.del",  "db/contacts.keys"};

// The six store files, to tell whether anything wrote them.
std::string sixFiles() {
  std::string all;
  for (const char* f : kSix) all += std::string(f) + "\n" + readFile(f);
  return all;
}

// The journals set aside in db/.
std::vector<std::string> setAside() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("db"))
    if (e.path().filename().string().rfind("contacts.jnl.set-aside-", 0) == 0) names.push_back(e.path().string());
  return names;
}
}  // namespace

TEST(Journal, RollbackPutsBackKeptBytesAndCutsWhatGrew) {
  MemoryWorkdir w;
  writeThree();
  TestStore t;
  Store& s = *t;
  const std::string name = readFile(kNameIndexPath), del = readFile(kDeletedPath);
  ASSERT_TRUE(journalBegin(s, StoreWork::kRebuild));
  ASSERT_TRUE(journalKeep(s, kName, 0, 64));
  ASSERT_TRUE(journalKeep(s, kName, 32, 64));  // overlapping: the oldest bytes win
  ASSERT_TRUE(journalSeal(s));
  EXPECT_TRUE(journalCovers(s, kName, 0, 96));
  EXPECT_FALSE(journalCovers(s, kName, 0, 97));
  EXPECT_TRUE(journalCovers(s, kDel, 100, 8));  // beyond its length when the work began
  EXPECT_FALSE(journalCovers(s, kDel, 0, 4));
  scribble(s, kName, 0, 96);
  appendZeros(s, kName, 512);
  appendZeros(s, kDel, 64);
  ASSERT_TRUE(journalRollback(s));
  EXPECT_EQ(readFile(kNameIndexPath), name);
  EXPECT_EQ(readFile(kDeletedPath), del);
  EXPECT_EQ(fileSize("db/contacts.jnl"), 128);
}

TEST(Journal, CommitKeepsTheWritesAndEmptiesTheJournal) {
  MemoryWorkdir w;
  writeThree();
  TestStore t;
  Store& s = *t;
  ASSERT_TRUE(journalBegin(s, StoreWork::kImport));
  ASSERT_TRUE(journalKeep(s, kName, 0, 32));
  ASSERT_TRUE(journalSeal(s));
  EXPECT_GT(fileSize("db/contacts.jnl"), 128);
  scribble(s, kName, 0, 4);
  ASSERT_TRUE(journalCommit(s));
  EXPECT_EQ(bytesAt(kNameIndexPath, 0, 4), "xxxx");
  EXPECT_EQ(fileSize("db/contacts.jnl"), 128);
  t.close();
  TestStore reader(StoreAccess::kReadOnly);
  EXPECT_FALSE(readJournalState(*reader).unclean);
  EXPECT_FALSE(readJournalState(*reader).rollback);
}

// The records' entries after the identity file's header (their UIDs' generations)
// belong to its identity: a seal's new state number keeps them, a damaged header made
// again with a new identity cuts them off, and NEW into a deleted record's slot on a
// store without an identity file has no generation to raise.
TEST(Journal, TheIdentityFilesRecordEntriesBelongToItsIdentity) {
  MemoryWorkdir w;
  writeThree();
  std::string entries = be32(0) + be32(0) + be32(0) + be32(7) + be32(1) + be32(2);
  {
    TestStore t;
    writeAt("db/contacts.id", 32, entries);
    std::string header = bytesAt("db/contacts.id", 0, 32);
    ASSERT_TRUE(journalBegin(*t, StoreWork::kImport));
    ASSERT_TRUE(journalKeep(*t, kName, 0, 32));
    ASSERT_TRUE(journalSeal(*t));
    ASSERT_TRUE(journalCommit(*t));
    EXPECT_NE(bytesAt("db/contacts.id", 0, 32), header);  // a new state number
    EXPECT_EQ(bytesAt("db/contacts.id", 4, 16), header.substr(4, 16));
    EXPECT_EQ(bytesAt("db/contacts.id", 32, 24), entries);
  }
  writeAt("db/contacts.id", 10, "damage");
  {
    TestStore t;
    EXPECT_TRUE(t.start.journal.identityMade);
    EXPECT_EQ(fileSize("db/contacts.id"), 32);
  }
  filesFs().unlink("db/contacts.id");
  TestStore t(StoreAccess::kReadOnly);  // no opening for update: the file stays missing
  EXPECT_TRUE(renewRecordIdentities(t->fs, t->dir, {2}));
  EXPECT_EQ(fileSize("db/contacts.id"), -1);
}

// What the next opening finds and does after a run that ended without closing the store
// (the program's start shows it as a message: shell_test).
TEST(Journal, TheNextOpeningPutsRightWhatACutShortRunLeft) {
  struct Case {
    const char* what;
    std::function<void(Store&)> work;     // in the run cut short
    Recovery recovery;                    // what the next opening did
    bool checked, checkOk;                // whether it checked the indexes, and what it found
    bool unclean, rollback, indexUpdate;  // what readJournalState says in between
  };
  const Case cases[] = {
      {"a clean close", [](Store& s) { closeStore(s); }, Recovery::kNothing, false, true, false, false, false},
      {"ended between actions", [](Store&) {}, Recovery::kNothing, true, true, true, false, false},
      {"ended with an index out of order", [](Store&) { writeEntry(kNameIndexPath, 1, "ZZZ", 1); },
       Recovery::kNothing, true, false, true, false, false},
      {"cut inside a journalled operation", importCutShort, Recovery::kPutBack, true, true, true, true, false},
      {"cut inside an index update", indexUpdateCutShort, Recovery::kRebuilt, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeThree();
    const std::string before = storeContent(readStore());
    cutShort(c.work);
    {
      TestStore reader(StoreAccess::kReadOnly);
      JournalState s = readJournalState(*reader);
      EXPECT_TRUE(s.exists);
      EXPECT_EQ(s.unclean, c.unclean);
      EXPECT_EQ(s.rollback, c.rollback);
      EXPECT_EQ(s.indexUpdate, c.indexUpdate);
    }
    TestStore t;
    EXPECT_EQ(t.start.recovery, c.recovery);
    EXPECT_EQ(t.start.checked, c.checked);
    EXPECT_EQ(t.start.check.ok(), c.checkOk);
    StoreView v = readStore();
    if (c.rollback) {
      EXPECT_EQ(storeContent(v), before);
    }
    if (c.checkOk) {
      EXPECT_EQ(joined(storeProblems(v)), "");
    }
    EXPECT_EQ(t->indexCount, 3);
    EXPECT_EQ(t->recordCount, 3);
    t.close();
    TestStore reader(StoreAccess::kReadOnly);
    EXPECT_FALSE(readJournalState(*reader).unclean);  // this opening closed cleanly
  }
}

// A completed NEW leaves its index writes under the mark until the store is settled:
// a kill before then costs a rebuild at the next opening and never the record; once
// settled, or closed cleanly, the mark is clear and the next opening rebuilds nothing.
TEST(Journal, AnActionsIndexWritesWaitUnderTheMarkUntilTheStoreSettles) {
  struct Case {
    const char* what;
    std::function<void(Store&)> after;  // what the run does once NEW has returned
    bool marked;                        // the mark on disk when the run has ended
    Recovery recovery;                  // what the next opening did
  };
  const Case cases[] = {
      {"killed before the store settled", [](Store&) {}, true, Recovery::kRebuilt},
      {"killed once it settled", [](Store& s) { EXPECT_TRUE(settleIndexes(s)); }, false, Recovery::kNothing},
      {"closed", [](Store& s) { closeStore(s); }, false, Recovery::kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeThree();
    cutShort([&c](Store& s) {
      NewRecord made = storeNewRecord(s);
      EXPECT_TRUE(made.result.ok());
      EXPECT_TRUE(indexUpdatePending(s));  // the action is done, its index syncs are not
      EXPECT_TRUE(indexesUnsettled(s));
      c.after(s);
      if (c.marked) return;
      EXPECT_FALSE(indexesUnsettled(s));
    });
    {
      TestStore reader(StoreAccess::kReadOnly);
      EXPECT_EQ(readJournalState(*reader).indexUpdate, c.marked);
    }
    TestStore t;
    EXPECT_EQ(t.start.recovery, c.recovery);
    EXPECT_EQ(t->recordCount, 4);
    EXPECT_EQ(t->indexCount, 4);
    EXPECT_EQ(joined(storeProblems(readStore())), "");
  }
}

// A journal whose kept bytes are not whole is never put back, not even in part: it is
// set aside as it is, and the store stays as the cut left it, for the check to judge.
TEST(Journal, ADamagedJournalIsSetAsideAndNothingIsWritten) {
  Workdir w;
  writeThree();
  cutShort([](Store& s) {
    journalBegin(s, StoreWork::kImport);
    journalKeep(s, kName, 0, 64);
    journalSeal(s);
    scribble(s, kName, 32, 16);  // the first entry's key, garbled
  });
  writeAt("db/contacts.jnl", 128 + 24 + 5, "!");
  const std::string files = sixFiles(), journal = readFile("db/contacts.jnl");
  TestStore t;
  EXPECT_EQ(t.start.recovery, Recovery::kSetAside);
  EXPECT_NE(t.start.journal.why.find("damaged"), std::string::npos) << t.start.journal.why;
  EXPECT_EQ(sixFiles(), files);
  EXPECT_EQ(readFile(t.start.journal.setAsideAs), journal);
  EXPECT_TRUE(t.start.checked);
  EXPECT_FALSE(t.start.checkOk());  // the garbled key the journal would have put right
  EXPECT_EQ(setAside().size(), 1u);
}

// An import's records and the rebuild inside it are one operation: a rollback puts back
// both, the records written and the indexes rebuilt.
TEST(Journal, ARebuildInsideAnOperationIsPartOfIt) {
  MemoryWorkdir w;
  writeThree();
  TestStore t;
  Store& s = *t;
  const std::string before = storeContent(readStore());
  ASSERT_TRUE(journalBegin(s, StoreWork::kImport));
  ASSERT_TRUE(journalKeep(s, kNad, 0, 4));
  ASSERT_TRUE(journalSeal(s));
  std::string slot = slotBytes(rec("DELTA", "GH4", "444"));
  appendZeros(s, kNad, 2048);
  storeWrite(s, kNad, slot.data(), 2048, 4 * 2048);
  writeIntAt(s, kNad, 4, 0);
  ASSERT_EQ(rebuildIndexes(s), RebuildResult::kDone);
  EXPECT_EQ(s.indexCount, 4);
  EXPECT_TRUE(journalActive(s));  // the caller commits
  ASSERT_TRUE(journalRollback(s));
  EXPECT_EQ(storeContent(readStore()), before);
}

// A journal copied from another store, after an import there was cut short, is not put
// back: the store it lands in is left as it was, whether that store has an identity of
// its own already or none yet.
TEST(Journal, AJournalOfAnotherStoreIsSetAsideAndChangesNothing) {
  std::string foreign;
  {
    Workdir a;
    writeThree();
    cutShort(importCutShort);
    foreign = readFile("db/contacts.jnl");
  }
  for (bool heldBefore : {true, false}) {
    SCOPED_TRACE(heldBefore ? "the store has an identity" : "the store was never opened");
    Workdir b;
    writeStore({rec("ONE", "ON1", "1"), rec("TWO", "TW2", "2"), rec("SIX", "SI6", "6"), rec("TEN", "TE1", "10")});
    if (heldBefore) TestStore().close();
    const std::string files = sixFiles();
    writeFile("db/contacts.jnl", foreign);
    TestStore t;
    EXPECT_EQ(t.start.recovery, Recovery::kSetAside);
    EXPECT_NE(t.start.journal.why.find(heldBefore ? "another store" : "no identity file"), std::string::npos)
        << t.start.journal.why;
    EXPECT_EQ(sixFiles(), files);
    EXPECT_EQ(readFile(t.start.journal.setAsideAs), foreign);
    EXPECT_TRUE(t.start.checked);
    EXPECT_TRUE(t.start.checkOk());
    EXPECT_EQ(t->recordCount, 4);
    t.reopen();  // the new journal is the store's own
    EXPECT_EQ(t.start.recovery, Recovery::kNothing);
  }
}

// The six store files copied back from a copy of them while a journal waits: the journal
// was sealed from a later state of the store and is not put back over the copy, whether
// or not the identity file was copied back with them.
TEST(Journal, AJournalLeftWhenTheStoreFilesArePutBackFromACopyIsSetAside) {
  for (bool withIdentity : {false, true}) {
    SCOPED_TRACE(withIdentity ? "the identity file copied back too" : "the six files only");
    Workdir w;
    writeThree();
    TestStore().close();
    std::map<std::string, std::string> copy;
    for (const char* f : kSix) copy[f] = readFile(f);
    if (withIdentity) copy["db/contacts.id"] = readFile("db/contacts.id");
    {
      TestStore t;
      ASSERT_TRUE(storeDeleteRecord(*t, 2).result.ok());
    }
    cutShort(importCutShort);
    for (const auto& [f, bytes] : copy) writeFile(f, bytes);
    const std::string files = sixFiles();
    TestStore t;
    EXPECT_EQ(t.start.recovery, Recovery::kSetAside);
    EXPECT_NE(t.start.journal.why.find(withIdentity ? "earlier state" : "changed after it was written"),
              std::string::npos)
        << t.start.journal.why;
    EXPECT_EQ(sixFiles(), files);
    EXPECT_EQ(joined(storeProblems(readStore())), "");
    EXPECT_TRUE(t.start.checkOk());
  }
}

namespace {
// A journal written byte by byte in the documented layout, as no run writes one: the
// store's own identity and state number (from db/contacts.id), the kept ranges given, and
// the checksum of the files' first 64 KiB with those ranges laid over them, so that only
// what a case spoils is wrong with it.
struct Crafted {
  int pending = 2, work = 5;                   // a sealed import
  long lengths[6] = {-1, -1, -1, -1, -1, -1};  // -1: the file's length now
  struct Kept {
    int file;
    long offset;
    std::string bytes;
  };
  std::vector<Kept> kept;
  uint64_t body = ~uint64_t{0};  // all ones: the length of the ranges
  bool zeroIdentity = false;     // as a build that knew no identity wrote it
  bool spoilBody = false;
  bool zeroState = false;  // the checksum of the files' first bytes 0, whatever they hold
};

std::string put64(uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v)); }

unsigned crcOf(const std::string& b, unsigned crc = 0) {
  return static_cast<unsigned>(crc32(crc, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
}

std::string craft(Crafted c) {
  for (int i = 0; i < 6; ++i)
    if (c.lengths[i] < 0) c.lengths[i] = fileSize(kSix[i]);
  std::string body;
  for (const Crafted::Kept& k : c.kept)
    body += be32(static_cast<uint32_t>(k.file)) + be32(0) + put64(static_cast<uint64_t>(k.offset)) +
            put64(k.bytes.size()) + k.bytes;
  unsigned state = 0;
  for (int i = 0; i < 6; ++i) {
    std::string head = readFile(kSix[i]).substr(0, static_cast<size_t>(std::min(c.lengths[i], 65536L)));
    head.resize(static_cast<size_t>(std::min(c.lengths[i], 65536L)), '\0');
    for (const Crafted::Kept& k : c.kept)
      if (k.file == i && k.offset < static_cast<long>(head.size()))
        head.replace(static_cast<size_t>(k.offset), std::min(k.bytes.size(), head.size() - k.offset),
                     k.bytes.substr(0, head.size() - k.offset));
    state = crcOf(head, state);
  }
  std::string identity = c.zeroIdentity ? std::string(24, '\0') : readFile("db/contacts.id").substr(4, 24);
  std::string h = "QBJL" + be32(1) + be32(1) + be32(static_cast<uint32_t>(c.pending)) +
                  be32(static_cast<uint32_t>(c.work)) + be32(0) +
                  put64(c.body == ~uint64_t{0} ? body.size() : c.body) + be32(crcOf(body) ^ (c.spoilBody ? 1 : 0)) +
                  be32(0);
  for (long l : c.lengths) h += put64(static_cast<uint64_t>(l));
  h += identity + be32(c.zeroIdentity || c.zeroState ? 0 : state) + std::string(8, '\0');
  h += be32(crcOf(h));
  return h + body;
}
}  // namespace

// Sealed journals of the store's own identity and state, with a sound header checksum,
// that no run writes: each is checked whole before anything is written, and set aside
// with the store left byte for byte as it was. The last is a sound one, put back.
TEST(Journal, EveryJournalIsCheckedWholeBeforeItsFirstWrite) {
  struct Case {
    const char* what;
    Crafted journal;
    const char* why;  // in the reason given; null: it is put back
  };
  const std::string zeros(16, '\0');
  auto lengths = [](long nad, long name, long post, long fone, long del, long keys) {
    Crafted c;
    long l[6] = {nad, name, post, fone, del, keys};
    std::copy(l, l + 6, c.lengths);
    return c;
  };
  Crafted emptied = lengths(-1, 32, 32, 32, -1, -1);
  Crafted smallRecords = lengths(4096, -1, -1, -1, -1, -1);
  Crafted keysCut = lengths(-1, -1, -1, -1, -1, 100);
  Crafted far, beyond, overlapping, keys, notCounted, body, fields, old, damaged, sound;
  far.kept = {{0, 1L << 40, zeros}};
  beyond.kept = {{0, (1L << 62) + 1, zeros}};  // its end past any file there can be
  overlapping.kept = {{0, 2048 + 100, std::string(200, 'x')}, {0, 2048 + 200, std::string(200, 'y')}};
  keys.kept = {{5, 0, std::string(32, 'x')}};
  notCounted = lengths(-1, -1, -1, -1, -1, -1);
  notCounted.lengths[1] = 64;  // an index cut below its three entries, its count left at 3
  body.body = (uint64_t{1} << 63) - 8;
  fields.pending = 2;
  fields.work = 99;
  old.zeroIdentity = true;
  damaged.kept = {{1, 32, zeros}};
  damaged.spoilBody = true;
  const Case cases[] = {
      {"an empty body with small file lengths", smallRecords, "too short for the count of 3 records"},
      {"a range at 2^40", far, "lies outside the file"},
      {"a range past any possible file", beyond, "lies beyond any file"},
      {"overlapping ranges", overlapping, "overlap"},
      {"a range over the keys file", keys, "never writes"},
      {"the keys file cut by its length", keysCut, "db/contacts.keys was 100 bytes long"},
      {"the indexes emptied by their lengths", emptied, "too short for the count of 3 entries"},
      {"an index cut below its count", notCounted, "too short for the count"},
      {"a body length near 2^63", body, "more kept bytes than the journal holds"},
      {"a work that keeps no journal", fields, "values no journal has"},
      {"an earlier build's journal on a store with an identity", old, "earlier version"},
      {"a damaged body", damaged, "damaged"},
      {"a sound journal", sound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeThree();
    TestStore().close();
    Crafted crafted = c.journal;
    if (!c.why) crafted.kept = {{1, 0, readFile(kNameIndexPath).substr(0, 64)}};
    std::string journal = craft(crafted);
    if (!c.why) scribble(*TestStore(), kName, 0, 64);  // what the sound journal puts right
    const std::string files = sixFiles();
    writeFile("db/contacts.jnl", journal);
    TestStore t;
    if (!c.why) {
      EXPECT_EQ(t.start.recovery, Recovery::kPutBack) << t.start.journal.why;
      EXPECT_EQ(joined(storeProblems(readStore())), "");
      continue;
    }
    EXPECT_EQ(t.start.recovery, Recovery::kSetAside);
    EXPECT_NE(t.start.journal.why.find(c.why), std::string::npos) << t.start.journal.why;
    EXPECT_EQ(sixFiles(), files);
    EXPECT_EQ(readFile(t.start.journal.setAsideAs), journal);
    EXPECT_TRUE(t.start.checkOk());
  }
}

// The checksum of the files' first bytes takes in every file, an empty one too: a sound
// journal is put back onto a store whose keys file is empty, and one whose checksum is
// not the files' is set aside.
TEST(Journal, TheFirstBytesOfEveryFileAreCheckedAnEmptyOneToo) {
  for (bool spoiled : {false, true}) {
    SCOPED_TRACE(spoiled ? "a checksum of 0" : "the files' checksum");
    Workdir w;
    writeThree();
    TestStore().close();
    writeFile("db/contacts.keys", "");
    Crafted c;
    c.kept = {{1, 0, readFile(kNameIndexPath).substr(0, 64)}};
    c.zeroState = spoiled;
    std::string journal = craft(c);
    scribble(*TestStore(), kName, 0, 64);
    const std::string files = sixFiles();
    writeFile("db/contacts.jnl", journal);
    TestStore t;
    if (!spoiled) {
      EXPECT_EQ(t.start.recovery, Recovery::kPutBack) << t.start.journal.why;
      continue;
    }
    EXPECT_EQ(t.start.recovery, Recovery::kSetAside);
    EXPECT_NE(t.start.journal.why.find("first bytes"), std::string::npos) << t.start.journal.why;
    EXPECT_EQ(sixFiles(), files);
  }
}

// A journal whose counts and lengths agree is put back, even one that empties the
// indexes; the check that follows every put-back then finds what the records disagree
// with, so that the start says INDEX ERRORS rather than only that work was undone.
TEST(Journal, APutBackIsCheckedAgainstTheRecords) {
  Workdir w;
  writeThree();
  TestStore().close();
  Crafted c;
  for (int i = 1; i <= 3; ++i) c.kept.push_back({i, 0, std::string(4, '\0')});
  for (int i = 1; i <= 3; ++i) c.lengths[i] = 32;
  writeFile("db/contacts.jnl", craft(c));
  TestStore t;
  EXPECT_EQ(t.start.recovery, Recovery::kPutBack);
  EXPECT_TRUE(t.start.checked);
  // Three records, none in any index: each index's count and its three missing entries.
  EXPECT_EQ(t.start.indexDifferences, 12);
}

// A file that the work cut shorter than it was when the work began is put back whole
// when the journal kept every byte the cut took, and is taken for a store changed behind
// the journal's back, set aside, when it did not.
TEST(Journal, AFileCutShorterIsPutBackOnlyWhenTheJournalKeptWhatItLost) {
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "the lost bytes kept" : "the lost bytes not kept");
    Workdir w;
    writeThree();
    TestStore().close();
    const std::string records = readFile(kRecordPath), files = sixFiles();
    const long cut = static_cast<long>(records.size()) - 100;
    Crafted c;
    c.kept = {{0, kept ? cut : cut - 100, records.substr(static_cast<size_t>(kept ? cut : cut - 100), 100)}};
    writeFile("db/contacts.jnl", craft(c));
    std::filesystem::resize_file(kRecordPath, static_cast<std::uintmax_t>(cut));
    TestStore t;
    if (kept) {
      EXPECT_EQ(t.start.recovery, Recovery::kPutBack) << t.start.journal.why;
      EXPECT_EQ(sixFiles(), files);
      continue;
    }
    EXPECT_EQ(t.start.recovery, Recovery::kSetAside);
    EXPECT_NE(t.start.journal.why.find("is shorter"), std::string::npos) << t.start.journal.why;
    EXPECT_EQ(fileSize(kRecordPath), cut);
  }
}

// A journal that cannot be put back stays, says what failed, and nothing is written on
// top of what it would put back; once the disk takes writes again, the next start puts
// it back.
TEST(Journal, AJournalThatCannotBePutBackStaysAndTheStoreTakesNoWrites) {
  Workdir w;
  writeThree();
  const std::string before = storeContent(readStore());
  cutShort(importCutShort);
  const std::string journal = readFile("db/contacts.jnl");
  OneFileFailsFs failing(filesFs(), "db/contacts.nad");
  setTestFs(&failing);
  {
    TestStore t;
    EXPECT_EQ(t.start.recovery, Recovery::kStuck);
    EXPECT_NE(t.start.journal.why.find("cannot write db/contacts.nad"), std::string::npos) << t.start.journal.why;
    EXPECT_TRUE(journalStuck(*t));
    const std::string name = readFile(kNameIndexPath);
    EXPECT_FALSE(journalBegin(*t, StoreWork::kRebuild));
    EXPECT_FALSE(storeWrite(*t, kName, "xxxx", 4, 32));
    EXPECT_EQ(readFile(kNameIndexPath), name);
    EXPECT_EQ(setAside().size(), 0u);
  }
  setTestFs(nullptr);
  {
    TestStore reader(StoreAccess::kReadOnly);
    JournalCheck c = inspectJournal(*reader);
    EXPECT_EQ(c.verdict, JournalCheck::kPutBack);
    EXPECT_TRUE(c.state.rollback);
  }
  EXPECT_EQ(bytesAt("db/contacts.jnl", 128, 1 << 20), journal.substr(128));
  TestStore t;
  EXPECT_EQ(t.start.recovery, Recovery::kPutBack);
  EXPECT_EQ(storeContent(readStore()), before);
}

// The journal is a store file: a link, a folder or a pipe at its name stops the opening,
// for reading too, as at the other store files' names, and nothing is written through it.
TEST(Journal, ALinkFolderOrPipeAtTheJournalsNameIsNoStoreFile) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* problem;
  };
  const Case cases[] = {
      {"a link to a file of the user's",
       [] {
         writeFile("victim.txt", "the user's own file\n");
         ASSERT_EQ(symlink("../victim.txt", "db/contacts.jnl"), 0);
       },
       "is a symbolic link, not a store file"},
      {"a folder", [] { std::filesystem::create_directory("db/contacts.jnl"); }, "is a directory, not a store file"},
      {"a pipe", [] { ASSERT_EQ(mkfifo("db/contacts.jnl", 0600), 0); }, "is not a regular file, not a store file"},
      {"a folder at the identity file's name", [] { std::filesystem::create_directory("db/contacts.id"); },
       "is a directory, not a store file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeThree();
    c.make();
    for (StoreAccess access : {StoreAccess::kUpdate, StoreAccess::kReadOnly}) {
      TestStore t(access);
      EXPECT_EQ(t.store, nullptr);
      EXPECT_EQ(t.failure.problem, c.problem);
    }
    if (std::filesystem::exists("victim.txt")) {
      EXPECT_EQ(readFile("victim.txt"), "the user's own file\n");
    }
  }
}

// A journal of a build that gave stores no identity, found on the first opening of a
// store that has none yet, is taken for the store's own: checked whole and put back,
// its overlapping ranges the oldest first; then the store gets its identity.
TEST(Journal, AnEarlierBuildsJournalIsPutBackOnTheFirstOpening) {
  Workdir w;
  writeThree();
  Crafted c;
  c.zeroIdentity = true;
  std::string name = readFile(kNameIndexPath);
  c.kept = {{1, 0, name.substr(0, 64)}, {1, 32, std::string(64, 'z')}};
  std::string journal = craft(c);
  writeAt(kNameIndexPath, 0, std::string(96, 'q'));
  writeFile("db/contacts.jnl", journal);
  std::filesystem::remove("db/contacts.id");
  TestStore t;
  EXPECT_EQ(t.start.recovery, Recovery::kPutBack) << t.start.journal.why;
  EXPECT_EQ(bytesAt(kNameIndexPath, 0, 64), name.substr(0, 64));
  EXPECT_EQ(bytesAt(kNameIndexPath, 64, 32), std::string(32, 'z'));  // what only the later range held
  EXPECT_TRUE(t.start.journal.identityMade);
  EXPECT_EQ(fileSize("db/contacts.id"), 32);
}
