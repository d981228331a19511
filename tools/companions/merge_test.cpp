// quorbanel-dupes --merge, --unmerge and --merge-groups on small hand-written stores.
#include "tools/companions/merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "store/layout.h"
#include "tests/support/filebytes.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace {
struct NoAutoSnapshots {
  NoAutoSnapshots() { setenv("QUORBANEL_SNAPSHOTS", "off", 1); }
  ~NoAutoSnapshots() { unsetenv("QUORBANEL_SNAPSHOTS"); }
};

// A record of fourteen lines, the missing ones empty.
FixtureRecord person(std::vector<std::string> lines) {
  lines.resize(kNameLines);
  return FixtureRecord{lines, false};
}

void putWord(std::string& slot, long at, unsigned v) {
  slot[static_cast<size_t>(at)] = static_cast<char>(v >> 8);
  slot[static_cast<size_t>(at) + 1] = static_cast<char>(v);
}
void put32(std::string& slot, long at, uint32_t v) { slot.replace(static_cast<size_t>(at), 4, be32(v)); }
uint32_t date(int y, int m, int d) { return static_cast<uint32_t>(y) << 16 | m << 8 | d; }
void putDiary(std::string& slot, int e, int y, int m, int d, const std::string& text) {
  slot.replace(static_cast<size_t>(kDiaryAt + kDiaryEntryBytes * e), kDiaryEntryBytes, diaryEntry(y, m, d, text));
}
void putData(std::string& slot, int d, const std::string& text) {
  std::string v = lenText(text);
  v.resize(kDataValueBytes, '\0');
  slot.replace(static_cast<size_t>(kDataAt + kDataValueBytes * d), kDataValueBytes, v);
}

// Every file below the working directory but the snapshots, the merge log, the journal
// (whose header says who held the store last) and the identity file (whose state number
// each journalled run draws anew), by path.
std::map<std::string, std::string> files() {
  std::map<std::string, std::string> m;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    std::string p = e.path().string().substr(2);
    if (!e.is_regular_file() || p.rfind("backups/", 0) == 0 || p == kMergeLog || p == "db/contacts.jnl" ||
        p == "db/contacts.id")
      continue;
    m[p] = readFile(p);
  }
  return m;
}
std::string changed(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string d;
  for (const auto& [p, bytes] : a)
    if (!b.count(p) || b.at(p) != bytes) d += p + " ";
  for (const auto& [p, bytes] : b)
    if (!a.count(p)) d += p + " ";
  return d;
}

// The merge log holds no block a reader takes: each undone one is blanks.
bool logHoldsNoMerge() {
  std::string log = readFile(kMergeLog);
  return log.find("\nmerge ") == std::string::npos && log.rfind("merge ", 0) != 0;
}
}  // namespace

TEST(Merge, TheSlotsJoinAsTheRulesSay) {
  StoreNames names;
  names.key[2] = "Interest";
  names.value[2][1] = "Paper";
  names.value[2][4] = "Ink";
  names.label[3] = "Account";
  std::string keep = slotBytes(person({"Acme Ltd", "ACME", "", "1 High St", "Leeds", "", "", "0113 1", "", "a@x"}));
  std::string other = slotBytes(person({"ACME LIMITED", "ACME", "Unit 2", "9 Low St", "Leeds", "W Yorks", "LS1 1AA",
                                        "0113 1", "", "", "acme.example", "J Smith"}));
  putWord(keep, kValueWords + 4, 1u << 1);
  putWord(other, kValueWords + 4, 1u << 4 | 1u << 1);
  put32(keep, kProfileDateAt, date(2021, 5, 1));
  put32(other, kProfileDateAt, date(2020, 1, 2));
  put32(other, kProfileDateAt + 4, date(2023, 3, 3));
  put32(other, kSicAt, 4711);
  putDiary(keep, 0, 2021, 1, 1, "called");
  putDiary(keep, 1, 2021, 3, 1, "sent catalogue");
  putDiary(other, 0, 2021, 2, 1, "met at the fair");
  putDiary(other, 1, 2021, 3, 1, "sent catalogue");  // the same entry: dropped
  putData(keep, 3, "A-100");
  putData(other, 3, "B-200");
  putData(other, 5, "net 30");
  SlotMerge m = mergeSlots(reinterpret_cast<const unsigned char*>(keep.data()),
                           reinterpret_cast<const unsigned char*>(other.data()), names);
  std::string out(m.slot.begin(), m.slot.end());
  struct Expect {
    const char* what;
    long at, n;
    std::string bytes;
  };
  const Expect expects[] = {
      {"company kept", 0, 9, lenText("Acme Ltd")},
      {"premises taken", 64, 7, lenText("Unit 2")},
      {"street kept", 96, 10, lenText("1 High St")},
      {"county taken", 160, 8, lenText("W Yorks")},
      {"postal code taken", 192, 8, lenText("LS1 1AA")},
      {"web site taken", 320, 13, lenText("acme.example")},
      {"contact taken", 352, 8, lenText("J Smith")},
      {"ticks joined", kValueWords + 4, 2, be16(1u << 4 | 1u << 1)},
      {"the earlier first date", kProfileDateAt, 4, be32(date(2020, 1, 2))},
      {"the later second date, where one was none", kProfileDateAt + 4, 4, be32(date(2023, 3, 3))},
      {"SIC taken", kSicAt, 4, be32(4711)},
      {"diary by date", kDiaryAt, 4 * 64,
       diaryEntry(2021, 1, 1, "called") + diaryEntry(2021, 2, 1, "met at the fair") +
           diaryEntry(2021, 3, 1, "sent catalogue") + std::string(64, '\0')},
      {"data value kept", kDataAt + 48, 6, lenText("A-100")},
      {"data value filled", kDataAt + 80, 7, lenText("net 30")},
  };
  for (const Expect& e : expects)
    EXPECT_EQ(out.substr(static_cast<size_t>(e.at), static_cast<size_t>(e.n)), e.bytes) << e.what;
  EXPECT_EQ(m.notes, "Company Name: ACME LIMITED\nStreet: 9 Low St\nAccount: B-200\n");
  // A full diary keeps all of KEEP's entries and as many of OTHER's as fit, the latest;
  // the others go to the notes.
  std::string full = keep;
  for (int e = 0; e < 15; ++e) putDiary(full, e, 2010 + e, 6, 1, "k" + std::to_string(e));
  std::string more = slotBytes(person({}));
  putDiary(more, 0, 2000, 1, 1, "oldest");
  putDiary(more, 1, 2001, 1, 1, "older");
  putDiary(more, 2, 2030, 1, 1, "newest");
  m = mergeSlots(reinterpret_cast<const unsigned char*>(full.data()),
                 reinterpret_cast<const unsigned char*>(more.data()), names);
  out.assign(m.slot.begin(), m.slot.end());
  EXPECT_EQ(out.substr(kDiaryAt + 15 * 64, 64), diaryEntry(2030, 1, 1, "newest"));
  EXPECT_EQ(out.substr(kDiaryAt, 64), diaryEntry(2010, 6, 1, "k0"));
  EXPECT_EQ(m.notes, "Diary: 01 JAN 2000: oldest\nDiary: 01 JAN 2001: older\n");
}

// A merge and its undoing, each file byte for byte: the lines a merge fills move KEEP's
// entries among others of equal keys, OTHER's notes and dossier go to KEEP, a deleted
// list that is full grows, and the undoing puts every byte back.
TEST(Merge, MergeAndUnmergeAreExactToTheByte) {
  NoAutoSnapshots off;
  struct Case {
    const char* what;
    int keep, other;
    bool keepNotes, otherNotes, keepDossier, otherDossier;
    int deleted;  // a record deleted before (0: none), which fills the deleted list
  };
  const Case cases[] = {
      {"KEEP without notes, OTHER with notes and dossier", 2, 4, false, true, false, true, 0},
      {"both with notes and dossiers, a full deleted list", 4, 2, true, true, true, true, 1},
      {"OTHER the last record, nothing to note", 1, 6, false, false, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    std::vector<FixtureRecord> recs = {
        person({"Alpha", "SAME", "", "", "", "", "AA1 1AA", "0111"}),
        person({"Beta Ltd", "SAME", "", "2 Way", "", "", "", "", "", "b@x"}),
        person({"Gamma", "SAME", "", "", "", "", "AA1 1AA", "0111"}),
        person({"BETA LIMITED", "BETA", "", "", "York", "", "AA1 1AA", "0122", "", "", "", "Ms B"}),
        person({"Delta", "SAME", "", "", "", "", "ZZ9", "0999"}),
        person({"Alpha Co", "ALPHA", "", "", "", "", "AA1 1AA", "0111 222"}),
    };
    if (c.deleted) recs[static_cast<size_t>(c.deleted - 1)].deleted = true;
    writeStore(recs);
    std::string keepNotes = "notes/N00000" + std::to_string(c.keep) + ".txt";
    if (c.keepNotes) writeFile(keepNotes, "New Diary file for: 00000" + std::to_string(c.keep) + "\nkeep's own\n");
    if (c.otherNotes)
      writeFile("notes/N00000" + std::to_string(c.other) + ".txt",
                "New Diary file for: 00000" + std::to_string(c.other) + "\nother's note\n");
    if (c.keepDossier) writeFile("dossiers/D00000" + std::to_string(c.keep) + ".odt", "KEEP-DOSSIER");
    if (c.otherDossier) writeFile("dossiers/D00000" + std::to_string(c.other) + ".odt", "OTHER-DOSSIER");
    const auto before = files();
    ToolRun m = runTool(dupesMain, {"--merge", ".", std::to_string(c.keep), std::to_string(c.other)});
    ASSERT_EQ(m.status, 0) << m.err;
    StoreView v = readStore();
    EXPECT_EQ(joined(storeProblems(v)), "");
    EXPECT_TRUE(v.flagged(c.other));
    EXPECT_NE(readFile(kDeletedPath).find(be32(static_cast<uint32_t>(c.other))), std::string::npos);
    if (c.otherNotes) {
      EXPECT_NE(readFile(keepNotes).find("Notes of record 00000" + std::to_string(c.other) + ":\nother's note\n"),
                std::string::npos);
    }
    if (c.otherDossier) {
      EXPECT_EQ(readFile("dossiers/D00000" + std::to_string(c.keep) + (c.keepDossier ? "-2" : "") + ".odt"),
                "OTHER-DOSSIER");
    }
    EXPECT_EQ(runTool(checkMain, {"."}).status, 0);
    ToolRun u = runTool(dupesMain, {"--unmerge", ".", std::to_string(c.keep)});
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(changed(before, files()), "");
    EXPECT_TRUE(logHoldsNoMerge());
    EXPECT_EQ(runTool(dupesMain, {"--unmerge", ".", std::to_string(c.keep)}).status, 1);  // nothing left to undo
  }
}

TEST(Merge, RefusalsChangeNothing) {
  NoAutoSnapshots off;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    void (*before)();
    const char* says;
  };
  const Case cases[] = {
      {"into itself", {"--merge", ".", "1", "1"}, nullptr, "not merged into itself"},
      {"a deleted record", {"--merge", ".", "1", "3"}, nullptr, "record 3 is no live record"},
      {"past the store", {"--merge", ".", "1", "9"}, nullptr, "record 9 is no live record"},
      {"the sender into another", {"--merge", ".", "2", "1"}, nullptr, "record 1 is the sender"},
      {"no merge to undo", {"--unmerge", ".", "1"}, nullptr, "holds no merge into record 1"},
      {"a link for OTHER's notes",
       {"--merge", ".", "1", "2"},
       [] { ASSERT_EQ(symlink("/etc/passwd", "notes/N000002.txt"), 0); },
       "is a symbolic link"},
      {"KEEP changed since the merge",
       {"--unmerge", ".", "1"},
       [] {
         ASSERT_EQ(runTool(dupesMain, {"--merge", ".", "1", "2"}).status, 0);
         writeAt(kRecordPath, 2048 + 32 * 4, lenText("Leeds"));
       },
       "record 1 has changed since the merge"},
      {"OTHER brought back since",
       {"--unmerge", ".", "1"},
       [] {
         ASSERT_EQ(runTool(dupesMain, {"--merge", ".", "1", "2"}).status, 0);
         ASSERT_EQ(runTool(undeleteMain, {".", "2"}).status, 0);
       },
       "record 2 is no longer as the merge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    std::vector<FixtureRecord> recs = {person({"One", "ONE", "", "", "", "", "AA1"}),
                                       person({"Two", "TWO", "", "", "Hull"}), person({"Three", "THREE"}),
                                       person({"Four", "FOUR"})};
    recs[2].deleted = true;
    writeStore(recs);
    if (c.before) c.before();
    const std::string store = storeSnapshot();
    ToolRun r = runTool(dupesMain, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(storeSnapshot() == store);
  }
  Workdir w;
  writeStore({person({"One"})});
  EXPECT_EQ(runTool(dupesMain, {"--merge", ".", "1"}).status, 2);  // usage
  EXPECT_EQ(runTool(dupesMain, {"--merge", ".", "x", "1"}).status, 2);
}

// A dry run lists what a merge would change and writes nothing.
TEST(Merge, ADryRunSaysWhatWouldChange) {
  Workdir w;
  writeStore({person({"One", "ONE", "", "", "", "", ""}), person({"Uno", "UNO", "", "", "", "", "AA1 1AA"})});
  const auto before = files();
  ToolRun r = runTool(dupesMain, {"--dry-run", "--merge", ".", "1", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("record 2 into record 1:\n  Company Name differs: \"Uno\" to the notes\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  POSTAL CODE takes \"AA1 1AA\"\n"), std::string::npos) << r.out;
  EXPECT_EQ(changed(before, files()), "");
  EXPECT_EQ(fileSize(kMergeLog), -1);
}

// The group report, marked: a group with a "*" merges its other lines into the marked
// record; a group without one is left alone; a line no longer as the store shows it is
// passed over; the unmerges then undo each merge, the last first.
TEST(Merge, MarkedGroupsOfTheReportAreMerged) {
  NoAutoSnapshots off;
  Workdir w;
  // Record 1, the sender, is never merged away: the duplicates are records 2 to 8.
  writeStore({person({"Sender Ltd", "SENDER"}),
              person({"Acme Ltd", "ACME", "", "", "", "", "LS1 1AA", "0113 496 0000"}),
              person({"ACME", "ACME2", "", "", "", "", "LS1 1AA", "0113 496 0000"}),
              person({"Acme Limited", "ACME3", "", "", "", "", "LS1 1AA", "0113 496 0000"}),
              person({"Brown & Co", "BROWN", "", "", "", "", "YO1 7HH", "01904 999999"}),
              person({"Brown", "BROWN2", "", "", "", "", "YO1 7HH", "01904 999999"}),
              person({"Cole", "COLE", "", "", "", "", "EH1 1AA", "0131 111111"}),
              person({"Cole", "COLE2", "", "", "", "", "EH1 1AA", "0131 111111"})});
  const auto before = files();
  ToolRun report = runTool(dupesMain, {"."});
  ASSERT_EQ(report.status, 1);
  std::string marked = report.out;
  auto mark = [&](const std::string& line) {
    size_t at = marked.find(line);
    ASSERT_NE(at, std::string::npos) << marked;
    marked[at] = '*';
  };
  mark("        4  Acme Limited");
  mark("        5  Brown & Co");
  // Record 6 changes after the report: its line no longer holds, and it stays.
  writeAt(kRecordPath, 6 * 2048, lenText("Brown Bros"));
  writeFile("groups.txt", marked);
  const auto changedBefore = files();
  ToolRun r = runTool(dupesMain, {"--merge-groups", ".", "groups.txt"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("record 6 is not as the report shows it; passed over"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("1 group without a record marked with * to keep: left alone"), std::string::npos) << r.out;
  StoreView v = readStore();
  EXPECT_EQ(joined(storeProblems(v)), "");
  EXPECT_TRUE(v.flagged(2) && v.flagged(3));
  for (int live : {1, 4, 5, 6, 7, 8}) EXPECT_TRUE(v.live(live)) << live;
  EXPECT_EQ(runTool(dupesMain, {"--unmerge", ".", "4"}).status, 0);
  EXPECT_TRUE(readStore().live(3));
  EXPECT_TRUE(readStore().flagged(2));
  EXPECT_EQ(runTool(dupesMain, {"--unmerge", ".", "4"}).status, 0);
  EXPECT_EQ(changed(changedBefore, files()), "");
  (void)before;
}
