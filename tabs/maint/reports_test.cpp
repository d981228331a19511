#include "tabs/maint/reports.h"

#include <gtest/gtest.h>

#include "shell/outside.h"
#include "shell/shell.h"
#include "store/deleted.h"
#include "store/record.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kToTextRow = 3, kRecordsRow = 8;

void run(int row) {
  shellApp().tab = 7;
  click(30, 60 + 20 * row);
}

const std::string kDashes = std::string(52, '-') + "\n";

uint32_t date(int y, int m, int d) { return static_cast<uint32_t>(y) << 16 | m << 8 | d; }
}  // namespace

TEST(IndexListings, OneLinePerEntryAndTheDeletedList) {
  AppState& app = shellApp();
  Workdir w;
  writeEmptyStore();
  writeIndex("db/contacts.name",
             {entryBytes("SMITH", 42), entryBytes("SMITHSON SMITHSO", 1234567), entryBytes("", 0)});
  writeIndex("db/contacts.post", {entryBytes(std::string("A\0B", 3), 7)});
  writeFile("db/contacts.del", be32(2) + be32(4) + be32(7) + be32(99) + std::string(52, '\0'));
  startShell();
  app.store->deletedCount = 0;
  run(kToTextRow);
  EXPECT_EQ(readFile("reports/namecode.txt"),
            "000003\n"
            "SMITH           000042\n"
            "SMITHSON SMITHSO234567\n"
            "                000000\n");
  EXPECT_EQ(readFile("reports/postcode.txt"), "000001\nA B             000007\n");
  EXPECT_EQ(readFile("reports/phonenum.txt"), "000000\n");
  EXPECT_EQ(readFile("reports/deleteds.txt"), "Deleteds: 2\n 4\n 7\n");
  EXPECT_EQ(app.store->deletedCount, 2);  // taken from the list on disk
  ASSERT_NE(textAt(390, 127), nullptr);
  EXPECT_EQ(textAt(390, 127)->s, "DONE");
  EXPECT_EQ(textAt(390, 127)->colour, kGood);
}

TEST(IndexListings, CountsBeyondTheFileListWhatIsThere) {
  Workdir w;
  writeEmptyStore();
  writeIndex("db/contacts.name", {entryBytes("ONLY", 1)}, 1000000);
  writeIndex("db/contacts.fone", {entryBytes("X", 1)});
  writeAt("db/contacts.fone", 0, be32(static_cast<uint32_t>(-5)));
  writeFile("db/contacts.del", be32(500) + be32(3) + be32(9));
  startShell();
  run(kToTextRow);
  EXPECT_EQ(readFile("reports/namecode.txt"), "000000\nONLY            000001\n");  // 1000000: the low six digits
  EXPECT_EQ(readFile("reports/phonenum.txt"), "000000\n");
  EXPECT_EQ(readFile("reports/deleteds.txt"), "Deleteds: 500\n 3\n 9\n");
  EXPECT_EQ(shellApp().store->deletedCount, 2);  // never more than the list holds
}

TEST(RecordsListing, EverySlotWithItsLinesAndDates) {
  Workdir w;
  writeEmptyStore();
  std::string corrupt = slot({{2, "Premises"}}, date(5, 13, 40), date(65535, 12, 31));
  corrupt[32 * 1] = static_cast<char>(200);  // SEARCH CODE longer than its 16 characters
  corrupt.replace(33, 20, "ABCDEFGHIJKLMNOPQRST");
  corrupt[32 * 3] = static_cast<char>(255);  // Street: at most 30
  corrupt.replace(97, 31, std::string(31, 'S'));
  writeRecords({
      slot({{0, "Acme Ltd"}, {1, "ACME"}, {6, "AB1 2CD"}, {11, "Mr J Smith (John) #F"}}, date(2024, 3, 5)),
      deletedSlot(slot({{0, "Gone Ltd"}, {1, "GONE"}})),
      corrupt,
  });
  startShell();
  recordLaunches();
  run(kRecordsRow);
  std::string empty13(13, '\n');
  EXPECT_EQ(readFile("reports/records.txt"),
            "Number of Records: 3\n\n" + kDashes +
                "Acme Ltd\nACME\n\n\n\n\nAB1 2CD\n\n\n\n\nMr J Smith (John) #F\n\n\n"
                "05 MAR 2024\n00 MMM 0000\n" +
                kDashes +
                "Gone Ltd\nGONE\n\n\n\n\n\n\n\n\n\n\n\n\n"  // the deleted record's own company name
                "00 MMM 0000\n00 MMM 0000\n" +
                kDashes + "\nABCDEFGHIJKLMNOP\nPremises\n" + std::string(30, 'S') + "\n" + std::string(10, '\n') +
                "00 MMM 0005\n31 DEC 65535\n" + kDashes);
  ASSERT_NE(textAt(390, 227), nullptr);
  EXPECT_EQ(textAt(390, 227)->s, "DONE");
  EXPECT_EQ(launches(1), std::vector<std::string>{"editor reports/records.txt"});
}

TEST(RecordsListing, EmptyStoreIsTheCountAndOneSeparator) {
  Workdir w;
  writeEmptyStore();
  startShell();
  recordLaunches();
  run(kRecordsRow);
  EXPECT_EQ(readFile("reports/records.txt"), "Number of Records: 0\n\n" + kDashes);
  EXPECT_EQ(launches(1), std::vector<std::string>{"editor reports/records.txt"});
}

TEST(RecordsListing, TooBigForTheTextEditorFrom4999Records) {
  for (int n : {4998, 4999}) {
    SCOPED_TRACE(n);
    Workdir w;
    writeEmptyStore();
    writeRecords(std::vector<std::string>(n, slot({{0, "X"}})));
    startShell();
    recordLaunches();
    run(kRecordsRow);
    EXPECT_EQ(fileSize("reports/records.txt"), 25 + 53 + n * (2 + 13 + 24 + 53L));
    const Op* big = textAt(33, 247);
    if (n == 4998) {
      EXPECT_EQ(big, nullptr);
      EXPECT_EQ(launches(1), std::vector<std::string>{"editor reports/records.txt"});
    } else {
      ASSERT_NE(big, nullptr);
      EXPECT_EQ(big->s, "RECORDS FILE CREATED BUT TOO BIG TO DISPLAY IN TEXT EDITOR");
      EXPECT_EQ(big->colour, kBad);
      run(9);  // HELP: the only program started is the browser
      EXPECT_EQ(launches(1),
                std::vector<std::string>{"browser " + shellApp().settings.helpBase + "software/qrbn.html#maint"});
    }
  }
}
