// quorbanel-export: the contact name's marks stay in the store, except in the store's
// own CSV, which imports back to the same lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "store/charset.h"
#include "store/create.h"
#include "store/layout.h"
#include "tests/support/filebytes.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace {
FixtureRecord contact(const std::string& company, const std::string& code, const std::string& name) {
  std::vector<std::string> l(14);
  l[0] = company;
  l[1] = code;
  l[11] = name;
  return FixtureRecord{l, false};
}
}  // namespace

TEST(ToolsExport, ContactNamesLeaveTheirMarksBehind) {
  Workdir w;
  writeStore({contact("Acme Ltd", "ACME", "Dr S Hughes (Siobhan) #R"), contact("Solo Co", "SOLO", "(Siobhan)"),
              contact("Marks Ltd", "MARKS", "#F"), contact("Clarke and Co", "CLARKE", "Mr S Clarke")});
  struct Case {
    const char* format;
    bool keepsMarks;
    std::vector<std::string> want;  // in the order the records come
  };
  const Case cases[] = {
      // The vCard keeps the whole line in a property of its own, for the import.
      {"vcf",
       false,
       {"FN:Dr S Hughes\r\nN:Hughes;S;;Dr;\r\nNICKNAME:Siobhan\r\nX-QUORBANEL-CONTACT-NAME:Dr S Hughes (Siobhan) #R\r\n"
        "ORG:Acme Ltd\r\n",
        "FN:Siobhan\r\nNICKNAME:Siobhan\r\nX-QUORBANEL-CONTACT-NAME:(Siobhan)\r\nORG:Solo Co\r\n",  // no N
        "KIND:org\r\nFN:Marks Ltd\r\nX-QUORBANEL-CONTACT-NAME:#F\r\nORG:Marks Ltd\r\n",  // only marks: the company's
        "FN:Mr S Clarke\r\nN:Clarke;S;;Mr;\r\nORG:Clarke and Co\r\n"}},
      {"addressbook",
       false,  // First Name, Last Name, Display Name, Nickname
       {"\r\n\"S\",\"Hughes\",\"Dr S Hughes\",\"Siobhan\",", "\r\n\"\",\"\",\"Siobhan\",\"Siobhan\",",
        "\r\n\"\",\"\",\"Marks Ltd\",\"\",", "\r\n\"S\",\"Clarke\",\"Mr S Clarke\",\"\","}},
      {"labels",
       false,
       {"\r\n\"Dr S Hughes\",\"\",\"Acme Ltd\",", "\r\n\"Siobhan\",\"\",\"Solo Co\",", "\r\n\"\",\"\",\"Marks Ltd\",",
        "\r\n\"Mr S Clarke\",\"\",\"Clarke and Co\","}},
      {"csv",
       true,
       {",\"Dr S Hughes (Siobhan) #R\",\"\",\"\",", ",\"(Siobhan)\",\"\",\"\",", ",\"#F\",\"\",\"\",",
        ",\"Mr S Clarke\",\"\",\"\","}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ToolRun r = runTool(exportMain, {"--format", c.format, "."});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    for (const std::string& s : c.want) {
      size_t found = r.out.find(s, at);
      EXPECT_NE(found, std::string::npos) << s << "\nin\n" << r.out;
      if (found != std::string::npos) at = found + s.size();
    }
    std::string outside = r.out;  // the export without the vCard's property of the whole line
    for (size_t at; (at = outside.find("X-QUORBANEL-CONTACT-NAME:")) != std::string::npos;)
      outside.erase(at, outside.find("\r\n", at) - at);
    for (const char* mark : {"#", "("}) EXPECT_EQ(outside.find(mark) != std::string::npos, c.keepsMarks) << mark;
  }
}

namespace {
// Records 1..7 named "RecN Ltd" (record 6 deleted), and the order the records of an
// export come in, read from those names.
void writeListedStore() {
  std::vector<FixtureRecord> rs;
  for (int r = 1; r <= 7; ++r) {
    FixtureRecord f = contact("Rec" + std::to_string(r) + " Ltd", "CODE" + std::string(1, static_cast<char>('A' + r)),
                              "Mr A Person");
    f.deleted = r == 6;
    rs.push_back(f);
  }
  writeStore(rs);
}

std::vector<int> recordsIn(const std::string& out) {
  std::vector<int> rs;
  for (size_t at = 0; (at = out.find("Rec", at)) != std::string::npos; at += 3) rs.push_back(std::atoi(&out[at + 3]));
  return rs;
}

// The row or card that holds text.
std::string entryWith(const std::string& out, const std::string& text, const std::string& format) {
  bool card = format == "vcf";
  size_t at = out.find(text);
  if (at == std::string::npos) return "";
  size_t from = out.rfind(card ? "BEGIN:VCARD" : "\r\n", at), to = out.find(card ? "END:VCARD" : "\r\n", at);
  return out.substr(from, to - from);
}

// What comes before the first record: the header row of the format, or nothing.
std::string headerOf(const std::string& out) { return out.substr(0, out.find("\r\n") + 2); }
}  // namespace

TEST(ToolsExport, ListsChooseTheRecordsAndTheirOrderInEveryFormat) {
  Workdir w;
  writeListedStore();
  writeList("geo/geolst1.dat", {5, 2, 7, 2, 3});  // a regional list may name a record twice
  writeList("key/keylst4.dat", {2, 3, 4, 2, 7});  // profile lists ascend; this one does not, to show the order
  struct Case {
    std::vector<std::string> lists;
    std::vector<int> want;
  };
  const Case cases[] = {
      {{"geo/geolst1.dat"}, {5, 2, 7, 2, 3}},
      {{"key/keylst4.dat"}, {2, 3, 4, 2, 7}},
      // Each record of the first in its order, once for every time the second lists it.
      {{"geo/geolst1.dat", "key/keylst4.dat"}, {2, 2, 7, 2, 2, 3}},
      {{"key/keylst4.dat", "geo/geolst1.dat"}, {2, 2, 3, 2, 2, 7}},
  };
  for (const char* format : {"csv", "addressbook", "labels", "vcf"}) {
    ToolRun all = runTool(exportMain, {"--format", format, "."});
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(recordsIn(all.out), (std::vector<int>{1, 2, 3, 4, 5, 7}));
    for (const Case& c : cases) {
      std::vector<std::string> args = {"--format", format};
      for (const std::string& l : c.lists) args.insert(args.end(), {"--list", l});
      args.push_back(".");
      SCOPED_TRACE(std::string(format) + " " + args[3] + (c.lists.size() > 1 ? " " + args[5] : ""));
      ToolRun r = runTool(exportMain, args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(recordsIn(r.out), c.want);
      if (std::string(format) == "vcf") EXPECT_EQ(r.out.rfind("BEGIN:VCARD\r\n", 0), 0u);
      else EXPECT_EQ(headerOf(r.out), headerOf(all.out));
      // A listed record is written just as the whole export writes it.
      EXPECT_EQ(entryWith(r.out, "Rec2 Ltd", format), entryWith(all.out, "Rec2 Ltd", format));
    }
  }
  // The --list=FILE form, and an OUT file.
  ToolRun r = runTool(exportMain, {"--list=key/keylst4.dat", "--format=labels", ".", "out.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(recordsIn(readFile("out.csv")), (std::vector<int>{2, 3, 4, 2, 7}));
}

TEST(ToolsExport, BadListsGetOneNoteEachAndNeverAnUnboundedWalk) {
  struct Case {
    const char* name;
    std::string file;  // bytes of geo/geolst0.dat; empty with status 2: no such file
    int status;
    std::vector<int> want;
    std::string note;  // the one line on standard error, after "quorbanel-export: "
  };
  const Case cases[] = {
      {"sound", be32(3) + be32(4) + be32(1), 0, {4, 1}, ""},
      {"empty list", be32(1), 0, {}, ""},
      {"numbers outside 1..RD",
       be32(6) + be32(0) + be32(3) + be32(8) + be32(0xFFFFFFFF) + be32(1),
       0,
       {3, 1},
       "geo/geolst0.dat: 3 numbers name no record of the store (1..7), skipped (the first: 0)"},
      {"deleted record",
       be32(4) + be32(6) + be32(2) + be32(6),
       0,
       {2},
       "2 listed records are deleted, skipped (the first: record 6)"},
      {"count beyond the file",
       be32(0x7FFFFFFF) + be32(2) + be32(1),
       0,
       {2, 1},
       "geo/geolst0.dat: its count word says 2147483646 numbers follow, the file holds 2: 2 taken"},
      {"count short of the file",
       be32(2) + be32(2) + be32(1),
       0,
       {2},
       "geo/geolst0.dat: its count word says 1 number follows, the file holds 2: 1 taken"},
      {"cut inside a number",
       be32(3) + be32(2) + std::string("\0\0", 2),
       0,
       {2},
       "geo/geolst0.dat: its count word says 2 numbers follow, the file holds 1 and 2 bytes more: 1 taken"},
      {"count 0",
       be32(0) + be32(2),
       0,
       {},
       "geo/geolst0.dat: its count word 0 is not 1 + the numbers that follow (1): no records taken"},
      {"negative count",
       be32(0xFFFFFFFE) + be32(2),
       0,
       {},
       "geo/geolst0.dat: its count word -2 is not 1 + the numbers that follow (1): no records taken"},
      {"too short for a count",
       std::string("\0\0", 2),
       0,
       {},
       "geo/geolst0.dat is too short for its count word (2 bytes): no records taken"},
      {"empty file",
       std::string(),
       0,
       {},
       "geo/geolst0.dat is too short for its count word (0 bytes): no records taken"},
      {"missing", std::string(), 2, {}, "cannot read the list geo/geolst0.dat: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeListedStore();
    if (c.status == 0) writeFile("geo/geolst0.dat", c.file);
    ToolRun r = runTool(exportMain, {"--format", "labels", "--list", "geo/geolst0.dat", ".", "out.csv"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.note.empty() ? "" : "quorbanel-export: " + c.note + "\n");
    if (c.status != 0) {
      EXPECT_EQ(fileSize("out.csv"), -1);  // nothing written for a list that cannot be read
      continue;
    }
    std::string out = readFile("out.csv");
    EXPECT_EQ(out.rfind("\xEF\xBB\xBF\"Name\",\"Job Title\",\"Company\",", 0), 0u) << out;
    EXPECT_EQ(recordsIn(out), c.want);
  }
  // A list's problems are noted for the list they are in; the common records remain.
  Workdir w;
  writeListedStore();
  writeList("geo/geolst0.dat", {9, 2, 6, 3});
  writeList("key/keylst0.dat", {3, 6}, 9);
  ToolRun r = runTool(exportMain, {"--list", "geo/geolst0.dat", "--list", "key/keylst0.dat", "."});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(recordsIn(r.out), std::vector<int>{3});
  EXPECT_EQ(
      r.err,
      "quorbanel-export: key/keylst0.dat: its count word says 8 numbers follow, the file holds 2: 2 taken\n"
      "quorbanel-export: geo/geolst0.dat: 1 number names no record of the store (1..7), skipped (the first: 9)\n"
      "quorbanel-export: 1 listed record is deleted, skipped (the first: record 6)\n");
}

TEST(ToolsExport, ListOptionsThatCannotBeUsed) {
  Workdir w;
  writeListedStore();
  writeList("geo/geolst0.dat", {1});
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--list", "geo/geolst0.dat", "--list", "geo/geolst0.dat", "--list", "geo/geolst0.dat", "."},
       "at most two --list"},
      {{".", "--list"}, "--list needs a FILE"},
      {{"--list=", "."}, "--list needs a FILE"},
      {{"--list", "geo", "."}, "cannot read the list geo: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ToolRun r = runTool(exportMain, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

namespace {
// The names in a directory, for telling that nothing was left beside an output.
std::set<std::string> namesIn(const char* dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}
}  // namespace

// OUT is looked at only once the store is open and sound; it is never one of the store's
// files, whatever name or link reaches it, nor a file of the store's folder; and it takes
// its name only when the export is complete.
TEST(ToolsExport, TheStoresFilesAndAnExistingOutAreNeverHarmed) {
  Workdir w;
  writeListedStore();
  writeFile("db/contacts.jnl", "a journal\n");  // a file of the store's folder that is not open
  writeFile("backup.csv", "yesterday's backup\n");
  writeFile("victim", "someone's own file\n");
  ASSERT_EQ(symlink(w.path("db/contacts.nad").c_str(), "records.csv"), 0);
  ASSERT_EQ(link("db/contacts.keys", "keys.csv"), 0);
  ASSERT_EQ(symlink(w.path("db/contacts.jnl").c_str(), "journal.csv"), 0);
  std::map<std::string, std::string> kept;
  for (const char* f : {"db/contacts.nad", "db/contacts.name", "db/contacts.post", "db/contacts.fone",
                        "db/contacts.del", "db/contacts.keys", "db/contacts.jnl", "backup.csv", "victim"})
    kept[f] = readFile(f);
  std::set<std::string> here = namesIn("."), db = namesIn("db");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;  // after "quorbanel-export: "
  };
  const Case cases[] = {
      {"the record file",
       {".", "db/contacts.nad"},
       "refusing to write db/contacts.nad: it is the store's own file db/contacts.nad"},
      {"the keys file",
       {".", "db/contacts.keys"},
       "refusing to write db/contacts.keys: it is the store's own file db/contacts.keys"},
      {"a link to the record file",
       {".", "records.csv"},
       "refusing to write records.csv: it is the store's own file db/contacts.nad"},
      {"a second name of the keys file",
       {".", "keys.csv"},
       "refusing to write keys.csv: it is the store's own file db/contacts.keys"},
      {"the deleted list by a longer path",
       {".", w.path("geo/../db/contacts.del")},
       "it is the store's own file db/contacts.del"},
      {"another file of the store's folder", {".", "db/contacts.jnl"}, "it lies in the store's folder db/"},
      {"a link to the journal",
       {".", "journal.csv"},
       "refusing to write journal.csv: it is the store's own file db/contacts.jnl"},
      {"a new file in the store's folder", {".", "db/new.csv"}, "it lies in the store's folder db/"},
      {"a folder", {".", "geo"}, "cannot write geo: it is a directory"},
      {"a store that is not there", {"no-such-dir", "backup.csv"}, "cannot enter no-such-dir"},
      {"a missing folder for OUT",
       {".", "nowhere/out.csv"},
       "cannot write nowhere/out.csv: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun r = runTool(exportMain, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("quorbanel-export: ", 0), 0u) << r.err;
    for (const auto& [file, bytes] : kept) EXPECT_TRUE(readFile(file) == bytes) << file << " changed";
    EXPECT_EQ(namesIn("."), here);
    EXPECT_EQ(namesIn("db"), db);
  }
  // Cut short by a full disk: the old backup stays and nothing is left beside it.
  for (long limit : {0L, 100L, 1000L}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    EXPECT_EQ(runToolLimited(exportMain, {".", "backup.csv"}, limit).status, 2);
    EXPECT_EQ(readFile("backup.csv"), kept["backup.csv"]);
    EXPECT_EQ(namesIn("."), here);
  }
  // Written: the backup is replaced, and a link at OUT is replaced rather than followed.
  ASSERT_EQ(symlink(w.path("victim").c_str(), "linked.csv"), 0);
  for (const char* out : {"backup.csv", "linked.csv"}) {
    SCOPED_TRACE(out);
    ToolRun r = runTool(exportMain, {".", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(recordsIn(readFile(out)), (std::vector<int>{1, 2, 3, 4, 5, 7}));
  }
  EXPECT_EQ(readFile("victim"), kept["victim"]);
  EXPECT_FALSE(std::filesystem::is_symlink("linked.csv"));
}

// Only the spreadsheet's csv guards a value a spreadsheet would run as a formula, with
// an apostrophe inside its quotes; the address book, the labels, the call list and the
// vCard are stored by their readers as written, so they carry every value as it is. A
// phone number runs nothing and is never guarded.
TEST(ToolsExport, OnlyTheSpreadsheetsCsvGuardsFormulas) {
  Workdir w;
  std::vector<std::string> l(14);
  l[0] = "=HYPERLINK(\"http://x\")";
  l[1] = "EVIL";
  l[7] = "+44 20 7946 0000";
  l[11] = "@Someone";
  writeStore({FixtureRecord{l, false}});
  for (const char* format : {"csv", "addressbook", "labels", "phone"}) {
    SCOPED_TRACE(format);
    ToolRun r = runTool(exportMain, {"--format", format, "."});
    ASSERT_EQ(r.status, 0) << r.err;
    bool guarded = std::string(format) == "csv";
    EXPECT_EQ(r.out.find("\"'=HYPERLINK(\"\"http://x\"\")\"") != std::string::npos, guarded) << r.out;
    EXPECT_EQ(r.out.find("\"=HYPERLINK(\"\"http://x\"\")\"") != std::string::npos, !guarded) << r.out;
    EXPECT_NE(r.out.find(",\"+44 20 7946 0000\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("'+44"), std::string::npos) << r.out;
  }
  ToolRun csv = runTool(exportMain, {"."});
  EXPECT_NE(csv.out.find(",\"'@Someone\","), std::string::npos) << csv.out;
  ToolRun card = runTool(exportMain, {"--format", "vcf", "."});
  EXPECT_NE(card.out.find("TEL;TYPE=work,voice;VALUE=text:+44 20 7946 0000\r\n"), std::string::npos) << card.out;
}

// The CSV formats begin with a byte-order mark, which spreadsheets and mail clients need
// to tell UTF-8 from their own code page; the vCard has none, since vCard readers take
// one for a broken first line. --bom and --no-bom turn it on and off for any format.
TEST(ToolsExport, AByteOrderMarkWhereTheReaderNeedsOne) {
  Workdir w;
  writeStore({contact("Caf\xE9 Ltd", "CAFE", "Mme Am\xE9lie Dubois")});
  struct Case {
    std::vector<std::string> args;
    bool mark;
  };
  const Case cases[] = {
      {{"--format", "csv"}, true},          {{"--format", "addressbook"}, true},
      {{"--format", "labels"}, true},       {{"--format", "phone"}, true},
      {{"--format", "vcf"}, false},         {{"--format", "csv", "--no-bom"}, false},
      {{"--bom", "--format", "vcf"}, true}, {{"--vcard", "3.0"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(".");
    SCOPED_TRACE(args[0] + " " + args[1] + (args.size() > 3 ? " " + args[2] : ""));
    ToolRun r = runTool(exportMain, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\xEF\xBB\xBF", 0) == 0, c.mark);
    EXPECT_EQ(r.out.find("\xEF\xBB\xBF", 1), std::string::npos);  // once, at the start
    EXPECT_NE(r.out.find("Am\xC3\xA9lie"), std::string::npos);    // UTF-8 either way
  }
}

namespace {
// The bytes a child process reads from a FIFO until its writer closes it.
struct FifoReader {
  int pipefd[2];
  pid_t pid;
  explicit FifoReader(const char* fifo) {
    EXPECT_EQ(pipe(pipefd), 0);
    pid = fork();
    if (pid == 0) {
      int in = open(fifo, O_RDONLY);
      char b[4096];
      for (ssize_t n; in >= 0 && (n = read(in, b, sizeof b)) > 0;)
        if (write(pipefd[1], b, static_cast<size_t>(n)) != n) _exit(1);
      _exit(0);
    }
    close(pipefd[1]);
  }
  std::string bytes() {
    std::string got;
    char b[4096];
    for (ssize_t n; (n = read(pipefd[0], b, sizeof b)) > 0;) got.append(b, static_cast<size_t>(n));
    close(pipefd[0]);
    waitpid(pid, nullptr, 0);
    return got;
  }
};
}  // namespace

// OUT "-" is standard output; a device, a FIFO or a link to one is written as a stream
// and never replaced; a link to a regular file is replaced, as every output is.
TEST(ToolsExport, StreamsAreWrittenToNeverReplaced) {
  Workdir w;
  writeListedStore();
  std::string whole = runTool(exportMain, {"--format", "labels", "."}).out;
  ASSERT_NE(recordsIn(whole), std::vector<int>{});
  {
    SCOPED_TRACE("-");
    ToolRun r = runTool(exportMain, {"--format", "labels", ".", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, whole);
    EXPECT_EQ(fileSize("-"), -1);
  }
  {
    SCOPED_TRACE("a link to /dev/stdout, and /dev/stdout itself");
    ASSERT_EQ(symlink("/dev/stdout", "to-stdout"), 0);
    for (const char* out : {"to-stdout", "/dev/stdout"}) {
      ToolRun r = runTool(exportMain, {"--format", "labels", ".", out});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, whole);
    }
    EXPECT_TRUE(std::filesystem::is_symlink("to-stdout"));
  }
  {
    SCOPED_TRACE("a FIFO, and a link to one");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_EQ(symlink("pipe", "to-pipe"), 0);
    for (const char* out : {"pipe", "to-pipe"}) {
      FifoReader reader("pipe");
      ToolRun r = runTool(exportMain, {"--format", "labels", ".", out});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(reader.bytes(), whole);
    }
    EXPECT_EQ(std::filesystem::status("pipe").type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink("to-pipe"));
  }
  {
    SCOPED_TRACE("a link to /dev/null");
    ASSERT_EQ(symlink("/dev/null", "nowhere"), 0);
    ToolRun r = runTool(exportMain, {"--format", "labels", ".", "nowhere"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_symlink("nowhere"));
    EXPECT_EQ(std::filesystem::read_symlink("nowhere"), "/dev/null");
  }
  EXPECT_EQ(runTool(exportMain, {"--format", "labels", ".", "-", "more"}).status, 2);
}

// A store holding escape sequences, written to a terminal: the terminal gets every
// control character written out and obeys none; a file still gets the bytes as stored,
// for the import to read back.
TEST(ToolsExport, ATerminalSeesTheStoresControlCharactersWrittenOut) {
  Workdir w;
  FixtureRecord r = contact("Evil\x1B]0;owned\x07 Ltd", "EVIL", "Mr \23331mRed\x85");
  r.lines[5] = "Z\xFCrich\x7F";
  r.lines[12] = "Buyer\rBoss";  // a carriage return alone would let the rest overwrite the line
  writeStore({r});
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);  // the bytes as written, without the terminal's own line ends
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  std::string shown;
  std::thread reader([&] {
    char b[4096];
    for (ssize_t n; (n = read(master, b, sizeof b)) > 0;) shown.append(b, static_cast<size_t>(n));
  });
  for (const char* format : {"csv", "vcf"}) {
    ToolRun t = runTool(exportMain, {"--format", format, ".", ttyname(slave)});
    EXPECT_EQ(t.status, 0) << t.err;
  }
  close(slave);  // the reader sees the end once no one holds the terminal open
  reader.join();
  close(master);
  for (unsigned char c : shown) EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n') << static_cast<int>(c);
  EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos);
  EXPECT_EQ(shown.find("\xC2\x85"), std::string::npos);
  for (const char* s :
       {"Evil\\x1b]0;owned\\x07 Ltd", "Mr \\x9b31mRed\\x85", "Z\xC3\xBCrich\\x7f", "Buyer\\x0dBoss", "END:VCARD\r\n"})
    EXPECT_NE(shown.find(s), std::string::npos) << s << " in\n" << shown;
  ASSERT_EQ(runTool(exportMain, {".", "out.csv"}).status, 0);
  EXPECT_NE(readFile("out.csv").find("Evil\x1B]0;owned\x07 Ltd"), std::string::npos);
}

// The card as address books read it: the premises and the street as the street
// component's list with the extended address empty, a web site with its scheme and
// unescaped, the notes file in NOTE; 3.0 with N on every card and no KIND.
TEST(ToolsExport, VcardsOfBothVersions) {
  Workdir w;
  std::vector<std::string> l(14);
  l = {"Kestrel, Hart & Co",
       "KESTREL",
       "Unit 5, The Yard",
       "Mill Lane",
       "Leeds",
       "West Yorkshire",
       "LS1 1AA",
       "0113 496 0000",
       "07700 900000",
       "info@kestrel.example",
       "www.kestrel.example",
       "",
       "",
       ""};
  std::vector<std::string> m = l;
  m[0] = "Other Ltd";
  m[1] = "OTHER";
  m[2] = "";
  m[10] = "http://other.example/a;b";
  m[11] = "Mme Am\xE9lie Dubois #F";
  writeStore({FixtureRecord{l, false}, FixtureRecord{m, false}});
  writeFile("notes/N000001.txt", "New Diary file for: 000001\nCall; ask for Sam,\nnot Jo.\n\n");
  ToolRun four = runTool(exportMain, {"--format", "vcf", "."});
  ASSERT_EQ(four.status, 0) << four.err;
  std::string first = four.out.substr(0, four.out.find("END:VCARD"));
  for (const char* line :
       {"BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:Kestrel\\, Hart & Co\r\n", "ORG:Kestrel\\, Hart & Co\r\n",
        "ADR;TYPE=work:;;Unit 5\\, The Yard,Mill Lane;Leeds;West Yorkshire;LS1 1AA;\r\n",
        "TEL;TYPE=work,voice;VALUE=text:0113 496 0000\r\n", "URL;TYPE=work:https://www.kestrel.example\r\n",
        "NOTE:Call\\; ask for Sam\\,\\nnot Jo.\r\n"})
    EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
  std::string second = four.out.substr(four.out.find("END:VCARD") + 11);
  for (const char* line : {"FN:Mme Am\xC3\xA9lie Dubois\r\nN:Dubois;Am\xC3\xA9lie;;Mme;\r\n",
                           "ADR;TYPE=work:;;Mill Lane;Leeds;", "URL;TYPE=work:http://other.example/a;b\r\n"})
    EXPECT_NE(second.find(line), std::string::npos) << line << "\n" << second;
  EXPECT_EQ(second.find("NOTE"), std::string::npos);
  ToolRun three = runTool(exportMain, {"--vcard", "3.0", "."});
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.out.find("KIND"), std::string::npos);
  EXPECT_EQ(three.out.find("VALUE=text"), std::string::npos);
  EXPECT_NE(three.out.find("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kestrel\\, Hart & Co\r\nN:;;;;\r\n"), std::string::npos)
      << three.out;
  EXPECT_NE(three.out.find("TEL;TYPE=work,voice:0113 496 0000\r\n"), std::string::npos);
  EXPECT_EQ(runTool(exportMain, {"--vcard", "2.1", "."}).status, 2);
  EXPECT_EQ(runTool(exportMain, {"--format", "csv", "--vcard", "3.0", "."}).status, 2);
  // The notes file is the csv's column before the UID, and the address book's Notes.
  ToolRun csv = runTool(exportMain, {"."});
  EXPECT_NE(csv.out.find(",\"Notes\",\"UID\"\r\n"), std::string::npos);
  EXPECT_NE(csv.out.find(",\"Call; ask for Sam,\nnot Jo.\",\"urn:uuid:"), std::string::npos) << csv.out;
  ToolRun book = runTool(exportMain, {"--format", "addressbook", "."});
  EXPECT_NE(book.out.find(",\"Call; ask for Sam,\nnot Jo.\"\r\n"), std::string::npos) << book.out;
}

namespace {
// The UID and REV of each card of a vCard export, by the record's search code.
std::map<std::string, std::pair<std::string, std::string>> cardIdentities() {
  ToolRun r = runTool(exportMain, {"--format", "vcf", "."});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::pair<std::string, std::string>> ids;
  auto value = [](const std::string& card, const std::string& name) {
    size_t at = card.find("\r\n" + name + ":");
    if (at == std::string::npos) return std::string();
    at += name.size() + 3;
    return card.substr(at, card.find("\r\n", at) - at);
  };
  for (size_t at = 0; (at = r.out.find("BEGIN:VCARD", at)) != std::string::npos; ++at) {
    std::string card = r.out.substr(at, r.out.find("END:VCARD", at) - at);
    ids[value(card, "X-QUORBANEL-SEARCH-CODE")] = {value(card, "UID"), value(card, "REV")};
  }
  return ids;
}
}  // namespace

// A record keeps its UID for as long as it lives, an undeleted one included; a slot that
// NEW or an import takes after a deletion gives its new record a UID no record had; a
// lost identity file gives every record a new one. REV is the time the card was first
// seen as it is.
TEST(ToolsExport, EachRecordKeepsItsUidAndNoOtherRecordIsGivenIt) {
  Workdir w;
  writeStore({contact("Alpha", "ALPHA", ""), contact("Beta", "BETA", ""), contact("Gamma", "GAMMA", "")});
  std::set<std::string> given;  // every UID seen
  auto uidOf = [](const std::string& code) { return cardIdentities()[code].first; };
  std::map<std::string, std::pair<std::string, std::string>> first = cardIdentities();
  ASSERT_EQ(first.size(), 3u);
  for (const auto& [code, id] : first) {
    EXPECT_EQ(id.first.rfind("urn:uuid:", 0), 0u) << id.first;
    EXPECT_EQ(id.second.size(), 16u) << id.second;  // 20270104T021730Z
    given.insert(id.first);
  }
  EXPECT_EQ(given.size(), 3u);
  EXPECT_EQ(cardIdentities(), first) << "the next export gives the same UIDs and REVs";
  // The csv carries the same identity.
  EXPECT_NE(runTool(exportMain, {"."}).out.find("\"" + first["BETA"].first + "\"\r\n"), std::string::npos);

  auto remove = [](int r) {
    TestStore s;
    ASSERT_TRUE(s.store);
    EXPECT_TRUE(storeDeleteRecord(*s, r).result.ok());
  };
  remove(2);
  EXPECT_EQ(uidOf("ALPHA"), first["ALPHA"].first);
  ASSERT_EQ(runTool(undeleteMain, {".", "2"}).status, 0);
  EXPECT_EQ(uidOf("BETA"), first["BETA"].first) << "an undeleted record has its own UID again";

  struct Reuse {
    const char* what;
    void (*take)();  // makes a new record in slot 2 after Beta was deleted
    const char* code;
  };
  const Reuse reuses[] = {
      {"NEW",
       [] {
         TestStore s;
         EXPECT_EQ(storeNewRecord(*s).record, 2);
       },
       "NEW"},
      {"an import",
       [] {
         writeFile("in.csv", "Company Name\nDelta\n");
         EXPECT_EQ(runTool(importMain, {"in.csv", "."}).status, 0);
       },
       "DELTA"},
  };
  for (const Reuse& reuse : reuses) {
    SCOPED_TRACE(reuse.what);
    remove(2);
    reuse.take();
    std::string uid = uidOf(reuse.code);
    EXPECT_TRUE(given.insert(uid).second) << uid << " was given before";
    EXPECT_EQ(uidOf("ALPHA"), first["ALPHA"].first);
  }
  std::filesystem::remove(kIdentityFile);
  for (const auto& [code, id] : cardIdentities()) EXPECT_TRUE(given.insert(id.first).second) << code;

  // A REV kept in the identity file stays while the card's lines and notes stay.
  std::string before = cardIdentities()["ALPHA"].first;
  writeAt(kIdentityFile, 32 + 8, be32(1000000000));  // record 1's time: 09 SEP 2001 01:46:40
  EXPECT_EQ(cardIdentities()["ALPHA"].second, "20010909T014640Z");
  writeFile("notes/N000001.txt", "New Diary file for: 000001\nCall on Fridays.\n");
  EXPECT_NE(cardIdentities()["ALPHA"].second, "20010909T014640Z");
  EXPECT_EQ(cardIdentities()["ALPHA"].first, before);
}

// The copy for the person a demo record is about: every line, each ticked key value, the
// diary and data values as the slot holds them, the notes file's text, the dossier and
// the target lists that name it, as text and as JSON; a deleted record is copied and
// said to be deleted; a number that is no record is refused before OUT is touched.
TEST(ToolsExport, ARecordsCopyHoldsWhatTheStoreHoldsAboutIt) {
  Workdir w;
  ASSERT_EQ(std::system((std::string(QB_INIT) + " --demo demo >/dev/null").c_str()), 0);
  const int r = 42;
  std::string slot = bytesAt("demo/db/contacts.nad", 2048L * r, 2048), keys = readFile("demo/db/contacts.keys");
  auto text = [](const std::string& s, long at, int limit) {
    return latin1ToUtf8(s.substr(at + 1, std::min<int>(static_cast<unsigned char>(s[at]), limit)));
  };
  writeFile("demo/notes/N000042.txt", "New Diary file for: 000042\nPrefers calls after 2pm.\n");
  writeFile("demo/dossiers/D000042.odt", "");
  writeFile("demo/geo/geolst1.dat", be32(3) + be32(7) + be32(r));
  writeFile("demo/key/keylst0.dat", be32(2) + be32(7));
  ToolRun copy = runTool(exportMain, {"--record", "42", "demo"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  const std::string& o = copy.out;
  EXPECT_EQ(o.rfind("Everything held about record 42, as it was on ", 0), 0u) << o;
  const char* const labels[14] = {"Company Name", "SEARCH CODE",  "Premises Name", "Street",       "Town",
                                  "County",       "POSTAL CODE",  "PHONE NUMBER",  "Mobile Phone", "Email Addr.",
                                  "Web Site",     "Contact Name", "Job Title",     "Cross Ref."};
  int values = 0;
  for (int n = 0; n < 14; ++n) {
    std::string line = text(slot, 32 * n, n == 1 || n == 6 || n == 7 || n == 13 ? 16 : 30);
    if (line.empty()) continue;
    ++values;
    size_t at = o.find("\n  " + std::string(labels[n]) + " ");
    ASSERT_NE(at, std::string::npos) << labels[n];
    EXPECT_EQ(o.substr(o.find_first_not_of(' ', at + 3 + std::strlen(labels[n])), line.size() + 1), line + "\n");
  }
  EXPECT_GT(values, 8);
  int ticked = 0, entries = 0;
  for (int k = 0; k < 16; ++k) {
    unsigned word = static_cast<unsigned char>(slot[456 + 2 * k]) << 8 |
                    static_cast<unsigned char>(slot[457 + 2 * k]);
    for (int v = 0; v < 16; ++v)
      if (word >> v & 1) {
        EXPECT_NE(o.find(text(keys, 32 * (16 * k + v + 16), 23)), std::string::npos) << "key " << k << " value " << v;
        ++ticked;
      }
  }
  for (int e = 0; e < 16 && slot[512 + 64 * e + 4] != 0; ++e, ++entries)
    EXPECT_NE(o.find(text(slot, 512 + 64 * e + 4, 59)), std::string::npos) << "diary entry " << e;
  EXPECT_GT(ticked, 0);
  EXPECT_GT(entries, 0);
  EXPECT_NE(o.find("\n  " + text(keys, 8704, 25)), std::string::npos) << "the first data label";
  EXPECT_NE(o.find("Notes file: notes/N000042.txt\n  Prefers calls after 2pm.\n"), std::string::npos) << o;
  EXPECT_EQ(o.find("New Diary file for"), std::string::npos);
  EXPECT_NE(o.find("Dossier: dossiers/D000042.odt\n"), std::string::npos);
  EXPECT_NE(o.find("Target lists that hold it: geo/geolst1.dat\n"), std::string::npos);
  EXPECT_EQ(o.find("deleted"), std::string::npos);

  ToolRun json = runTool(exportMain, {"--record=42", "--format", "json", "demo"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"record\":42,\"uid\":\"urn:uuid:", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"deleted\":false,\"lines\":{\"Company Name\":\"" + text(slot, 0, 30) + "\""),
            std::string::npos);
  EXPECT_NE(json.out.find("\"notes\":{\"file\":\"notes/N000042.txt\",\"text\":\"Prefers calls after 2pm.\"}"),
            std::string::npos);
  EXPECT_NE(json.out.find("\"targetLists\":[\"geo/geolst1.dat\"]}\n"), std::string::npos);
  // The same UID as the record's card.
  std::string uid = json.out.substr(json.out.find("urn:uuid:"), 45);
  EXPECT_NE(runTool(exportMain, {"--format", "vcf", "demo"}).out.find("UID:" + uid), std::string::npos);

  ToolRun gone = runTool(exportMain, {"--record", "37", "demo"});  // deleted in the demo
  ASSERT_EQ(gone.status, 0) << gone.err;
  EXPECT_NE(gone.out.find("\nThe record is deleted: its slot still holds it"), std::string::npos) << gone.out;
  writeFile("out.txt", "kept");
  for (std::vector<std::string> args : {std::vector<std::string>{"--record", "201", "demo", "out.txt"},
                                        {"--record", "0", "demo", "out.txt"},
                                        {"--record", "5", "--format", "vcf", "demo", "out.txt"},
                                        {"--format", "json", "demo", "out.txt"}}) {
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(runTool(exportMain, args).status, 2);
    EXPECT_EQ(readFile("out.txt"), "kept");
  }
}
