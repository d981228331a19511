// quorbanel-erase, and the opt-outs of the exports and the import, on small stores.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "store/layout.h"
#include "store/snapshot.h"
#include "tests/support/filebytes.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace {
FixtureRecord person(std::vector<std::string> lines) {
  lines.resize(kNameLines);
  return FixtureRecord{lines, false};
}

// Every file below the working directory that holds one of the texts, every byte of it
// looked at; with `snapshots`, the files inside each snapshot of backups/ too, unpacked,
// else backups/ is passed over.
std::string holders(const std::vector<std::string>& texts, bool snapshots = false) {
  std::string found;
  auto look = [&](const std::string& name, const std::string& bytes) {
    for (const std::string& t : texts)
      if (bytes.find(t) != std::string::npos) found += name + " holds \"" + t + "\"\n";
  };
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    std::string p = e.path().string().substr(2);
    if (!e.is_regular_file()) continue;
    if (p.rfind("backups/", 0) != 0) {
      look(p, readFile(p));
    } else if (snapshots) {
      std::string member, bytes;
      SnapshotVisit visit{[&](const SnapshotMember& m) {
                            member = m.path;
                            bytes.clear();
                            return true;
                          },
                          [&](const unsigned char* b, size_t n) {
                            bytes.append(reinterpret_cast<const char*>(b), n);
                            return true;
                          },
                          [&] {
                            look(p + ":" + member, bytes);
                            return true;
                          }};
      SnapshotHead head;
      std::string why = readSnapshot(filesFs(), p, &head, visit);
      if (!why.empty()) found += p + " cannot be read: " + why + "\n";
    }
  }
  return found;
}

void writeOptOutKey(const std::string& name) {
  writeAt("db/contacts.keys", 32 * 15, lenText(name));
  const char* values[] = {"No post", "No phone", "No e-mail", "Objected"};
  for (int v = 0; v < 4; ++v) writeAt("db/contacts.keys", 32 * (v + 16 * 15 + 16), lenText(values[v]));
}
// Whether the log has a line "YYYY-MM-DD HH:MM:SS N" for record r.
bool logged(const std::string& log, int r) {
  const std::string form = "9999-99-99 99:99:99 ", end = std::to_string(r) + "\n";
  for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) {
    std::string line = log.substr(at + 1, form.size() + end.size());
    bool ok = line.size() == form.size() + end.size() && line.compare(form.size(), end.size(), end) == 0;
    for (size_t i = 0; ok && i < form.size(); ++i)
      ok = form[i] == '9' ? std::isdigit(line[i]) != 0 : line[i] == form[i];
    if (ok) return true;
  }
  return false;
}
std::string optOutWord(const std::string& nad, int r) { return nad.substr(static_cast<size_t>(r) * 2048 + 486, 2); }
}  // namespace

// A record with a unique company name, copied everywhere a working directory can hold it
// (its notes, dossiers, target lists, the clip file, an output, a report, a merge into
// it, index copies past the count), erased: no byte of it is left outside backups/, the
// store checks clean, the erasure log names its number, and the snapshot that still
// holds it is named, until --purge-erased rewrites it.
TEST(Erase, NoByteOfTheRecordIsLeft) {
  Workdir w;
  const std::vector<std::string> traces = {"Zyxwvut", "ZYXWVUT", "Quentin", "zyx.example", "Quorble Lane"};
  std::vector<FixtureRecord> recs = {
      person({"Sender Ltd", "SENDER"}),
      person({"Zyxwvut Holdings", "ZYXWVUT", "", "9 Quorble Lane", "Leeds", "", "LS1 1AA", "0113 000", "",
              "q@zyx.example", "", "Mr Q Smith (Quentin) #F"}),
      person({"Other Ltd", "OTHER", "", "", "Leeds", "", "LS2 2BB", "0113 111"}),
      person({"Zyxwvut Holdings Ltd", "ZYXWVUT2", "", "", "", "", "LS1 1AA", "0113 000 1"}),
      person({"Deleted Co", "DELCO"}),
  };
  recs[4].deleted = true;
  writeStore(recs, 4);
  writeEntry(kNameIndexPath, 6, "ZYXWVUT", 2);  // a stale copy past the count
  writeFile("notes/N000002.txt", "New Diary file for: 000002\nQuentin rang\n");
  writeFile("notes/.N000002.txt.0badcafe", "Quentin, half written");
  writeFile("dossiers/D000002.odt", "Zyxwvut dossier");
  writeFile("dossiers/D000004.odt", "Zyxwvut second");
  writeFile("geo/geolst1.txt", "Zyxwvut Holdings   LS1 000002\nOther Ltd   LS2 000003\n");
  writeList("geo/geolst1.dat", {2, 3});
  writeFile("key/keylst0.txt", "Zyxwvut Holdings 000002\n");
  writeList("key/keylst0.dat", {2});
  writeFile("clip.txt", "Zyxwvut Holdings\nZYXWVUT\n");
  writeFile("targets/bmail1N.txt", "# MAILSHOT LIST GEO 1 KEY -1 ON x\n\n\n\nMr Q Smith (Quentin) #F\n");
  writeFile("reports/records.txt", "2 Zyxwvut Holdings\n3 Other Ltd\n");
  writeFile("reports/overview.html", "{\"company\":\"Zyxwvut Holdings\"}");
  writeFile("reports/namecode.txt", "OTHER 3\n");
  writeFile("db/contacts.jnl.set-aside-2026-01-01_000000", "QBJL kept Zyxwvut Holdings");
  writeFile("mine.csv", "Zyxwvut Holdings\n");                          // a file of the user's: named, left alone
  ASSERT_EQ(runTool(dupesMain, {"--merge", ".", "2", "4"}).status, 0);  // its dossier kept beside: D000002-2.odt
  ASSERT_NE(holders(traces), "");
  // A vCard export notes in the identity file a checksum of each card's lines.
  ASSERT_EQ(runTool(exportMain, {"--format", "vcf", ".", "/dev/null"}).status, 0);
  auto card = [](int r) { return readFile("db/contacts.id").substr(32 + 12 * (r - 1) + 4, 8); };
  ASSERT_NE(card(2), std::string(8, '\0'));
  const std::string other = readFile("key/keylst0.dat");
  ToolRun r = runTool(eraseMain, {".", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(holders(traces), "mine.csv holds \"Zyxwvut\"\n");
  EXPECT_NE(r.out.find("still holds their lines: mine.csv"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("removed db/contacts.jnl.set-aside-2026-01-01_000000"), std::string::npos) << r.out;
  std::filesystem::remove("mine.csv");
  EXPECT_NE(r.out.find("record 4, merged into one of them, is erased with it"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 records erased: 2, 4"), std::string::npos) << r.out;
  EXPECT_EQ(readFile("reports/namecode.txt"), "OTHER 3\n");  // what holds none of it stays
  EXPECT_EQ(readFile("geo/geolst1.txt"), "Other Ltd   LS2 000003\n");
  EXPECT_EQ(readFile("geo/geolst1.dat"), be32(2) + be32(3));
  EXPECT_EQ(readFile("key/keylst0.dat"), be32(1));
  EXPECT_EQ(readFile("clip.txt"), "");
  EXPECT_EQ(card(2), std::string(8, '\0'));  // the generation stays, so that its UID is never given again
  EXPECT_NE(card(3), std::string(8, '\0'));
  std::string nad = readFile(kRecordPath);
  for (int erased : {2, 4}) EXPECT_EQ(nad.substr(erased * 2048u, 2048), '\x80' + std::string(2047, '\0')) << erased;
  ToolRun check = runTool(checkMain, {"."});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("5 records (2 live, 3 deleted)"), std::string::npos) << check.out;
  std::string log = readFile("reports/erasures.txt");
  EXPECT_TRUE(logged(log, 2)) << log;
  EXPECT_TRUE(logged(log, 4)) << log;
  // The snapshots taken before it still hold it, and say so until they are purged.
  EXPECT_NE(r.out.find("still held by"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("quorbanel-backup --purge-erased"), std::string::npos) << r.out;
  EXPECT_NE(holders(traces, true), "");
  ASSERT_EQ(runTool(backupMain, {".", "--purge-erased"}).status, 0);
  ToolRun list = runTool(backupMain, {".", "--list"});
  EXPECT_EQ(list.out.find("--purge-erased removes them"), std::string::npos) << list.out;
  // Then no byte of it is left anywhere, the snapshots unpacked.
  EXPECT_EQ(holders(traces, true), "");
  // Erasing again finds nothing of them and adds no line; a number past the store is refused.
  EXPECT_EQ(runTool(eraseMain, {".", "2"}).status, 0);
  EXPECT_EQ(readFile("reports/erasures.txt"), log);
  EXPECT_EQ(runTool(eraseMain, {".", "9"}).status, 1);
  (void)other;
}

TEST(Erase, AllDeletedErasesEveryDeletedRecordAndNoOther) {
  Workdir w;
  std::vector<FixtureRecord> recs = {person({"Kept", "KEPT"}), person({"Gone One", "GONE1"}),
                                     person({"Kept Too", "KEPT2"}), person({"Gone Two", "GONE2"})};
  recs[1].deleted = recs[3].deleted = true;
  writeStore(recs);
  ToolRun dry = runTool(eraseMain, {"--dry-run", ".", "--all-deleted"});
  EXPECT_NE(dry.out.find("would erase record 2 (Gone One, deleted)"), std::string::npos) << dry.out;
  EXPECT_EQ(holders({"Gone One"}), "db/contacts.nad holds \"Gone One\"\n");
  ToolRun r = runTool(eraseMain, {".", "--all-deleted"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(holders({"Gone"}), "");
  EXPECT_NE(holders({"Kept Too"}), "");
  StoreView v = readStore();
  EXPECT_TRUE(v.live(1) && v.live(3));
  EXPECT_EQ(joined(storeProblems(v)), "");
  EXPECT_EQ(runTool(eraseMain, {"."}).status, 2);  // usage
}

// Every export format leaves out the records that refused what it reaches them by, says
// how many, and writes what it would for a store that never held them; --with-opt-outs
// and a key of another name write them all and say nothing.
TEST(OptOuts, EachExportFormatLeavesOutWhoRefusedIt) {
  enum : char { kNoPost = 1, kNoPhone = 2, kNoEmail = 4, kObjected = 8 };
  struct Case {
    const char* format;
    std::vector<int> gone;  // records 2..6 left out
  };
  const Case cases[] = {
      {"csv", {3, 4, 5, 6}}, {"addressbook", {5, 6}}, {"labels", {3, 6}}, {"phone", {4, 6}}, {"vcf", {3, 4, 5, 6}}};
  auto store = [](const std::string& key, const std::vector<int>& deleted) {
    std::vector<FixtureRecord> recs;
    for (const char* who : {"Sender", "Ann", "Bob", "Cy", "Di", "Ed"})
      recs.push_back(person({std::string(who) + " Ltd", who, "", "1 St", "Leeds", "", "LS1 1AA", "0113", "",
                             std::string(who) + "@x.example", "", std::string("Mr ") + who}));
    for (int r : deleted) recs[static_cast<size_t>(r - 1)].deleted = true;
    writeStore(recs);
    writeOptOutKey(key);
    const char refused[] = {0, 0, kNoPost, kNoPhone, kNoEmail, kObjected};
    for (int r = 1; r <= 6; ++r) writeAt(kRecordPath, r * 2048 + 487, std::string(1, refused[r - 1]));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Workdir w;
    store("Opt-outs", {});
    ToolRun r = runTool(exportMain, {"--format", c.format, ".", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string n = std::to_string(c.gone.size());
    EXPECT_NE(r.out.find(n + " records left out: they refused"), std::string::npos) << r.out;
    std::string left = readFile("out");
    ToolRun all = runTool(exportMain, {"--format", c.format, "--with-opt-outs", ".", "everyone"});
    EXPECT_EQ(all.out, "");
    // The store again without the records left out, under the same identity file, so that
    // its UIDs and REVs are those the first export gave.
    const std::string identity = readFile("db/contacts.id");
    store("Opt-outs", c.gone);
    writeFile("db/contacts.id", identity);
    ASSERT_EQ(runTool(exportMain, {"--format", c.format, ".", "out"}).status, 0);
    EXPECT_EQ(left, readFile("out"));
    store("Opt-out", {});
    ToolRun none = runTool(exportMain, {"--format", c.format, ".", "out"});
    EXPECT_EQ(none.out, "");
    for (const char* who : {"Bob", "Cy", "Di", "Ed"}) {
      EXPECT_NE(readFile("out").find(std::string(who) + " Ltd"), std::string::npos) << who;
      EXPECT_NE(readFile("everyone").find(std::string(who) + " Ltd"), std::string::npos) << who;
    }
  }
}

// The columns of real exports that say someone refused a medium tick the matching value
// of "Opt-outs"; what they say stays in the notes too; without that key nothing is ticked.
TEST(OptOuts, TheImportTicksThemFromTheUsualColumns) {
  enum : unsigned { kNoPost = 1, kNoPhone = 2, kNoEmail = 4, kObjected = 8 };
  struct Case {
    const char* header;
    const char* cell;
    unsigned ticked;
  };
  const Case cases[] = {
      {"Email Opt Out", "true", kNoEmail},
      {"Email Opt Out", "false", 0},
      {"Do Not Call", "Yes", kNoPhone},
      {"Do Not Mail", "1", kNoPost},
      {"Unsubscribed", "TRUE", kNoEmail},
      {"Do Not Contact", "x", kObjected},
      {"GDPR: Direct Mail", "No", kNoPost},
      {"GDPR: Email", "no", kNoEmail},
      {"GDPR: Email", "Yes", 0},
      {"Email Consent", "false", kNoEmail},
      {"Marketing Consent", "No", kObjected},
      {"Accepts SMS Marketing", "no", kNoPhone},
      {"Status", "unsubscribed", kNoEmail},
      {"Status", "subscribed", 0},
      {"Subscription Status", "Unsubscribed", kNoEmail},
      {"Has Opted Out Of Email", "1", kNoEmail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " = " + c.cell);
    for (const char* key : {"Opt-outs", "Other"}) {
      Workdir w;
      writeEmptyStore();
      writeOptOutKey(key);
      writeFile("in.csv", std::string("Company Name,") + c.header + "\nAcme Ltd," + c.cell + "\n");
      ToolRun r = runTool(importMain, {"in.csv", "."});
      ASSERT_EQ(r.status, 0) << r.err;
      bool optOuts = std::string(key) == "Opt-outs";
      // The row is record 2: record 1 is the sender's placeholder.
      EXPECT_EQ(optOutWord(readFile(kRecordPath), 2), be16(static_cast<uint16_t>(optOuts ? c.ticked : 0))) << key;
      EXPECT_NE(readFile("notes/N000002.txt").find(std::string(c.header) + ": " + c.cell), std::string::npos);
      EXPECT_EQ(r.out.find("opt-outs: 1 record ticked") != std::string::npos, optOuts && c.ticked) << r.out;
    }
  }
}

// A re-import with --update ticks the opt-out on the record the row matches, and adds no
// record; --skip-existing leaves the record, and counts no tick.
TEST(OptOuts, AnUpdateTicksTheMatchedRecord) {
  for (const char* option : {"--update", "--skip-existing"}) {
    SCOPED_TRACE(option);
    Workdir w;
    writeEmptyStore();
    writeOptOutKey("Opt-outs");
    writeFile("first.csv", "Company Name,Email Addr.\nAcme Ltd,a@acme.example\n");
    ASSERT_EQ(runTool(importMain, {"first.csv", "."}).status, 0);
    writeFile("again.csv", "Company Name,Email Addr.,Email Opt Out\nAcme Ltd,a@acme.example,true\n");
    ToolRun r = runTool(importMain, {option, "again.csv", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    bool update = std::string(option) == "--update";
    EXPECT_EQ(readStore().recordCount, 2);  // the sender and Acme
    EXPECT_EQ(optOutWord(readFile(kRecordPath), 2), be16(update ? 4 : 0));
    EXPECT_NE(r.out.find(update ? "opt-outs: 1 record ticked" : "opt-outs: 0 records ticked"), std::string::npos)
        << r.out;
  }
}
