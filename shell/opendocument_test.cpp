// The clip file, notes and dossiers: their contents, their names, and the argument
// vectors their programs are started with.
#include "shell/opendocument.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>

#include "shell/clipboard.h"
#include "shell/outside.h"
#include "shell/shell.h"
#include "store/record.h"
#include "store/recorddocuments.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
const std::vector<std::string> kFirst = {"FIRST CO",     "FIRST", "", "1 Road", "Bath", "", "BA1 1AA",
                                         "01225 000001", "",      "", "",       "",     "", ""};
const std::vector<std::string> kSecond = {
    "SECOND CO",    "SECOND",           "Mill",           "2 Lane",   "York",  "N Yorks", "YO1 2BB", "01904 000002",
    "07700 900002", "b@second.example", "second.example", "Al Smith", "Owner", "FIRST"};

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A store of 42 records (record 2 is kSecond, record 3 deleted, the rest kFirst) with
// the text editor and the office suite replaced by recorders.
struct DocsFixture : ::testing::Test {
  Workdir w;
  void SetUp() override {
    std::vector<FixtureRecord> book(42, FixtureRecord{kFirst});
    book[1] = book[41] = FixtureRecord{kSecond};
    book[2] = FixtureRecord{kSecond, true};
    writeStore(book);
    writeRecorderScript(w.path("editor"), w.path("editor.log"));
    writeRecorderScript(w.path("office"), w.path("office.log"));
    setenv("QUORBANEL_EDITOR", w.path("editor").c_str(), 1);
    setenv("QUORBANEL_OFFICE", w.path("office").c_str(), 1);
    startShell().settings = readSettings();
  }
  void TearDown() override {
    unsetenv("QUORBANEL_EDITOR");
    unsetenv("QUORBANEL_OFFICE");
  }
  // Opens the document and waits for the program it started to finish.
  void open(int document) {
    openDocument(shellApp(), document);
    int status = 0;
    ASSERT_GT(waitpid(-1, &status, 0), 0) << "no program was started";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
};
}  // namespace

TEST_F(DocsFixture, CopyRewritesTheClipWithTheCurrentRecord) {
  AppState& app = shellApp();
  app.record = 2;
  open(0);
  app.record = 1;
  open(0);
  EXPECT_EQ(readFile("clip.txt"), joined(kFirst));
  EXPECT_EQ(readFile("editor.log"), "1 [clip.txt]\n1 [clip.txt]\n");
  EXPECT_EQ(fileSize("office.log"), -1);
}

TEST_F(DocsFixture, CopyOfADeletedRecordWritesFourteenEmptyLines) {
  shellApp().record = 3;
  open(0);
  EXPECT_EQ(readFile("clip.txt"), std::string(14, '\n'));
}

TEST_F(DocsFixture, NotesAreCreatedOnceAndThenOpenedUnchanged) {
  shellApp().record = 7;
  open(1);
  EXPECT_EQ(readFile("notes/N000007.txt"), "New Diary file for: 000007\n");
  writeFile("notes/N000007.txt", "my own notes\n");
  open(1);
  EXPECT_EQ(readFile("notes/N000007.txt"), "my own notes\n");
  EXPECT_EQ(readFile("editor.log"), "1 [notes/N000007.txt]\n1 [notes/N000007.txt]\n");
}

TEST_F(DocsFixture, DossierHoldsItsHeaderAndTheNameLines) {
  shellApp().record = 42;
  open(2);
  EXPECT_EQ(readFile("dossiers/D000042.odt"), "New Dosier file for:\n" + joined(kSecond));
  EXPECT_EQ(readFile("office.log"), "1 [dossiers/D000042.odt]\n");
  EXPECT_EQ(fileSize("editor.log"), -1);
}

TEST_F(DocsFixture, RecordsBeyondSixDigitsKeepAllTheirDigits) {
  EXPECT_EQ(documentName(1, 123), "notes/N000123.txt");
  EXPECT_EQ(documentName(2, 123), "dossiers/D000123.odt");
  EXPECT_EQ(documentName(1, 999999), "notes/N999999.txt");
  EXPECT_EQ(documentName(1, 1000000), "notes/N1000000.txt");
  EXPECT_EQ(documentName(2, 1048575), "dossiers/D1048575.odt");
  shellApp().record = 1000000;  // beyond recordCount here: the lines read as empty, the name is still its own
  open(1);
  EXPECT_EQ(readFile("notes/N1000000.txt"), "New Diary file for: 1000000\n");
  EXPECT_EQ(fileSize("notes/N000000.txt"), -1);
}

TEST_F(DocsFixture, MissingDirectoryWritesNothingButStillStartsTheProgram) {
  std::filesystem::remove_all("dossiers");
  shellApp().record = 2;
  open(2);
  EXPECT_FALSE(std::filesystem::exists("dossiers"));
  EXPECT_EQ(readFile("office.log"), "1 [dossiers/D000002.odt]\n");
}

TEST_F(DocsFixture, OtherDocumentNumbersDoNothing) {
  for (int doc : {-1, 3, 100}) {
    SCOPED_TRACE(doc);
    openDocument(shellApp(), doc);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, 0), -1);  // no program was started
    EXPECT_EQ(errno, ECHILD);
  }
  EXPECT_FALSE(std::filesystem::exists("clip.txt"));
  EXPECT_TRUE(std::filesystem::is_empty("notes"));
  EXPECT_TRUE(std::filesystem::is_empty("dossiers"));
}

TEST_F(DocsFixture, CopyOffersTheClipsLinesForPasting) {
  shellApp().record = 2;
  open(0);
  EXPECT_EQ(offeredText(), joined(kSecond));
  EXPECT_EQ(offeredText(), readFile("clip.txt"));
}
