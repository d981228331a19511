// quorbanel-import and quorbanel-export on stores written by the fixture writers.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "store/charset.h"  // stored lines as UTF-8, to compare with a fixture
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace {
// Pads the given name lines with empty ones up to the fourteen a record has, so a test names just
// the leading lines it cares about. The record comes out live, since the second field is the
// deleted flag.
FixtureRecord lines(std::vector<std::string> l) {
  l.resize(14);
  return FixtureRecord{l, false};
}

// The name lines of slot r as the record file holds them.
std::vector<std::string> slotLines(int r) {
  // Slot 0 holds the record count, so record r starts at byte 2048 * r and slot numbers begin at
  // 1.
  std::string s = bytesAt(kRecordPath, 2048L * r, 2048);
  std::vector<std::string> l;
  for (int n = 0; n < 14; ++n) l.push_back(s.substr(32 * n + 1, static_cast<unsigned char>(s[32 * n]) & 0x7F));
  return l;
}

// The labels of the fourteen name lines, as the ADDRESS form shows them.
const char* const kLabels[14] = {"Company Name", "SEARCH CODE",  "Premises Name", "Street",       "Town",
                                 "County",       "POSTAL CODE",  "PHONE NUMBER",  "Mobile Phone", "Email Addr.",
                                 "Web Site",     "Contact Name", "Job Title",     "Cross Ref."};

std::string indexWithRoom(const std::vector<FixtureRecord>& recs, int i) {
  int live = 0;
  for (const FixtureRecord& r : recs) live += !r.deleted;
  return indexBytes(recs, i, static_cast<int>(fileSize(kIndexPaths[i]) / 32 - 1 - live));
}
// The rows of a CSV text as the export writes it (every field quoted, "" inside quotes,
// CRLF after each row, a byte-order mark first).
std::vector<std::vector<std::string>> csvRows(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
    else if (c == '"') quoted = !quoted;
    else if (!quoted && c == ',') rows.back().emplace_back();
    else if (!quoted && c == '\r') continue;
    else if (!quoted && c == '\n') rows.emplace_back(1);
    else rows.back().back() += c;
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) {
    line += (line.empty() ? "\"" : ",\"");
    for (char c : f) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + "\r\n";
}
}  // namespace

// Into an empty store: record 1 is the sender, made as the placeholder to fill in, and the
// rows begin at record 2.
TEST(ToolsImport, CsvRowsBecomeRecordsWithSortedIndexes) {
  Workdir w;
  writeEmptyStore();
  writeFile("in.csv",
            "\xEF\xBB\xBF"
            "Company,Contact Name,Postcode,Phone,Town\r\n"
            "Zeta Ltd,Ann Zed,zz1 1zz,01234 567890,Z\xC3\xBCrich\r\n"
            "\"Alpha, Beta\",\"Bo \"\"B\"\" Alpha\",AA1 1AA,+44 (0)20 7946 0000,\"Bath\"\r\n"
            "bad,\"row\r\n");
  ToolRun r = runTool(importMain, {"in.csv", "."});
  EXPECT_EQ(r.status, 1);  // one row skipped
  EXPECT_NE(r.err.find("in.csv:4: unbalanced quotes"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("imported 2 records (0 into deleted slots), 1 rows skipped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("record 1 is the sender, your own business"), std::string::npos) << r.out;
  std::vector<FixtureRecord> want = {
      senderPlaceholder(),
      lines({"Zeta Ltd", "ZETA LTD", "", "", "Z\xFCrich", "", "ZZ1 1ZZ", "01234 567890", "", "", "", "Ann Zed"}),
      lines({"Alpha, Beta", "ALPHA BETA", "", "", "Bath", "", "AA1 1AA", "+44 20 7946 0000", "", "", "",
             "Bo \"B\" Alpha"}),
  };
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(3));
  EXPECT_EQ(fileSize(kRecordPath), 2048 + 32769);  // one growth block, as record creation grows it
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bytesAt(kRecordPath, 2048L * (k + 1), 2048), slotBytes(want[k]));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fileSize(kIndexPaths[i]), 32 + 512);
    EXPECT_EQ(readFile(kIndexPaths[i]), indexWithRoom(want, i)) << kIndexPaths[i];
  }
  EXPECT_EQ(readFile(kDeletedPath), be32(0));
}

// Slots of deleted records are filled before the record file grows, and the list of them is
// consumed from its end.
TEST(ToolsImport, DeletedSlotsAreReusedLastListedFirst) {
  Workdir w;
  std::vector<FixtureRecord> recs;
  for (int i = 1; i <= 6; ++i)
    recs.push_back(rec('R' + std::to_string(i), 'P' + std::to_string(i), '0' + std::to_string(i)));
  recs[1].deleted = recs[4].deleted = true;  // slots 2 and 5
  writeStore(recs);
  // The first number is the count of entries, then come the slots. Read from the end, 99 is passed
  // over because the store has 6 records, then 2 and 5 are taken, and the third row has to go to a
  // new slot 7.
  writeFile(kDeletedPath, be32(3) + be32(5) + be32(2) + be32(99));  // 99: not a record, never used as a slot
  writeFile("in.csv", "Company Name\nFirst\nSecond\nThird\n");
  ToolRun r = runTool(importMain, {"in.csv", "."});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("imported 3 records (2 into deleted slots)"), std::string::npos) << r.out;
  EXPECT_EQ(slotLines(2)[0], "First");  // the last listed slot first, as NEW takes them
  EXPECT_EQ(slotLines(5)[0], "Second");
  EXPECT_EQ(slotLines(7)[0], "Third");
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(7));
  // Brings the model in line with the store: both reused records are replaced and, as lines()
  // makes live ones, count in the indexes again. The indexes should then hold seven entries.
  recs[1] = lines({"First", "FIRST"});
  recs[4] = lines({"Second", "SECOND"});
  recs.push_back(lines({"Third", "THIRD"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(kIndexPaths[i]), indexWithRoom(recs, i)) << kIndexPaths[i];
  // The count alone is compared, so the test says nothing about the bytes that may follow it.
  EXPECT_EQ(bytesAt(kDeletedPath, 0, 4), be32(0));
}

// Runs one import after another that must not write, on the same store, and compares it with a
// single snapshot at the end. A change made by an earlier block therefore shows up there, though
// not which block made it.
TEST(ToolsImport, RefusalsChangeNothing) {
  Workdir w;
  writeStore({rec("A", "A1", "1"), rec("B", "B1", "2")});
  writeFile("in.csv", "Company\nNew One\n");
  std::string before = storeSnapshot();
  {
    SCOPED_TRACE("the program holds the lock");
    // An flock lock belongs to the open file, not to the process, so this descriptor blocks the
    // import's own open of the same file even if both run in one process.
    int fd = open(kRecordPath, O_RDWR);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    ToolRun r = runTool(importMain, {"in.csv", "."});
    // Closing the descriptor gives up the lock. Without it the later blocks would be refused for
    // the lock and not for the reason they test.
    close(fd);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
  }
  {
    SCOPED_TRACE("unreadable file");
    ToolRun r = runTool(importMain, {"missing.csv", "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read missing.csv"), std::string::npos) << r.err;
  }
  {
    SCOPED_TRACE("a directory, a FIFO: one line, never read");
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here, so an
    // import that just opened its input would hang the test.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    for (const char* input : {".", "fifo"}) {
      ToolRun r = runTool(importMain, {input, "."});
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(std::string("quorbanel-import: ") + input + " is "), std::string::npos) << r.err;
      // Counting line ends shows that the refusal is a single line, with no second error from a
      // failed read after it.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  {
    SCOPED_TRACE("CSV options on a vCard, a separator that is none");
    writeFile("in.vcf", "BEGIN:VCARD\nFN:Ann\nEND:VCARD\n");
    // Options that apply to columns are refused for a vCard instead of being ignored, so the user
    // learns that the mapping had no effect.
    ToolRun r = runTool(importMain, {"--map", "Town=City", "in.vcf", "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--map names the columns of a CSV file, and in.vcf is a vCard file"), std::string::npos)
        << r.err;
    // The same rule for the other CSV option, here in its "--name=value" spelling.
    EXPECT_EQ(runTool(importMain, {"--delimiter=;", "in.vcf", "."}).status, 2);
    r = runTool(importMain, {"--delimiter", "::", "in.csv", "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--delimiter takes one character"), std::string::npos) << r.err;
  }
  {
    SCOPED_TRACE("dry run");
    writeFile("long.csv", "Company,Phone\nA name much longer than thirty characters,(0113) 496-0000\n");
    // A dry run succeeds even though values would be altered; it lists each change with its line.
    // The name is cut to its first 30 characters, which end exactly after "thirty".
    ToolRun r = runTool(importMain, {"--dry-run", "long.csv", "."});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("long.csv:2: Company Name cut: \"A name much longer than thirty characters\" -> "
                         "\"A name much longer than thirty\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("long.csv:2: PHONE NUMBER characters dropped"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("would import 1 records"), std::string::npos);
  }
  {
    SCOPED_TRACE("no column matches");
    writeFile("odd.csv", "foo,bar\n1,2\n");
    // With no known column there is nothing to import, and the error has to point to the option
    // that can name the columns by hand.
    ToolRun r = runTool(importMain, {"odd.csv", "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--map"), std::string::npos);
  }
  // Covers every block above, the dry run included.
  EXPECT_EQ(storeSnapshot(), before);
}

// An import that cannot be written whole reports nothing as imported and puts the record
// file back: the deleted slot it reused holds its old record again and what the file
// grew by is cut off, so no record is left without entries, listed for reuse.
TEST(ToolsImport, AFailedWriteImportsNothingAndPutsTheRecordFileBack) {
  struct Case {
    const char* what;
    const char* csv;
    long limit;
    const char* failed;  // the file whose write is named on standard error
  };
  const Case cases[] = {
      // Slot 2 ends at 6144 and is written; the indexes' growth past 6400 bytes is not.
      {"the rebuild cannot grow the indexes", "Company Name\nFirst\n", 6300, "Cannot write db/contacts.name"},
      // Slot 2 is written, then the record file cannot grow for the other two.
      {"the record file cannot grow", "Company Name\nFirst\nSecond\nThird\n", 201L * 2048 + 100,
       "Cannot write db/contacts.nad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    std::vector<FixtureRecord> recs;
    for (int i = 1; i <= 200; ++i) recs.push_back(rec('R' + std::to_string(i)));
    recs[1].deleted = true;  // slot 2, which the import reuses (never record 1, the sender's)
    writeStore(recs);        // no spare room anywhere
    std::map<std::string, std::string> before;
    for (const char* f : {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath})
      before[f] = readFile(f);
    writeFile("in.csv", c.csv);
    auto [status, out, err] = runToolLimited(importMain, {"in.csv", "."}, c.limit);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find(c.failed), std::string::npos) << out;
    EXPECT_NE(out.find("quorbanel-import: writing the store failed; nothing imported: the store is as it was"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("imported 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("imported 3"), std::string::npos) << out;
    for (const auto& [file, bytes] : before) EXPECT_TRUE(readFile(file) == bytes) << file << " changed";
  }
}

// On a small file system that is full, the record file never grows into a sparse file
// whose new slots were never written; nothing is reported as imported.
TEST(ToolsImport, OnAFullFileSystemTheRecordFileKeepsItsSize) {
  // Buffered output would otherwise be copied into the child and printed a second time when the
  // child flushes.
  std::fflush(nullptr);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    // Sends the verdict and ends the child at once. It never returns, so the steps below need no
    // else branch after a failure, and _exit keeps the child from running the parent's exit
    // handlers or going on with the other tests.
    auto say = [&](const std::string& s) {
      ssize_t put = write(pipefd[1], s.data(), s.size());
      _exit(put == static_cast<ssize_t>(s.size()) ? 0 : 3);
    };
    // A mount of its own, in a mount namespace of its own: it ends with the child.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) say("skip");
    // mkdtemp writes the name it picks into this array, so it can't be a string literal.
    char dir[] = "/tmp/qbfull.XXXXXX";
    // Four megabytes hold the starting store with ease, while filling the rest takes little time.
    if (!mkdtemp(dir) || mount("tmpfs", dir, "tmpfs", 0, "size=4m") != 0) say("skip");
    if (chdir(dir) != 0) say("cannot enter the file system");
    // The directories are made by hand here because no Workdir is used in the child.
    for (const char* d : {"db", "notes", "geo", "key", "maps", "letters", "targets", "reports", "dossiers"})
      mkdir(d, 0777);
    std::vector<FixtureRecord> recs;
    for (int i = 1; i <= 200; ++i) recs.push_back(rec('R' + std::to_string(i)));
    writeStore(recs);
    std::string csv = "Company Name\n";
    // Three hundred new records need 600 KiB more in the record file, which the full file system
    // can't give.
    for (int i = 1; i <= 300; ++i) csv += "New " + std::to_string(i) + "\n";
    writeFile("in.csv", csv);
    // Taken before the disk is filled, as the size the record file must still have afterwards.
    long size = fileSize(kRecordPath);
    {  // the disk filled to its last block
      std::ofstream fill("fill");
      std::string block(4096, 'x');
      // Writes until the stream fails, which is the sign that the disk is full. The inner scope
      // then closes the file before the import starts.
      while (fill.write(block.data(), block.size())) {
      }
    }
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);  // may fail on the full disk
    if (out >= 0) dup2(out, 1), dup2(out, 2);
    std::vector<std::string> args = {"quorbanel-import", "in.csv", "."};
    // main-style functions take pointers to writable characters. These point into args, which must
    // therefore stay alive and unchanged during the call.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int status = importMain(static_cast<int>(argv.size()), argv.data());
    // The report may still sit in the stdio buffer; it has to reach the file before being read
    // back on the next line.
    std::fflush(nullptr);
    std::string said = out >= 0 ? readFile("out.txt") : "";
    struct stat st;
    stat(kRecordPath, &st);
    // Gathers each check that fails, so one run reports them all; an empty text means success.
    // gtest's own checks would be of no use here, as their results would stay in the child.
    std::string bad;
    if (status != 2) bad += "status " + std::to_string(status) + "\n";
    if (st.st_size != size)
      bad += "the record file grew from " + std::to_string(size) + " to " + std::to_string(st.st_size) + "\n";
    if (said.find("imported 300") != std::string::npos) bad += "reported as imported\n";
    // On failure the tool's own output is added, so that the parent's message shows what the
    // import said.
    say(bad.empty() ? "ok" : bad + said);
  }
  // The parent has to close its copy of the write end, or read() would never see the end of the
  // data once the child is gone.
  close(pipefd[1]);
  std::string result;
  char b[4096];
  // Reads until the child has closed its end. This comes before waitpid, so a child with a long
  // report can't get stuck on a full pipe while the parent waits for it.
  for (ssize_t n; (n = read(pipefd[0], b, sizeof b)) > 0;) result.append(b, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // Collects the child. Its exit status isn't judged: a child that dies early leaves an empty or
  // partial text, which differs from "ok".
  waitpid(pid, &status, 0);
  if (result == "skip") GTEST_SKIP() << "mounting a small file system needs root in a mount namespace";
  EXPECT_EQ(result, "ok");
}

namespace {
// UTF-8 text (of the Basic Multilingual Plane) as UTF-16 of either byte order.
std::string utf16(const std::string& utf8, bool big, bool mark) {
  std::string out = mark ? (big ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    unsigned cp = c;
    // The lead byte gives the number of bytes that follow. For C3 BC it is one: C3 leaves 3, and 3
    // << 6 | 3C makes FC, written as 00 FC big-endian or FC 00 little-endian.
    int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : 2;
    if (more) cp = c & (more == 1 ? 0x1F : 0x0F);
    for (int k = 1; k <= more; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += more + 1;
    char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out += big ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Whether a report holds a control character other than its line ends.
bool holdsControls(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; });
}
}  // namespace

// Files that other programs write in ways the CSV and vCard readers did not expect are
// read as their text says, or refused with one line and status 2; a Notes cell of 150
// lines never becomes 149 records.
TEST(ToolsImport, HostileFilesAreReadOrRefusedNeverTakenForJunk) {
  const std::string csv = "Company Name,Town\r\nAcme,Z\xC3\xBCrich\r\nBeta,York\r\n";
  const std::string vcf = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Zed\r\nORG:Acme\r\nEND:VCARD\r\n";
  std::string notes = "Company Name,Notes\nAcme,\"";
  for (int i = 1; i <= 150; ++i) notes += "note line " + std::to_string(i) + (i < 150 ? "\n" : "\"\n");
  notes += "Beta,short\nGamma,\n";
  auto crOnly = [](std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
      if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i] == '\n' ? '\r' : s[i];
    return out;
  };
  struct Case {
    const char* what;
    std::string name, bytes;
    int status;
    std::vector<std::string> companies;  // line 0 of the records imported, in slot order
    const char* message;                 // on standard error, or null
  };
  const Case cases[] = {
      {"UTF-16, little-endian, marked", "in.csv", utf16(csv, false, true), 0, {"Acme", "Beta"}, nullptr},
      {"UTF-16, big-endian, marked", "in.csv", utf16(csv, true, true), 0, {"Acme", "Beta"}, nullptr},
      {"UTF-16, little-endian, no mark", "in.csv", utf16(csv, false, false), 0, {"Acme", "Beta"}, nullptr},
      {"UTF-16, big-endian, no mark", "in.csv", utf16(csv, true, false), 0, {"Acme", "Beta"}, nullptr},
      {"a UTF-16 vCard", "in.vcf", utf16(vcf, false, true), 0, {"Acme"}, nullptr},
      {"CSV with CR line ends", "in.csv", crOnly(csv), 0, {"Acme", "Beta"}, nullptr},
      {"vCard with CR line ends", "in.vcf", crOnly(vcf), 0, {"Acme"}, nullptr},
      {"UTF-16 cut inside a character",
       "in.csv",
       utf16(csv, false, true) + "A",
       2,
       {},
       "in.csv reads as UTF-16 (little-endian) but is not valid UTF-16 (little-endian); nothing imported"},
      {"a lone surrogate",
       "in.csv",
       utf16(csv, true, true) + std::string("\xD8\x00\x00\x41", 4),
       2,
       {},
       "in.csv reads as UTF-16 (big-endian) but is not valid UTF-16 (big-endian); nothing imported"},
      {"zero bytes, no UTF-16",
       "in.csv",
       std::string("Company Name\nAc\0me\n", 18),
       2,
       {},
       "in.csv holds a zero byte (at byte 15), as no CSV or vCard text does"},
      {"a Notes cell of 150 lines",
       "in.csv",
       notes,
       1,
       {"Beta", "Gamma"},
       "in.csv:2: a quoted field runs over lines 2 to 151, more than the 100 a row may take; skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeEmptyStore();
    writeFile(c.name, c.bytes);
    std::string before = storeSnapshot();
    ToolRun r = runTool(importMain, {c.name, "."});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (c.companies.empty()) {
      EXPECT_EQ(storeSnapshot(), before);
      continue;
    }
    EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(static_cast<uint32_t>(c.companies.size() + 1)));  // and the sender
    for (size_t k = 0; k < c.companies.size(); ++k) EXPECT_EQ(slotLines(static_cast<int>(k) + 2)[0], c.companies[k]);
    if (c.companies[0] == "Acme" && c.name == "in.csv") {
      EXPECT_EQ(slotLines(2)[4], "Z\xFCrich");
    }
  }
}

// Escape sequences in a file's values, its column names and its own name (a window
// title, a clipboard write, a cursor move) reach the terminal written out.
TEST(ToolsImport, ReportLinesWriteControlCharactersOut) {
  Workdir w;
  writeEmptyStore();
  // The last string is one control character, U+009B, in its two-byte UTF-8 form. Its literal is
  // split because the "2" after it would be read as another hex digit of the escape.
  const std::string title = "\x1b]0;owned\x07", clip = "\x1b]52;c;ZWNobyBoaQ==\x07",
                    c1 = "\xC2\x9B"
                         "2J";
  std::string name = "in" + title + ".csv";
  writeFile(name,
            "Company Name,Postcode,Odd" + clip + "\n" + title + "Acme" + c1 + ",AB1 1AB" + title + ",x\n\"open\n");
  // The dry run has to come first, while the store is still empty; the real import then starts
  // from the same state.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--dry-run", name, "."}, {name, "."}}) {
    SCOPED_TRACE(args[0]);
    ToolRun r = runTool(importMain, args);
    EXPECT_FALSE(holdsControls(r.out)) << r.out;
    EXPECT_FALSE(holdsControls(r.err)) << r.err;
    // holdsControls() looks at single bytes below 20 hex and at 7F, so this two-byte control
    // character needs its own search.
    EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_NE(r.err.find("in\\x1b]0;owned\\x07.csv:3: unbalanced quotes; skipped"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("columns not used: \"Odd\\x1b]52;c;ZWNobyBoaQ==\\x07\""), std::string::npos) << r.out;
  }
  // Just the dry run's report is searched for the value itself, given as before and after. The two
  // bytes of U+009B appear as one "\x9b", so characters are written out and not bytes.
  ToolRun dry = runTool(importMain, {"--dry-run", name, "."});
  EXPECT_NE(dry.out.find("\"\\x1b]0;owned\\x07Acme\\x9b2J\" -> "), std::string::npos) << dry.out;
}

// The limit is checked against all rows of the file before the first is written. One of the two
// would still fit, yet neither is imported.
TEST(ToolsImport, StoreAtTheCapIsRefusedBeforeWriting) {
  Workdir w;
  writeEmptyStore();
  constexpr int kNearCap = 1048574;  // one record short of the limit
  // Setting the count and stretching the file is enough to pass for a nearly full store; the
  // indexes stay empty. Two more records would make 1048576, one above the limit.
  writeAt(kRecordPath, 0, be32(kNearCap));
  ASSERT_EQ(truncate(kRecordPath, 2048L * (kNearCap + 1)), 0);  // sparse: the slots read as zeros
  writeFile("two.csv", "Company\nOne\nTwo\n");
  ToolRun r = runTool(importMain, {"two.csv", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("would pass the limit of 1048575"), std::string::npos) << r.err;
  char head[4];
  int fd = open(kRecordPath, O_RDONLY);
  ASSERT_EQ(pread(fd, head, 4, 0), 4);
  close(fd);
  EXPECT_EQ(std::string(head, 4), be32(kNearCap));  // read in place: the file is 2 GiB
  EXPECT_EQ(fileSize(kRecordPath), 2048L * (kNearCap + 1));
  // An empty index is its 32-byte header alone, with a count of 0. It would differ had the refusal
  // come after a rebuild of the indexes.
  EXPECT_EQ(readFile(kNameIndexPath), be32(0) + std::string(28, '\0'));
}

TEST(ToolsImport, ExportThenImportGivesBackTheNameLines) {
  std::vector<FixtureRecord> recs = {
      lines({"Caf\xE9 \"Noir\", Ltd", "CAFE NOIR", "Unit 1; Dock", "1 Quay St", "Hull", "East Riding", "HU1 1AA",
             "01482 000000", "07700 900001", "info@noir.example", "www.noir.example", "M. Andr\xE9 #F", "Chef\\Owner",
             "CAFE ROUGE"}),
      lines({"Organisation Only", "ORG", "", "", "", "", "", "", "", "", "", "", "", ""}),
      lines({"", "", "", "", "", "", "", "", "", "", "", "Solo Person", "", ""}),
      lines({" Padded Ltd ", "PADDED", "", "", "", "", "", "", "", "", "", "", "Chef  ", ""}),  // blanks kept
      // Values a spreadsheet would run as formulas: written with an apostrophe, read back without.
      lines({"=HYPERLINK(\"http://x\",\"y\")", "-CODE", "@home", "'=its own", "'plain", "+Town", "-",
             "+44 1482 000000", "-07700 900001", "@x.example", "=1+1", "Mr '@ Smith", "'@Chef", "+REF"}),
  };
  for (const char* format : {"csv", "vcf"}) {
    SCOPED_TRACE(format);
    Workdir w;
    writeStore(recs);
    std::string out = std::string("out.") + format;
    ASSERT_EQ(runTool(exportMain, {"--format", format, ".", out}).status, 0);
    writeEmptyStore();
    ToolRun r = runTool(importMain, {out, "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("values changed: 0"), std::string::npos) << r.out;
    // A vCard carries the contact name with its marks in a property of our own. Record 1
    // of the store they came from is record 1, the sender, here too.
    EXPECT_NE(r.out.find(": record 1 of the store it was exported from, the sender: record 1 here too"),
              std::string::npos)
        << r.out;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(slotLines(k + 1), recs[k].lines) << "record " << k + 1;
    if (std::string(format) == "csv") {
      EXPECT_NE(readFile(out).find(
                    "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",\"'-CODE\",\"'@home\",\"''=its own\",\"'plain\""),
                std::string::npos);
    }
  }
}

// A selector code typed into a new record's zero bytes by an older program kept them
// between its characters: the export writes them as blanks, so that no format holds a
// zero byte, and the csv imports back; a code the program writes (blanks after it)
// comes back to the same bytes. Lines a record still has from NEW are written empty.
TEST(ToolsImport, ZeroBytesInASelectorCodeAndNewsPlaceholdersExportAndImportBack) {
  Workdir w;
  std::vector<std::string> fresh(14, "NEW");
  fresh[0] = "Fresh Ltd";
  fresh[7] = "000";
  writeStore({lines({"Spring Ltd", "SPRING"}), lines({"Plain Ltd", "PLAIN"}), lines(fresh)});
  writeAt(kRecordPath, 2048 + 492, std::string("SPRING27\0SPRING27\0\0\0", 20));
  writeAt(kRecordPath, 2 * 2048 + 492, "SPRING              ");
  // The UIDs and REVs aside: their digits may hold "000" (a UID from the store's identity,
  // a REV at a time such as 10:50:00).
  auto withoutUids = [](std::string s) {
    for (size_t at; (at = s.find("urn:uuid:")) != std::string::npos;) s.erase(at, 9 + 36);
    for (size_t at; (at = s.find("REV:")) != std::string::npos;) s.erase(at, s.find('\n', at) - at);
    return s;
  };
  for (const char* format : {"csv", "addressbook", "labels", "phone", "vcf"}) {
    SCOPED_TRACE(format);
    ToolRun r = runTool(exportMain, {"--format", format, "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
    std::string values = withoutUids(r.out);
    EXPECT_EQ(values.find("NEW"), std::string::npos);
    EXPECT_EQ(values.find("000"), std::string::npos);
  }
  ASSERT_EQ(runTool(exportMain, {".", "x.csv"}).status, 0);
  std::string exported = readFile("x.csv");
  EXPECT_NE(exported.find("\"SPRING27 SPRING27\""), std::string::npos);
  writeEmptyStore();
  ToolRun r = runTool(importMain, {"x.csv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bytesAt(kRecordPath, 2048 + 492, 20), "SPRING27 SPRING27   ");
  EXPECT_EQ(bytesAt(kRecordPath, 2 * 2048 + 492, 20), "SPRING              ");
  EXPECT_EQ(slotLines(3)[2], "");  // the record made with NEW: its placeholders are gone
  EXPECT_EQ(slotLines(3)[7], "");
  ASSERT_EQ(runTool(exportMain, {".", "y.csv"}).status, 0);
  EXPECT_EQ(withoutUids(readFile("y.csv")), withoutUids(exported));
}

TEST(ToolsExport, AddressBookAndLabelRows) {
  Workdir w;
  FixtureRecord deleted = lines({"Gone"});
  deleted.deleted = true;
  writeStore({lines({"Acme Ltd", "ACME", "Unit 5", "Mill Lane", "Leeds", "West Yorkshire", "LS1 1AA", "0113 496 0000",
                     "07700 900000", "j@acme.example", "acme.example", "Mr J Smith #F", "Buyer", ""}),
              deleted});
  ToolRun book = runTool(exportMain, {"--format", "addressbook", "."});
  ASSERT_EQ(book.status, 0) << book.err;
  EXPECT_EQ(
      book.out,
      "\xEF\xBB\xBF\"First Name\",\"Last Name\",\"Display Name\",\"Nickname\",\"Primary Email\",\"Secondary Email\","
      "\"Screen Name\",\"Work Phone\",\"Home Phone\",\"Fax Number\",\"Pager Number\",\"Mobile Number\","
      "\"Home Address\",\"Home Address 2\",\"Home City\",\"Home State\",\"Home ZipCode\",\"Home Country\","
      "\"Work Address\",\"Work Address 2\",\"Work City\",\"Work State\",\"Work ZipCode\",\"Work Country\","
      "\"Job Title\",\"Department\",\"Organization\",\"Web Page 1\",\"Web Page 2\",\"Birth Year\","
      "\"Birth Month\",\"Birth Day\",\"Custom 1\",\"Custom 2\",\"Custom 3\",\"Custom 4\",\"Notes\"\r\n"
      "\"J\",\"Smith\",\"Mr J Smith\",\"\",\"j@acme.example\",\"\",\"\",\"0113 496 0000\",\"\",\"\",\"\","
      "\"07700 900000\",\"\",\"\",\"\",\"\",\"\",\"\",\"Unit 5\",\"Mill Lane\",\"Leeds\",\"West Yorkshire\","
      "\"LS1 1AA\",\"\",\"Buyer\",\"\",\"Acme Ltd\",\"acme.example\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
      "\"\"\r\n");
  ToolRun labels = runTool(exportMain, {"--format=labels", "--no-bom", "."});
  EXPECT_EQ(
      labels.out,
      "\"Name\",\"Job Title\",\"Company\",\"Premises\",\"Street\",\"Town\",\"County\",\"Postal Code\",\"Phone\","
      "\"Notes\"\r\n"
      "\"Mr J Smith\",\"Buyer\",\"Acme Ltd\",\"Unit 5\",\"Mill Lane\",\"Leeds\",\"West Yorkshire\","
      "\"LS1 1AA\",\"0113 496 0000\",\"\"\r\n");
  ToolRun phone = runTool(exportMain, {"--format", "phone", "."});
  EXPECT_EQ(phone.out,
            "\xEF\xBB\xBF\"Company\",\"Contact\",\"Phone\"\r\n"
            "\"Acme Ltd\",\"Mr J Smith\",\"0113 496 0000\"\r\n");
  EXPECT_EQ(runTool(exportMain, {"--format", "xml", "."}).status, 2);
}

// Builds the key file and a record's profile area byte by byte, then checks how the CSV export,
// which is the default format, writes them.
TEST(ToolsExport, CsvCarriesProfileDiaryAndData) {
  Workdir w;
  writeStore({lines({"Acme"})});
  // The key file is laid out in 32-byte slots: sixteen key names, then sixteen values for each
  // key, then from 8704 sixteen data labels. Value v of key k is slot 16 * k + 16 + v, so value 2
  // of key 0 is slot 18.
  std::string keys(9216, '\0');
  // Each replace takes as many bytes as lenText gives, the text and its length byte, so what
  // follows does not shift: "Sector" takes 7.
  keys.replace(0, 7, lenText("Sector"));
  keys.replace(32 * 16 + 0, 5, lenText("Food"));  // key 0 value 0
  keys.replace(32 * 18, 6, lenText("Metal"));     // key 0 value 2
  keys.replace(8704 + 32, 6, lenText("Staff"));   // data label 1
  writeFile("db/contacts.keys", keys);
  long s = 2048;
  // A date is a two-byte year, a month byte and a day byte. The second is no real day, to show
  // that the export writes what is stored without correcting it.
  writeAt(kRecordPath, s + 448, be16(2021) + "\x01\x0C" + be16(2020) + "\x02\x1F");  // 12 JAN 2021, 31 FEB 2020
  // One bit for each value of a key: 0x0005 has bits 0 and 2 set.
  writeAt(kRecordPath, s + 456, be16(0x0005));                                       // values 0 and 2 of key 0
  // The number is stored in binary and exported with five digits, so 1110 becomes 01110. The code
  // after it fills twenty bytes with blanks, which the export drops.
  writeAt(kRecordPath, s + 488, be32(1110) + "AB-1" + std::string(16, ' '));
  // Diary entries take 64 bytes each from offset 512: the date in four bytes, a length byte and
  // the text.
  writeAt(kRecordPath, s + 512, be16(2022) + "\x03\x04" + lenText("Rang them"));
  writeAt(kRecordPath, s + 576, be16(2022) + "\x03\x05" + lenText("Sent \"list\""));
  // Data values take 16 bytes each from offset 1536, so this is value 1, which goes with the label
  // "Staff".
  writeAt(kRecordPath, s + 1536 + 16, lenText("42"));
  ToolRun r = runTool(exportMain, {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string header = r.out.substr(0, r.out.find("\r\n"));
  // Key 1 has no name and so gets a heading with its number counted from one: "Key 2".
  EXPECT_NE(header.find("\"Cross Ref.\",\"Sector\",\"Key 2\""), std::string::npos) << header;
  EXPECT_NE(header.find("\"SIC\",\"Selector Code\",\"First Date\",\"Second Date\",\"Diary\",\"Data 1\",\"Staff\""),
            std::string::npos);
  // Skips the header and its line end. The row can't be cut at the next line feed, since the diary
  // cell contains one.
  std::string row = r.out.substr(header.size() + 2);
  // Several values of a key share one cell with "; " between them; the key without values keeps an
  // empty cell, so the columns stay in line.
  EXPECT_NE(row.find("\"Food; Metal\",\"\""), std::string::npos) << row;
  EXPECT_NE(row.find("\"01110\",\"AB-1\",\"2021-01-12\",\"2020-02-31\","
                     "\"2022-03-04 Rang them\n2022-03-05 Sent \"\"list\"\"\",\"\",\"42\""),
            std::string::npos)
      << row;
}

// A larger round trip with the demo store, in which each live record must come back as the same
// 2048 bytes and not just with equal name lines.
TEST(ToolsImport, DemoStoreExportImportsBackByteForByte) {
  Workdir w;
  auto init = [](const std::string& args) {
    return std::system((std::string(QB_INIT) + " " + args + " >/dev/null").c_str());
  };
  ASSERT_EQ(init("--demo demo"), 0);
  ASSERT_EQ(init("fresh"), 0);
  // The import looks up key values by name in the target store, so its key file has to be in place
  // first; otherwise the profile columns would find no match.
  writeFile("fresh/db/contacts.keys", readFile("demo/db/contacts.keys"));
  ASSERT_EQ(runTool(exportMain, {"demo", w.path("demo.csv")}).status, 0);
  ToolRun r = runTool(importMain, {w.path("demo.csv"), w.path("fresh")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("values changed: 0"), std::string::npos) << r.out;
  // Each exported column must be recognised, and the next check makes sure that no value had to go
  // to a notes file.
  EXPECT_EQ(r.out.find("not used"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("notes"), std::string::npos) << r.out;
  std::string demo = readFile(w.path("demo/db/contacts.nad")), fresh = readFile(w.path("fresh/db/contacts.nad"));
  int count = 0;
  // The record count is stored with its highest byte first, so each step shifts what has been read
  // and adds the next byte.
  for (int i = 0; i < 4; ++i) count = count << 8 | static_cast<unsigned char>(demo[i]);
  // Counts the live records seen. The new store has no gaps, so the k-th live demo record should
  // be record k there, whatever its old number.
  int k = 0;
  for (int rec = 1; rec <= count; ++rec) {
    if (demo[2048L * rec] & 0x80) continue;  // deleted: not exported
    ++k;
    // Slot k ends at 2048 * (k + 1). The test stops here if the file is shorter, as substr would
    // throw on an offset past its end.
    ASSERT_GE(fresh.size(), 2048u * (k + 1));
    EXPECT_EQ(fresh.substr(2048L * k, 2048), demo.substr(2048L * rec, 2048)) << "demo record " << rec;
  }
  // Keeps the loop from passing on a demo store that is empty or nearly so.
  EXPECT_GT(k, 150);
  EXPECT_EQ(bytesAt(w.path("fresh/db/contacts.nad"), 0, 4), be32(static_cast<uint32_t>(k)));
  EXPECT_TRUE(std::filesystem::is_empty(w.path("fresh/notes")));
}

// A header below an exporter's note lines is found, with --map too, within the first ten
// rows; a file whose first ten rows name nothing is refused as before.
TEST(ToolsImport, TheHeaderIsFoundBelowNoteLines) {
  Workdir w;
  writeEmptyStore();
  writeFile("in.csv",
            "Exported by a network\n\"A note, quoted\"\n\nFirst Name,Last Name,Position\nPriya,Shah,Buyer\n");
  ToolRun r = runTool(importMain, {"--map", "Contact Name=First Name,Cross Ref.=Position", "in.csv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("in.csv:1-3: above the header row (line 4), skipped\n"), std::string::npos) << r.out;
  EXPECT_EQ(slotLines(2)[11], "Priya");
  EXPECT_EQ(slotLines(2)[13], "BUYER");
  std::string notes;
  for (int i = 1; i <= 10; ++i) notes += "note " + std::to_string(i) + "\n";
  writeFile("late.csv", notes + "Company,Town\nAcme,Leeds\n");
  r = runTool(importMain, {"late.csv", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no column of the header matches a name line"), std::string::npos) << r.err;
  r = runTool(importMain, {"--map", "Town=City", "in.csv", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--map: the file has no column \"City\""), std::string::npos) << r.err;
}

// The demo store through its own vCards, 4.0 and 3.0: every name line comes back, the
// contact names with their marks ("(Siobhan)", "#F") too.
TEST(ToolsImport, DemoStoreVcardsImportBackToTheSameLines) {
  Workdir w;
  ASSERT_EQ(std::system((std::string(QB_INIT) + " --demo demo >/dev/null").c_str()), 0);
  std::string demo = readFile(w.path("demo/db/contacts.nad"));
  for (const char* version : {"4.0", "3.0"}) {
    SCOPED_TRACE(version);
    std::string fresh = w.path(std::string("fresh") + version);
    ASSERT_EQ(std::system((std::string(QB_INIT) + " " + fresh + " >/dev/null").c_str()), 0);
    ASSERT_EQ(runTool(exportMain, {"--vcard", version, w.path("demo"), w.path("demo.vcf")}).status, 0);
    ToolRun r = runTool(importMain, {w.path("demo.vcf"), fresh});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("values changed: 0"), std::string::npos) << r.out;
    std::string got = readFile(fresh + "/db/contacts.nad");
    int k = 0, marked = 0;
    for (int rec = 1; 2048L * (rec + 1) <= static_cast<long>(demo.size()); ++rec) {
      if (demo[2048L * rec] & 0x80 || demo[2048L * rec] == 0) continue;  // deleted, or past the count
      ++k;
      ASSERT_GE(got.size(), 2048u * (k + 1));
      EXPECT_EQ(got.substr(2048L * k, 448), demo.substr(2048L * rec, 448)) << "demo record " << rec;
      marked += demo.substr(2048L * rec + 32 * 11 + 1, static_cast<unsigned char>(demo[2048L * rec + 32 * 11]))
                    .find_first_of("#(") != std::string::npos;
    }
    EXPECT_EQ(marked, 165);
  }
}

// What an import keeps in the notes files leaves the store again in every export that
// has room for it, so that an import, an export and another import keep it.
TEST(ToolsImport, NotesGoOutWithTheExportAndComeBackIn) {
  for (const char* format : {"csv", "vcf", "addressbook"}) {
    SCOPED_TRACE(format);
    Workdir w;
    writeEmptyStore();
    writeFile("in.csv", "Company,Birthday,Remarks\nAcme,1984-04-17,\"Prefers e-mail;\nclosed Fridays\"\n");
    ASSERT_EQ(runTool(importMain, {"in.csv", "."}).status, 0);
    std::string out = std::string("out.") + format;
    ASSERT_EQ(runTool(exportMain, {"--format", format, ".", out}).status, 0);
    writeEmptyStore();
    std::filesystem::remove_all("notes");
    std::filesystem::create_directory("notes");
    ToolRun r = runTool(importMain, {out, "."});
    ASSERT_EQ(r.status, 0) << r.err;
    // Acme's record: 2, after the sender; 3 where the sender's placeholder came as a row
    // of its own, as an address book carries it.
    int acme = slotLines(2)[0] == "Acme" ? 2 : 3;
    EXPECT_EQ(slotLines(acme)[0], "Acme");
    std::string notes = readFile("notes/N00000" + std::to_string(acme) + ".txt");
    for (const char* kept : {"Birthday: 1984-04-17", "Remarks: Prefers e-mail;", "closed Fridays"})
      EXPECT_NE(notes.find(kept), std::string::npos) << kept << "\n" << notes;
  }
}

// Sample exports of mail clients, web-mail services, phones and spreadsheets, each with
// a NAME.expected beside it: "status N", "out: TEXT" and "err: TEXT" (found in the
// report), then "record N" and its non-empty lines as "Label: value" and its notes file
// as "notes: line" (none: no notes file). Imported into an empty store with no keys and
// the shipped map, where they begin at record 2.
TEST(ToolsImport, SampleExportsImportAsTheirExpectedFilesSay) {
  namespace fs = std::filesystem;
  int samples = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(QB_IMPORTS)) {
    if (e.path().extension() == ".expected") continue;
    SCOPED_TRACE(e.path().filename().string());
    ++samples;
    fs::path expected = e.path();
    expected.replace_extension(".expected");
    std::ifstream in(expected);
    ASSERT_TRUE(in) << expected;
    int status = -1;
    std::vector<std::string> out, err;
    std::vector<std::vector<std::string>> lines;  // per record, the fourteen lines
    std::vector<std::string> notes;               // per record, the notes file or ""
    for (std::string l; std::getline(in, l);) {
      auto after = [&](const char* head) { return l.substr(std::char_traits<char>::length(head)); };
      if (l.empty() || l[0] == '#') continue;
      if (l.rfind("status ", 0) == 0) status = std::stoi(after("status "));
      else if (l.rfind("out: ", 0) == 0) out.push_back(after("out: "));
      else if (l.rfind("err: ", 0) == 0) err.push_back(after("err: "));
      else if (l.rfind("record ", 0) == 0) lines.emplace_back(14), notes.emplace_back();
      else if (l.rfind("notes: ", 0) == 0) notes.back() += after("notes: ") + "\n";
      else {
        ASSERT_FALSE(lines.empty()) << l;
        size_t colon = l.find(": ");
        int n = 0;
        while (n < 14 && l.substr(0, colon) != kLabels[n]) ++n;
        ASSERT_LT(n, 14) << l;
        lines.back()[n] = l.substr(colon + 2);
      }
    }
    Workdir w;
    writeEmptyStore();
    writeFile("maps/uk.map", readFile(QB_MAP));
    ToolRun r = runTool(importMain, {e.path().string(), "."});
    EXPECT_EQ(r.status, status) << r.err;
    for (const std::string& o : out) EXPECT_NE(r.out.find(o), std::string::npos) << o << "\n" << r.out;
    for (const std::string& o : err) EXPECT_NE(r.err.find(o), std::string::npos) << o << "\n" << r.err;
    // Record N of a sample is record N + 1 of the store, after record 1, the sender, and
    // its notes file is that record's.
    EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(static_cast<uint32_t>(lines.size() + 1)));
    EXPECT_EQ(slotLines(1), senderPlaceholder().lines);
    for (size_t k = 0; k < lines.size(); ++k) {
      std::vector<std::string> got = slotLines(static_cast<int>(k + 2));
      for (std::string& g : got) g = latin1ToUtf8(g);
      EXPECT_EQ(got, lines[k]) << "record " << k + 1;
      char name[32];
      std::snprintf(name, sizeof name, "notes/N%06zu.txt", k + 2);
      if (notes[k].empty()) EXPECT_EQ(fileSize(name), -1) << name;
      else EXPECT_EQ(readFile(name), notes[k]) << name;
    }
  }
  EXPECT_GT(samples, 0);
}

TEST(ToolsImport, ProfileColumnsFollowTheKeysOfTheTargetStore) {
  Workdir w;
  writeEmptyStore();
  std::string keys(9216, '\0');
  auto slot = [&](long at, const std::string& t) { keys.replace(at, t.size() + 1, lenText(t)); };
  slot(0, "Sector");
  slot(32 * 16, "Retail");       // key 0 value 0
  slot(32 * 17, "Food; Drink");  // value 1: a name holding the separator
  slot(32 * 18, "Retail");       // value 2: the same name again
  slot(64, "Region");            // key 2, named like a county column
  slot(32 * (16 * 2 + 16), "North");
  slot(8704, "Staff");  // data label 0; key 1 and label 1 have no name
  writeFile("db/contacts.keys", keys);
  std::string diary;
  for (int e = 1; e <= 15; ++e) diary += "2022-03-" + std::string(e < 10 ? "0" : "") + std::to_string(e) + " Entry\n";
  diary += "no date on this one, and more than fifty-nine characters on the line\n2022-04-01 Seventeenth";
  writeFile(
      "in.csv",
      "Company Name,County,Region,Sector,Key 2,Colour,SIC,Selector Code,First Date,Second Date,Diary,Staff,Data 2\n"
      "Acme,Kent,North,\"Food; Drink; Retail; retail; Mining\",,Blue,1234X,priority,12 JAN 2021,someday,\"" +
          diary +
          "\",a data value over fifteen,\n"
          "Beta,,,Mining,,,62012,,2021-02-31,,,,7\n");
  ToolRun r = runTool(importMain, {"in.csv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("in.csv:2: the key \"Sector\" has no value \"Mining\": not set, kept in the notes\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("in.csv:19: the key"), std::string::npos) << r.out;  // reported once
  EXPECT_NE(r.out.find("columns not used: \"Colour\"\n"), std::string::npos) << r.out;

  std::string first = slotBytes(lines({"Acme", "ACME", "", "", "", "Kent"}));
  first.replace(448, 8, be32(2021u << 16 | 1 << 8 | 12) + be32(0));     // "someday" is no date
  first.replace(456, 6, be16(0x0007) + be16(0) + be16(0x0001));         // all three names, North
  first.replace(488, 24, be32(0) + "PRIORITY" + std::string(12, ' '));  // a SIC of letters is none
  for (int e = 0; e < 15; ++e)
    first.replace(512 + 64 * e, 10, be32(2022u << 16 | 3 << 8 | (e + 1)) + lenText("Entry"));
  first.replace(512 + 64 * 15, 64, be32(0) + lenText("no date on this one, and more than fifty-nine characters on"));
  first.replace(1536, 16, lenText("a data value ov"));
  EXPECT_EQ(bytesAt(kRecordPath, 2 * 2048, 2048), first);  // after record 1, the sender
  std::string second = slotBytes(lines({"Beta", "BETA"}));
  second.replace(448, 4, be32(2021u << 16 | 2 << 8 | 31));  // stored as given, as the PROFILE tab does
  second.replace(488, 24, be32(62012) + std::string(20, ' '));
  second.replace(1536 + 16, 2, lenText("7"));
  EXPECT_EQ(bytesAt(kRecordPath, 3 * 2048, 2048), second);
  EXPECT_EQ(readFile("notes/N000002.txt"),
            "New Diary file for: 000002\n"
            "Imported from in.csv, line 2:\n"
            "Sector: Mining\n"
            "SIC: 1234X\n"
            "Second Date: someday\n"
            "Diary: no date on this one, and more than fifty-nine characters on the line\n"
            "  2022-04-01 Seventeenth\n"
            "Staff: a data value over fifteen\n"
            "Colour: Blue\n");
  EXPECT_EQ(readFile("notes/N000003.txt"),
            "New Diary file for: 000003\nImported from in.csv, line 19:\nSector: Mining\n");
}

// One row reuses deleted slot 2 and the other becomes new record 4, so the notes are checked both
// for a file that has to be made and for one that already exists.
TEST(ToolsImport, WhatHasNoLineGoesToTheRecordsNotesFile) {
  Workdir w;
  std::vector<FixtureRecord> recs = {rec("A", "A1", "1"), rec("B", "B1", "2"), rec("C", "C1", "3")};
  recs[1].deleted = true;
  writeStore(recs);
  writeFile(kDeletedPath, be32(1) + be32(2));
  writeFile("notes/N000004.txt", "my own notes\n");  // left by a record deleted long ago
  writeFile("in.csv",
            "Company,E-mail,Web Site,Remarks\n"
            "Reused,a.very.long.name@a-long-domain.example,https://www.a-long-domain.example/page,first\n"
            "Fresh,ok@short.example,,second\n");
  std::string before = storeSnapshot();
  {
    SCOPED_TRACE("dry run: listed, nothing written");
    // The dry run has to work out the same slots as the real import, because the notes files it
    // names carry the record numbers.
    ToolRun r = runTool(importMain, {"--dry-run", "in.csv", "."});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("in.csv:2: to notes/N000002.txt: Remarks: first\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("in.csv:3: to notes/N000004.txt: Remarks: second\n"), std::string::npos) << r.out;
    // Three values of the first row, the address, the web site and the remark, and one remark of
    // the second.
    EXPECT_NE(r.out.find("values with no line that would go to notes files: 4 (in 2 files)"), std::string::npos);
    EXPECT_EQ(fileSize("notes/N000002.txt"), -1);
    EXPECT_EQ(storeSnapshot(), before);
  }
  {
    SCOPED_TRACE("no notes directory: refused");
    std::filesystem::rename("notes", "notes.away");
    ToolRun r = runTool(importMain, {"in.csv", "."});
    // Put back right after the run and before the checks, so the import further down finds the
    // directory again.
    std::filesystem::rename("notes.away", "notes");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("notes: No such file or directory; the values with no line would be lost; nothing imported"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(storeSnapshot(), before);
  }
  ToolRun r = runTool(importMain, {"in.csv", "."});
  EXPECT_EQ(r.status, 0) << r.err;
  // Once for the row, naming both lines; an address cut would be a wrong address.
  EXPECT_NE(r.out.find("in.csv:2: too long for its line, left empty and kept whole in notes/N000002.txt: "
                       "Email Addr., Web Site\n"),
            std::string::npos)
      << r.out;
  // The two long values are left out of the record entirely, not cut to fit.
  EXPECT_EQ(slotLines(2), lines({"Reused", "REUSED"}).lines);
  EXPECT_EQ(slotLines(4), lines({"Fresh", "FRESH", "", "", "", "", "", "", "", "ok@short.example"}).lines);
  EXPECT_EQ(readFile("notes/N000002.txt"),
            "New Diary file for: 000002\n"
            "Imported from in.csv, line 2:\n"
            "Email Addr.: a.very.long.name@a-long-domain.example\n"
            "Web Site: https://www.a-long-domain.example/page\n"
            "Remarks: first\n");
  // An existing file is added to and gets no second "New Diary file" heading; its old text stays
  // in front.
  EXPECT_EQ(readFile("notes/N000004.txt"), "my own notes\nImported from in.csv, line 3:\nRemarks: second\n");
}

// A symbolic link (to a file, or to none) or a folder planted at the name of a notes file
// the import would append to is refused before anything is written: a link is never
// followed, so the file it points at is neither written nor made.
TEST(ToolsImport, ALinkAtANotesFilesNameIsRefusedNeverFollowed) {
  struct Case {
    const char* what;
    // The lambdas below capture nothing and so convert to plain function pointers. A failed ASSERT
    // inside one leaves just the lambda, not the test.
    void (*plant)();
    const char* said;  // after "quorbanel-import: notes/N000002.txt "
  };
  // A link's target is taken from the directory that holds the link, so "../victim.txt" means the
  // file beside the notes directory.
  const Case cases[] = {
      {"a link to a file", [] { ASSERT_EQ(symlink("../victim.txt", "notes/N000002.txt"), 0); },
       "is a symbolic link, which is never followed"},
      {"a link to nothing", [] { ASSERT_EQ(symlink("../planted.txt", "notes/N000002.txt"), 0); },
       "is a symbolic link, which is never followed"},
      {"a folder", [] { ASSERT_EQ(mkdir("notes/N000002.txt", 0777), 0); }, "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    // With a single record in the store and no deleted slot, the imported row becomes record 2,
    // whose notes file has the planted name.
    writeStore({rec("A", "A1", "1")});
    writeFile("victim.txt", "someone's own file\n");
    writeFile("in.csv", "Company,Remarks\nFresh,hello\n");  // record 2, with a value for its notes
    c.plant();
    // Taken after planting, so that the comparison shows what the import did and not what the test
    // set up.
    std::string before = storeSnapshot();
    ToolRun r = runTool(importMain, {"in.csv", "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string("quorbanel-import: notes/N000002.txt ") + c.said +
                         ": the values with no line would be lost; nothing imported\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(storeSnapshot() == before) << "the store changed";
    // These two checks look at the ends of the links: the existing file keeps its text, and the
    // one that did not exist was not created through the link.
    EXPECT_EQ(readFile("victim.txt"), "someone's own file\n");
    EXPECT_EQ(fileSize("planted.txt"), -1);
  }
}

// A re-import with --update matches each row to its record by the first rule that holds
// (the UID, then the rules of quorbanel-dupes) and fills the record: an empty line takes
// the row's, a line that differs stays and goes to the notes; --skip-existing leaves the
// rows out; without either the rows are added and counted. Record 1, the sender, is
// never matched by the rules.
TEST(ToolsImport, ReimportsUpdateOrSkipTheRecordsTheRowsMatch) {
  struct Case {
    const char* row;   // Company,Town,Postcode,Phone,Email,Contact,Job Title
    int record;        // the record it matches, 0 none
    const char* rule;  // as reported
  };
  const Case cases[] = {
      {"Orchard Ltd,Bath,,0117 496 0003,,,", 2, "same phone number"},  // its company's words are all in the record's
      {"Someone Else,,,,OFFICE@evans.example,,Chef", 3, "same e-mail address"},
      {"Wharf Software,Plymouth,PL4 1GX,,,,", 4, "same postal code, similar company"},
      {"Nobody Ltd,,TR1 6SA,,,Ms A Patel,", 5, "same postal code, similar contact"},
      {"Sender Ltd,,,01632 960000,,,", 0, ""},  // record 1's phone: the sender is no match
      {"Brand New Ltd,Leeds,LS1 1AA,0113 496 0999,new@new.example,,", 0, ""},
  };
  auto store = [] {
    std::vector<std::string> sender(14), phone(14), mail(14), company(14), contact(14);
    sender[0] = "Sender Ltd", sender[7] = "01632 960000";
    phone[0] = "Orchard Catering Ltd", phone[4] = "Bristol", phone[7] = "0117 496 0003";
    mail[0] = "Evans Foods", mail[9] = "office@evans.example";
    company[0] = "Wharf Software & Co", company[6] = "PL4 1GX";
    contact[0] = "Eden Farm", contact[6] = "TR1 6SA", contact[11] = "Ms A Patel (Anna)";
    writeStore({lines(sender), lines(phone), lines(mail), lines(company), lines(contact)});
  };
  std::string csv = "Company,Town,Postcode,Phone,Email,Contact,Job Title\n";
  for (const Case& c : cases) csv += std::string(c.row) + "\n";
  Workdir w;
  writeFile("in.csv", csv);
  store();
  ToolRun r = runTool(importMain, {"--update", "in.csv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].row);
    std::string line = "in.csv:" + std::to_string(i + 2) + ": updates record " + std::to_string(cases[i].record) +
                       " (" + cases[i].rule + ")";
    EXPECT_EQ(r.out.find(line) != std::string::npos, cases[i].record != 0) << r.out;
  }
  EXPECT_NE(r.out.find("imported 2 records"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rows matched to records of the store: 4 (same phone number: 1; same e-mail address: 1; "
                       "same postal code, similar company: 1; same postal code, similar contact: 1); records "
                       "updated: 4; values that differ, kept in notes: 3"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("in.csv:2: record 2: Town \"Bath\" differs from its \"Bristol\": kept in its notes\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(7));
  EXPECT_EQ(slotLines(2)[4], "Bristol");  // kept
  EXPECT_EQ(slotLines(3)[12], "Chef");    // an empty line filled
  EXPECT_EQ(slotLines(4)[4], "Plymouth");
  EXPECT_EQ(slotLines(5)[11], "Ms A Patel (Anna)");  // "Ms A Patel" says nothing new
  EXPECT_EQ(slotLines(2)[0], "Orchard Catering Ltd");
  EXPECT_EQ(readFile("notes/N000002.txt"), "New Diary file for: 000002\nImported from in.csv, line 2:\nTown: Bath\n");
  EXPECT_FALSE(std::filesystem::exists("notes/N000004.txt"));  // nothing differed

  store();
  std::filesystem::remove_all("notes");
  std::filesystem::create_directory("notes");
  r = runTool(importMain, {"--skip-existing", "in.csv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("in.csv:3: like record 3 (same e-mail address): skipped\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rows like records of the store, skipped: 4"), std::string::npos) << r.out;
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(7));
  EXPECT_EQ(slotLines(3)[12], "");  // not touched

  store();
  r = runTool(importMain, {"in.csv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rows that look like records already in the store: 4 ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--update updates those records from them instead, --skip-existing leaves them out"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(11));

  EXPECT_EQ(runTool(importMain, {"--update", "--skip-existing", "in.csv", "."}).status, 2);
}

// The store's own csv export imported back with --update matches every row to its own
// record by its UID and changes nothing; a row with more in it fills its record: key
// values ticked, diary entries it lacks added, an empty data value filled, one that
// differs kept in the notes.
TEST(ToolsImport, TheStoresOwnExportUpdatesItsOwnRecords) {
  Workdir w;
  ASSERT_EQ(std::system((std::string(QB_INIT) + " --demo demo >/dev/null").c_str()), 0);
  const std::string notes = "New Diary file for: 000005\nCalled on Monday,\nwants a catalogue.\n";
  writeFile("demo/notes/N000005.txt", notes);  // the export's Notes column: not appended again
  ASSERT_EQ(runTool(exportMain, {"demo", w.path("demo.csv")}).status, 0);
  std::string before = readFile("demo/db/contacts.nad");
  ToolRun r = runTool(importMain, {"--update", w.path("demo.csv"), w.path("demo")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("imported 0 records"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(same UID: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("records updated: 0; values that differ, kept in notes: 0"), std::string::npos) << r.out;
  EXPECT_EQ(readFile("demo/db/contacts.nad"), before);
  EXPECT_EQ(readFile("demo/notes/N000005.txt"), notes);

  // Record 2's row, with a key value ticked, a diary entry added and a data value filled
  // and another changed.
  std::vector<std::vector<std::string>> rows = csvRows(readFile("demo.csv"));
  ASSERT_GT(rows.size(), 3u);
  std::vector<std::string> h = rows[0], f = rows[2];  // rows[1] is record 1, the sender
  auto column = [&](const std::string& name) {
    return static_cast<size_t>(std::find(h.begin(), h.end(), name) - h.begin());
  };
  std::string slot = before.substr(2 * 2048, 2048);
  ASSERT_LT(column("Diary"), h.size());
  f[column("Diary")] += std::string(f[column("Diary")].empty() ? "" : "\n") + "2024-05-06 Rang about the order";
  size_t empty = column("Data 12"), held = column("Account number");
  ASSERT_LT(empty, h.size());
  ASSERT_FALSE(f[held].empty());
  f[empty] = "New value";
  f[held] = "ACC-OTHER";
  size_t mailing = column("Mailing");
  ASSERT_NE(f[mailing], "Post welcome; E-mail welcome; Phone welcome");
  f[mailing] = "Post welcome; E-mail welcome; Phone welcome";
  writeFile("row.csv", csvLine(h) + csvLine(f));
  r = runTool(importMain, {"--update", "row.csv", w.path("demo")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" ticked, 1 diary entry added, 1 data value added, 1 value differs\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("row.csv:2: updates record 2 (same UID): "), std::string::npos) << r.out;
  std::string after = readFile("demo/db/contacts.nad").substr(2 * 2048, 2048);
  EXPECT_EQ(after.substr(1536 + 16 * 11, 10), lenText("New value"));
  EXPECT_EQ(after.substr(1536, 16), slot.substr(1536, 16));  // the account number stays
  std::string kept = readFile("demo/notes/N000002.txt");
  EXPECT_NE(kept.find("Account number: ACC-OTHER\n"), std::string::npos);
  r = runTool(importMain, {"--update", "row.csv", w.path("demo")});  // again: nothing new
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("row.csv:2: matches record 2 (same UID): 1 value differs\n"), std::string::npos) << r.out;
  EXPECT_EQ(readFile("demo/notes/N000002.txt"), kept);
  int entries = 0;
  while (entries < 16 && after[512 + 64 * entries + 4] != 0) ++entries;
  EXPECT_EQ(after.substr(512 + 64 * (entries - 1) + 4, 21), lenText("Rang about the order"));
  EXPECT_NE(after.substr(456, 32), slot.substr(456, 32));  // the Mailing key's word
  EXPECT_EQ(after.substr(0, 456), slot.substr(0, 456));    // the lines and dates as they were
}

// Exported from a store with named keys and labels, imported into one with none: the
// keys, their values and the labels are named from the file, so that every tick and
// data value comes back; a key the store has named is never renamed.
TEST(ToolsImport, KeysAndLabelsAreNamedFromTheImport) {
  Workdir w;
  ASSERT_EQ(std::system((std::string(QB_INIT) + " --demo demo >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((std::string(QB_INIT) + " fresh >/dev/null").c_str()), 0);
  ASSERT_EQ(runTool(exportMain, {"demo", w.path("demo.csv")}).status, 0);
  ToolRun r = runTool(importMain, {w.path("demo.csv"), w.path("fresh")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": key 1 named \"Sector\" (the store had no name there)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": DATA label 1 named \"Account number\" (the store had no name there)\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("notes"), std::string::npos) << r.out;  // nothing left over
  ASSERT_EQ(runTool(exportMain, {"fresh", w.path("fresh.csv")}).status, 0);
  // The same header, and each row the same values; the ticked values of a key may come
  // in another order, as the values were named in the order the rows gave them.
  std::vector<std::vector<std::string>> a = csvRows(readFile("demo.csv")), b = csvRows(readFile("fresh.csv"));
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a[0], b[0]);
  const std::vector<std::string>& h = a[0];
  int rows = 0;
  for (size_t i = 1; i < a.size(); ++i) {
    const std::vector<std::string>&p = a[i], &q = b[i];
    ASSERT_EQ(p.size(), q.size());
    for (size_t c = 0; c + 1 < p.size(); ++c) {  // the UID aside: the new store's own
      auto values = [](const std::string& cell) {
        std::vector<std::string> v;
        std::istringstream s(cell);
        for (std::string one; std::getline(s, one, ';');) v.push_back(one.substr(one.find_first_not_of(' ')));
        std::sort(v.begin(), v.end());
        return v;
      };
      EXPECT_EQ(values(q[c]), values(p[c])) << h[c] << " of row " << rows + 2;
    }
    ++rows;
  }
  EXPECT_GT(rows, 150);

  // A store whose key 1 is "Region": the file's "Sector" does not rename it.
  writeEmptyStore();
  std::string keys(9216, '\0');
  keys.replace(0, 7, lenText("Region"));
  writeFile("db/contacts.keys", keys);
  r = runTool(importMain, {w.path("demo.csv"), "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("key 1 named"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("key 2 named \"Size\""), std::string::npos) << r.out;
  EXPECT_EQ(bytesAt("db/contacts.keys", 0, 7), lenText("Region"));
  EXPECT_EQ(bytesAt("db/contacts.keys", 32, 5), lenText("Size"));
}

// A UID names its record only while the slot holds it: the row of a record deleted since
// its export matches nothing, even when a row before it took the slot.
TEST(ToolsImport, TheUidOfADeletedRecordMatchesNothing) {
  Workdir w;
  std::vector<FixtureRecord> recs = {lines({"Sender Ltd"}), lines({"Alpha Ltd"}), lines({"Gone Ltd"}),
                                     lines({"Delta Ltd"})};
  writeStore(recs);
  ASSERT_EQ(runTool(exportMain, {".", "x.csv"}).status, 0);
  std::vector<std::vector<std::string>> rows = csvRows(readFile("x.csv"));
  ASSERT_EQ(rows.size(), 5u);
  recs[2].deleted = true;
  std::string identity = readFile("db/contacts.id");
  writeStore(recs);  // as a DELETE leaves it: the same store, whose identity stays
  writeFile("db/contacts.id", identity);
  std::vector<std::string> fresh(rows[0].size());
  fresh[0] = "New Co";
  writeFile("in.csv", csvLine(rows[0]) + csvLine(fresh) + csvLine(rows[3]) + csvLine(rows[4]));
  ToolRun r = runTool(importMain, {"--update", "in.csv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slotLines(3)[0], "New Co");  // the deleted slot, taken first
  EXPECT_NE(r.out.find("in.csv:4: matches record 4 (same UID): nothing new\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("in.csv:3: "), std::string::npos) << r.out;  // no match for the deleted record's row
  EXPECT_NE(r.out.find("imported 2 records (1 into deleted slots)"), std::string::npos) << r.out;
  EXPECT_EQ(slotLines(5)[0], "Gone Ltd");
}
