// The ADDRESS tab driven as the event loop drives it: the page, clicks on the buttons,
// the search field and the name lines, and the bytes of the store after each edit.
#include "tabs/address/address.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>

#include "shell/editor.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
// Five records; their search codes, post codes and phone keys each sort 1..5 except
// where noted in the tests.
const std::vector<FixtureRecord> kBook = {
    {{"ALPHA LTD", "ALPHA", "", "1 Road", "Leeds", "", "LS1 1AA", "0113 111"}},
    {{"BRAVO LTD", "BRAVO", "", "2 Road", "York", "", "YO1 2BB", "01904 222"}},
    {{"CHARLIE LTD", "CHARLIE", "", "3 Road", "Bath", "", "BA1 3CC", "01225 333", "", "", "", "", "", "DELTA X"}},
    {{"DELTA LTD", "DELTA", "", "4 Road", "Leeds", "", "LS2 4DD", "0113 444"}},
    {{"ECHO LTD", "ECHO", "", "5 Road", "York", "", "YO2 5EE", "01904 555"}},
};

// Click positions: the rows of the search field, the name lines and the buttons.
int rowY(int row) { return 250 + 20 * row - 4; }
int lineY(int line) { return 84 + 18 * line; }
int buttonX(int i) { return 50 + 57 * i; }
enum { kDelete, kHelp, kNew, kCopy, kXref, kPrev, kNext, kClear };
constexpr int kButtonY = 350;

std::string message() {
  const Op* t = textAt(329, 378);
  return t ? t->s : "";
}

// Whether index i begins with the header and entries that these records give; entries
// beyond the count are spare room and may hold anything.
void expectIndex(const std::vector<FixtureRecord>& book, int i) {
  std::string want = indexBytes(book, i);
  EXPECT_EQ(readFile(kIndexPaths[i]).substr(0, want.size()), want) << kIndexPaths[i];
}

std::vector<FixtureRecord> without(std::vector<FixtureRecord> book, const std::vector<int>& deleted) {
  for (int r : deleted) book[static_cast<size_t>(r - 1)].deleted = true;
  return book;
}

struct AddressTab : ::testing::Test {
  Workdir w;
  AppState& app = shellApp();
  Editor& ed = app.editor;
  void SetUp() override {
    writeRecorderScript(w.path("editor"), w.path("editor.log"));
    writeRecorderScript(w.path("browser"), w.path("browser.log"));
    setenv("QUORBANEL_EDITOR", w.path("editor").c_str(), 1);
    setenv("QUORBANEL_BROWSER", w.path("browser").c_str(), 1);
    setenv("QUORBANEL_HELP_URL", "file:///srv/help", 1);
    app.settings = readSettings();
  }
  void TearDown() override {
    for (const char* v : {"QUORBANEL_EDITOR", "QUORBANEL_BROWSER", "QUORBANEL_HELP_URL"}) unsetenv(v);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
  }
  // Starts on the ADDRESS page with the book written (records in `deleted` flagged).
  void start(const std::vector<FixtureRecord>& book = kBook, const std::vector<int>& deleted = {}) {
    writeStore(without(book, deleted));
    startShell();
    showCurrentTab(app);
  }
  void indexSearch(int row, const std::string& s) {
    click(400, rowY(row));
    type(s);
    press(XK_Return);
  }
  void button(int i) { click(buttonX(i), kButtonY); }
  void waitChild() { ASSERT_GT(waitpid(-1, nullptr, 0), 0); }
};
}  // namespace

TEST_F(AddressTab, PageShowsTheFormWithTheSCodeRowOpenAndEmpty) {
  start();
  const char* labels[15] = {"Record Number", "Company Name", "SEARCH CODE",  "Premises Name", "Street",
                            "Town",          "County",       "POSTAL CODE",  "PHONE NUMBER",  "Mobile Phone",
                            "Email Addr.",   "Web Site",     "Contact Name", "Job Title",     "Cross Ref."};
  for (int k = 0; k < 15; ++k) {
    SCOPED_TRACE(k);
    std::string want = labels[k];
    want.resize(13, ' ');
    const Op* t = textAt(24, 70 + 18 * k);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, want);
    EXPECT_EQ(t->colour, kForm);
  }
  const std::pair<const char*, int> buttons[8] = {{"DELETE", 33}, {"HELP", 95},  {"NEW", 155},  {"COPY", 209},
                                                  {"XREF", 266},  {"PREV", 323}, {"NEXT", 380}, {"CLEAR", 434}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(filled(24 + 57 * i, 340, 53, 21, kPanel));
    const Op* t = textAt(buttons[i].second, 355);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, buttons[i].first);
    EXPECT_EQ(t->colour, kLabel);
  }
  const char* selectors[5] = {"RecNum", "S Code", "P Code", "Phone", "Trawl"};
  for (int r = 0; r < 5; ++r) {
    const Op* t = textAt(327, 250 + 20 * r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, selectors[r]);
  }
  EXPECT_EQ(textAt(124, 70)->s, "1 of 5 [5+0]");
  EXPECT_EQ(textAt(124, 88)->s, "ALPHA LTD");
  EXPECT_EQ(ed.openPanel, 0);
  EXPECT_EQ(ed.openRow, 1);
  EXPECT_EQ(ed.length, 0);
  EXPECT_EQ(ed.cursor, 0);
  EXPECT_EQ(recorded.back().kind, Op::Text);  // the help line comes last
  bool boxed = false, cursor = false;
  for (const Op& op : recorded) {
    boxed |= op.kind == Op::Box && op.colour == kBox && op.x == 374 && op.y == 258 && op.w == 100 && op.h == 15;
    cursor |= op.kind == Op::Line && op.colour == kGood && op.x == 376 && op.y == 259 && op.h == 271;
  }
  EXPECT_TRUE(boxed);
  EXPECT_TRUE(cursor);
  const Op* help = textAt(24, 378);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->s, "file:///srv/help/software/qrbn.html");
  EXPECT_EQ(help->colour, kForm);
}

TEST_F(AddressTab, LongHelpAddressIsCutBeforeTheMessageLine) {
  start();
  app.settings.helpBase = "file:///a/very/long/working/directory/path/that/goes/on/help/";
  showCurrentTab(app);
  const Op* help = textAt(24, 378);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->s, (app.settings.helpBase + "software/qrbn.html").substr(0, 50));
  EXPECT_LE(24 + 6 * static_cast<int>(help->s.size()), 328);
}

TEST_F(AddressTab, HelpLineAndHelpButtonOpenTheirPages) {
  start();
  click(24, 375);
  waitChild();
  click(286, 378);  // the line reaches into the name lines' columns
  waitChild();
  button(kHelp);
  waitChild();
  click(287, 375);  // beyond the line's click area
  click(100, 368);
  click(23, 375);
  EXPECT_EQ(readFile("browser.log"),
            "1 [file:///srv/help/software/qrbn.html]\n1 [file:///srv/help/software/qrbn.html]\n"
            "1 [file:///srv/help/software/qrbn.html#nad]\n");
}

TEST_F(AddressTab, ButtonsAreHitOnlyInsideTheirRectangles) {
  struct Case {
    int x, y;
    bool copies;
  };
  const Case cases[] = {{196, 350, true}, {246, 350, true}, {195, 350, false}, {247, 350, false},
                        {220, 341, true}, {220, 359, true}, {220, 340, false}, {220, 360, false}};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::remove("clip.txt");
    click(c.x, c.y);
    if (c.copies) waitChild();
    EXPECT_EQ(fileSize("clip.txt") >= 0, c.copies);
  }
  std::string before = storeSnapshot();
  for (int x : {76, 80, 135}) click(x, kButtonY);  // between buttons: nothing
  EXPECT_EQ(storeSnapshot(), before);
  click(25, kButtonY);  // the first pixel of DELETE
  EXPECT_EQ(bytesAt(kRecordPath, 2048, 1), "\x89");
}

TEST_F(AddressTab, SearchFieldRowsFollowTheClick) {
  start();
  const std::pair<int, int> rows[] = {{238, 0}, {253, 0}, {254, 1}, {273, 1}, {274, 2}, {294, 3}, {314, 4}, {330, 4}};
  for (auto [y, row] : rows) {
    SCOPED_TRACE(y);
    type("12");
    click(400, y);
    EXPECT_EQ(ed.openPanel, 0);
    EXPECT_EQ(ed.openRow, row);
    EXPECT_EQ(ed.length, 0);  // the text starts empty
  }
  click(400, 229);
  click(400, 331);
  EXPECT_EQ(ed.openRow, 4);  // outside the field: nothing changes
}

TEST_F(AddressTab, RecNumGoesToTheNumberOrTheFirstLiveRecordFromOne) {
  struct Case {
    const char* typed;
    int currentRecord;
  };
  // Records 1 and 2 are deleted: the first live record from 1 is 3.
  const Case cases[] = {{"3", 3},         {"2", 3}, {"5", 5}, {"6", 3}, {"0", 3}, {"", 3}, {"9999999999999999", 3},
                        {"4294967299", 3}};
  start(kBook, {1, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    app.record = 4;
    indexSearch(0, c.typed);
    EXPECT_EQ(app.record, c.currentRecord);
    EXPECT_EQ(textAt(377, 250)->colour, kForm);  // the searched text stays, in yellow
    EXPECT_EQ(ed.openRow, 0);
  }
}

TEST_F(AddressTab, SteppingByNumberPassesDeletedRecordsAndWraps) {
  start(kBook, {2});
  click(400, rowY(0));
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    button(kNext);
    seen.push_back(app.record);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 1}));
  seen.clear();
  for (int i = 0; i < 4; ++i) {
    button(kPrev);
    seen.push_back(app.record);
  }
  EXPECT_EQ(seen, (std::vector<int>{5, 4, 3, 1}));
}

TEST_F(AddressTab, NextWithOneLiveRecordShowsItWithoutMessage) {
  start({kBook[0], kBook[1], kBook[2]}, {1, 2});
  app.record = 3;
  click(400, rowY(0));
  clearRecorded();
  button(kNext);
  EXPECT_EQ(app.record, 3);
  EXPECT_EQ(textAt(124, 88)->s, "CHARLIE LTD");
  EXPECT_EQ(message(), "");
}

TEST_F(AddressTab, NoLiveRecordsShowsNoRecordsFound) {
  start({kBook[0], kBook[1]}, {1, 2});
  for (int step : {kNext, kPrev}) {
    SCOPED_TRACE(step);
    app.record = 2;
    click(400, rowY(0));
    clearRecorded();
    button(step);
    EXPECT_EQ(app.record, 1);
    EXPECT_EQ(message(), "NO RECORDS FOUND");
    EXPECT_EQ(textAt(329, 378)->colour, kBad);
    EXPECT_EQ(textAt(124, 88), nullptr);
  }
}

TEST_F(AddressTab, IndexSearchesFindTheEntryOrItsNearestRecord) {
  struct Case {
    int row;
    const char* typed;
    int currentRecord;
    const char* msg;
  };
  const Case cases[] = {
      {1, "CH", 3, "Exact match."},         {1, "BZ", 3, "Nearest match."},     {1, "ZZ", 5, "Hit top of index."},
      {1, "AA", 1, "Hit bottom of index."}, {2, "YO1", 2, "Exact match."},      {2, "LS2 4DD", 4, "Exact match."},
      {3, "444", 4, "Exact match."},        {3, "0113 444", 4, "Exact match."}, {3, "0190-4 222", 2, "Exact match."},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    app.record = 1;
    indexSearch(c.row, c.typed);
    EXPECT_EQ(app.record, c.currentRecord);
    EXPECT_EQ(message(), c.msg);
    EXPECT_EQ(app.formPlace.index, c.row - 1);
  }
}

TEST_F(AddressTab, IndexStepsWrapAtBothEnds) {
  start();
  indexSearch(1, "ZZ");  // one past the last entry: the last entry's record
  EXPECT_EQ(app.record, 5);
  button(kNext);
  EXPECT_EQ(app.record, 1);
  button(kPrev);
  EXPECT_EQ(app.record, 5);
  button(kPrev);
  EXPECT_EQ(app.record, 4);
  indexSearch(2, "BA1");  // post codes: BA1 3CC(3), LS1 1AA(1), LS2 4DD(4), YO1 2BB(2), YO2 5EE(5)
  EXPECT_EQ(app.record, 3);
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    button(kNext);
    seen.push_back(app.record);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 4, 2, 5, 3}));
}

TEST_F(AddressTab, EmptyIndexChangesNothing) {
  writeStore({kBook[0], kBook[1]});
  for (const char* f : kIndexPaths) writeFile(f, be32(0) + std::string(28, '\0'));
  startShell();
  showCurrentTab(app);
  app.record = 2;
  indexSearch(1, "ALPHA");
  EXPECT_EQ(app.record, 2);
  EXPECT_EQ(textAt(124, 88)->s, "BRAVO LTD");
  for (int row : {1, 2, 3}) {
    click(400, rowY(row));
    clearRecorded();
    button(kNext);
    button(kPrev);
    EXPECT_EQ(app.record, 2);
    EXPECT_TRUE(recorded.empty());
  }
}

TEST_F(AddressTab, IndexEntryNamingNoRecordIsReportedAndNotFollowed) {
  writeStore({kBook[0], kBook[1]});
  writeEntry(kNameIndexPath, 2, "BRAVO", 7);
  startShell();
  showCurrentTab(app);
  indexSearch(1, "BRAVO");
  EXPECT_EQ(app.record, 1);
  EXPECT_EQ(message(), "INDEX CORRUPT: REBUILD");
}

TEST_F(AddressTab, TrawlFindsTheFirstRecordWithTheText) {
  start(kBook, {2});
  indexSearch(4, "York");  // record 2 also has it, but it is deleted
  EXPECT_EQ(app.record, 5);
  EXPECT_EQ(message(), "Trawled 5 of 5 recs.");
  EXPECT_EQ(textAt(329, 378)->colour, kText);
  indexSearch(4, "");
  EXPECT_EQ(app.record, 1);
  indexSearch(4, "LTD");
  EXPECT_EQ(app.record, 1);
  indexSearch(4, "3 Road");
  EXPECT_EQ(app.record, 3);
}

// Return on the text that was trawled for, and NEXT, go on from the record after the
// current one; PREV goes back; either says so when it goes round the end.
TEST_F(AddressTab, TrawlGoesOnToTheNextMatchAndWraps) {
  start(kBook, {2, 4});  // "LTD" is in 1, 3 and 5
  indexSearch(4, "LTD");
  struct Step {
    int key;  // a button, or Return
    int record;
    const char* message;
  };
  const Step steps[] = {
      {XK_Return, 3, "Trawled 3 of 5 recs."}, {kNext, 5, "Trawled 5 of 5 recs."}, {kNext, 1, "Trawl wrapped round."},
      {kPrev, 5, "Trawl wrapped round."},     {kPrev, 3, "Trawled 3 of 5 recs."}, {kPrev, 1, "Trawled 1 of 5 recs."},
  };
  EXPECT_EQ(app.record, 1);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.record);
    if (s.key == XK_Return) press(XK_Return);
    else button(s.key);
    EXPECT_EQ(app.record, s.record);
    EXPECT_EQ(message(), s.message);
    EXPECT_EQ(textAt(124, 88)->s, kBook[static_cast<size_t>(s.record - 1)].lines[0]);
  }
  indexSearch(4, "3 Road");  // a changed text trawls from the first record again
  EXPECT_EQ(app.record, 3);
  button(kNext);  // the only match: round to itself
  EXPECT_EQ(app.record, 3);
  EXPECT_EQ(message(), "Trawl wrapped round.");
  button(kPrev);
  EXPECT_EQ(app.record, 3);
}

TEST_F(AddressTab, FailedTrawlKeepsTheRecordAndTheLastProgress) {
  start();
  app.record = 4;
  indexSearch(4, "york");  // case matters
  EXPECT_EQ(app.record, 4);
  EXPECT_EQ(message(), "Trawled 5 of 5 recs.");
}

TEST_F(AddressTab, TrawlProgressIsRedrawnEvery4096RecordsAndAtTheEnd) {
  writeStore(std::vector<FixtureRecord>(10000, kBook[0]));
  startShell();
  showCurrentTab(app);
  clearRecorded();
  indexSearch(4, "nowhere");
  EXPECT_EQ(flushedTextsAt(329, 378),
            (std::vector<std::string>{"Trawled 4096 of 10000 recs.", "Trawled 8192 of 10000 recs.",
                                      "Trawled 10000 of 10000 recs."}));
}

TEST_F(AddressTab, TrawlMatchesLineTextsOnlyAcrossManyBlocks) {
  std::vector<FixtureRecord> book(10000, kBook[0]);
  book[6999].lines.resize(14);
  book[6999].lines[9] = "the NEEDLE here";
  writeStore(book);
  writeAt(kRecordPath, 3000L * 2048 + 3 * 32,
          "\x02"
          "ABNEEDLE");  // the text only in bytes after the line's length
  FixtureRecord gone = kBook[0];
  gone.lines[4] = "NEEDLE";
  gone.deleted = true;
  writeAt(kRecordPath, 5000L * 2048, slotBytes(gone));  // a deleted record holding it
  startShell();
  showCurrentTab(app);
  indexSearch(4, "NEEDLE");
  EXPECT_EQ(app.record, 7000);
  EXPECT_EQ(message(), "Trawled 7000 of 10000 recs.");
}

// The trawl compares only the bytes of each line's text: a text at either end of the
// longest line, the whole line, one that runs from a line into the next or into the
// bytes after its length, the last line, and in a slot that the file ends inside.
TEST_F(AddressTab, TrawlSearchesEachLineToItsEndAndNoFurther) {
  const std::string longest = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  struct Case {
    int line;
    std::vector<std::string> texts;  // lines from `line` on
    std::string want;
    bool found;
    std::string raw = "";  // the bytes of `line`, length byte first, written over it
  } cases[] = {
      {3, {longest}, "Z0123", true},       {3, {longest}, longest, true},
      {3, {longest, "4"}, "01234", false}, {3, {"XXXXA", "BYYYY"}, "AB", false},
      {3, {}, "DEF", false, "\5ABCDEFGH"},  // the line's text is ABCDE, stale bytes after it
      {3, {}, "CDE", true, "\5ABCDEFGH"},  {3, {"qQq"}, "Q", true},
      {3, {"AXA"}, "AA", false},           {3, {"ABABAC"}, "ABAC", true},
      {13, {"END TEXT"}, "TEXT", true},
  };
  start({kBook[0], kBook[1]});
  for (const Case& c : cases) {
    FixtureRecord r = kBook[1];
    r.lines.resize(14);
    for (size_t k = 0; k < c.texts.size(); ++k) r.lines[static_cast<size_t>(c.line) + k] = c.texts[k];
    writeSlot(2, r);
    if (!c.raw.empty()) writeAt(kRecordPath, 2 * 2048 + 32L * c.line, c.raw);
    app.record = 1;
    indexSearch(4, c.want);
    EXPECT_EQ(app.record, c.found ? 2 : 1) << c.want;
  }
  // The file ends 40 bytes into slot 2: its first line is whole, its second is not.
  FixtureRecord cut = kBook[1];
  cut.lines[0] = "CUT HERE";
  cut.lines[1] = "SEARCHCODE";
  writeSlot(2, cut);
  std::filesystem::resize_file(kRecordPath, 2 * 2048 + 40);
  for (auto [want, found] : {std::pair{"HERE", true}, std::pair{"SEARCH", false}}) {
    app.record = 1;
    indexSearch(4, want);
    EXPECT_EQ(app.record, found ? 2 : 1) << want;
  }
}

TEST_F(AddressTab, LongWalksByNumberCrossBlockBoundaries) {
  std::vector<FixtureRecord> book(300, kBook[1]);
  for (int r = 2; r < 300; ++r) book[static_cast<size_t>(r - 1)].deleted = r != 150;
  start(book);
  click(400, rowY(0));
  std::vector<int> seen;
  for (int step : {kNext, kNext, kNext, kPrev, kPrev, kPrev}) {
    button(step);
    seen.push_back(app.record);
  }
  EXPECT_EQ(seen, (std::vector<int>{150, 300, 1, 300, 150, 1}));
}

TEST_F(AddressTab, XrefSearchesTheCodeAtTheStartOfTheCrossReference) {
  start();
  app.record = 3;
  button(kXref);
  EXPECT_EQ(app.record, 4);
  EXPECT_EQ(ed.openPanel, 0);
  EXPECT_EQ(ed.openRow, 1);
  const Op* t = textAt(377, 270);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->s, "DELTA");
  EXPECT_EQ(t->colour, kForm);
  EXPECT_EQ(message(), "Exact match.");
}

// XREF leaves the cursor where it was: what is typed next goes into the search text
// from there.
TEST_F(AddressTab, TypingAfterXrefGoesOnFromTheCursorItLeft) {
  struct Case {
    int clickX;
    const char* want;
  };
  const Case cases[] = {{124, "ZELTA"}, {136, "DEZTA"}, {300, "DELTAZ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clickX);
    Workdir w;
    start();
    app.record = 3;
    showCurrentTab(app);
    click(c.clickX, lineY(0));  // the cursor at (x - 124) / 6 of Company Name, clamped to its end
    int before = ed.cursor;
    button(kXref);
    EXPECT_EQ(app.record, 4);
    EXPECT_EQ(ed.cursor, before);
    type("Z");
    const Op* t = textAt(377, 270);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, c.want);
  }
}

// Saving an indexed line moves its entry; the record gets the new text and keeps the
// old bytes after it.
TEST_F(AddressTab, SavingIndexedLinesMovesTheirEntries) {
  struct Case {
    int line;
    const char* text;
    const char* bytes;
    const char* stored = nullptr;  // the line saved, when not as typed
  };
  const Case cases[] = {{1, "ZULU", "\x04ZULUO"},
                        {6, "AB9",
                         "\x03"
                         "AB9 2BB"},
                        // A UK postcode is saved in its standard form.
                        {6, "ab91aa",
                         "\x07"
                         "AB9 1AA",
                         "AB9 1AA"},
                        {6, "AB9  1AA",
                         "\x07"
                         "AB9 1AA",
                         "AB9 1AA"},
                        {7, "+44 7", "\x05+44 7 222"},
                        {4, "Ripon", "\x05Ripon"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Workdir w;
    start();
    app.record = 2;
    showCurrentTab(app);
    click(300, lineY(c.line));  // the cursor goes to the end of the text
    for (int i = 0; i < 16; ++i) press(XK_BackSpace);
    type(c.text);
    press(XK_Return);
    std::vector<FixtureRecord> book = kBook;
    book[1].lines[static_cast<size_t>(c.line)] = c.stored ? c.stored : c.text;
    std::string want = c.bytes;
    EXPECT_EQ(bytesAt(kRecordPath, 2 * 2048 + 32 * c.line, static_cast<long>(want.size())), want);
    for (int i = 0; i < 3; ++i) expectIndex(book, i);
    EXPECT_EQ(ed.openPanel, 1);
    EXPECT_EQ(ed.openRow, c.line + 1);  // Return opens the line below
  }
}

TEST_F(AddressTab, ClickIntoTheOpenLineMovesOnlyTheCursor) {
  start();
  click(200, lineY(0));
  press(XK_End);
  type("XY");
  click(160, lineY(0));
  EXPECT_EQ(ed.cursor, 6);
  EXPECT_EQ(std::string(ed.buffer, ed.length), "ALPHA LTDXY");
  click(130, lineY(3));  // another line: the open one is saved first
  EXPECT_EQ(bytesAt(kRecordPath, 2048, 12),
            "\x0b"
            "ALPHA LTDXY");
  EXPECT_EQ(ed.openRow, 3);
  EXPECT_EQ(ed.cursor, 1);
}

TEST_F(AddressTab, ClickBetweenLinesClosesTheOpenLineWithoutSaving) {
  start();
  click(200, lineY(2));
  type("Q");
  std::string before = storeSnapshot();
  click(200, 76);  // the status row hits no line
  EXPECT_EQ(ed.openRow, -1);
  type("Q");
  press(XK_Return);
  EXPECT_EQ(storeSnapshot(), before);
}

TEST_F(AddressTab, RecordChangesCloseAnOpenLineWithoutSaving) {
  for (int step : {kNext, kPrev, kXref, kNew, kDelete, kClear}) {
    SCOPED_TRACE(step);
    Workdir w;
    start();
    click(200, lineY(0));  // line 0 open: PREV and NEXT step by record number
    type("ZZ");
    button(step);
    EXPECT_EQ(bytesAt(kRecordPath, 2048 + 1, 9), "ALPHA LTD");
    if (step != kNew) {
      EXPECT_FALSE(ed.openPanel == 1 && ed.openRow >= 0);  // no name line is open any more
      type("Q");
      press(XK_Return);
    }
    EXPECT_EQ(bytesAt(kRecordPath, 2048 + 1, 9), "ALPHA LTD");
  }
}

TEST_F(AddressTab, SteppingGoesOnAfterItClosedTheOpenLine) {
  start();
  click(200, lineY(0));  // line 0 open: NEXT steps by record number
  button(kNext);
  EXPECT_EQ(app.record, 2);
  button(kNext);  // the line is closed, its row still decides how NEXT steps
  EXPECT_EQ(app.record, 3);
  button(kPrev);
  EXPECT_EQ(app.record, 2);
}

TEST_F(AddressTab, LinesOfADeletedRecordCannotBeOpened) {
  start(kBook, {2});
  app.record = 2;
  showCurrentTab(app);
  std::string before = storeSnapshot();
  click(200, lineY(4));
  EXPECT_EQ(ed.openRow, -1);
  type("X");
  press(XK_Return);
  EXPECT_EQ(storeSnapshot(), before);
}

TEST_F(AddressTab, NewRecordOpensItsFirstLineForTyping) {
  start();
  button(kNew);
  EXPECT_EQ(app.store->recordCount, 6);
  EXPECT_EQ(app.record, 6);
  EXPECT_EQ(ed.openPanel, 1);
  EXPECT_EQ(ed.openRow, 0);
  EXPECT_EQ(std::string(ed.buffer, ed.length), "NEW");
  EXPECT_EQ(ed.cursor, 0);
  EXPECT_EQ(textAt(124, 70)->s, "6 of 6 [6+0]");
  type("FOXTROT");  // over the placeholder
  press(XK_Return);
  type("FOX");
  press(XK_Return);
  EXPECT_EQ(bytesAt(kRecordPath, 6 * 2048, 8),
            "\x07"
            "FOXTROT");
  EXPECT_EQ(bytesAt(kRecordPath, 6 * 2048 + 32, 4),
            "\x03"
            "FOX");
  std::vector<FixtureRecord> book = kBook;
  book.push_back({{"FOXTROT", "FOX", "NEW", "NEW", "NEW", "NEW", "NEW", "000"}});
  for (int i = 0; i < 3; ++i) expectIndex(book, i);
}

// A search leaves the cursor after its text; NEW still starts at the placeholder's
// first character, so typing replaces it.
TEST_F(AddressTab, NewAfterASearchTypesOverThePlaceholder) {
  start();
  indexSearch(1, "CHARLIE");
  ASSERT_EQ(ed.cursor, 7);
  button(kNew);
  EXPECT_EQ(ed.cursor, 0);
  type("Acme");
  press(XK_Return);
  EXPECT_EQ(bytesAt(kRecordPath, 6 * 2048, 5),
            "\x04"
            "Acme");
}

TEST_F(AddressTab, DeleteMovesOnAndListsTheSlot) {
  writeStore(kBook);
  writeAt(kRecordPath, 2 * 2048 + 512, std::string(1280, 'x'));  // diary and data of record 2
  startShell();
  app.record = 2;
  showCurrentTab(app);
  ed.pendingEdit = 1;
  button(kDelete);
  EXPECT_EQ(ed.pendingEdit, -1);  // the deleted record's pending edit is dropped
  EXPECT_EQ(app.record, 3);
  EXPECT_EQ(message(), "Previous record deleted.");
  EXPECT_EQ(bytesAt(kRecordPath, 2 * 2048, 1), "\x89");
  EXPECT_EQ(bytesAt(kDeletedPath, 0, 8), be32(1) + be32(2));
  for (int i = 0; i < 3; ++i) expectIndex(without(kBook, {2}), i);
  button(kNew);  // the listed slot is taken again, with nothing left of the old record
  EXPECT_EQ(app.record, 2);
  EXPECT_EQ(app.store->recordCount, 5);
  EXPECT_EQ(bytesAt(kRecordPath, 2 * 2048, 4), "\x03NEW");
  EXPECT_EQ(bytesAt(kRecordPath, 2 * 2048 + 512, 1280), std::string(1280, '\0'));
}

TEST_F(AddressTab, DeleteOfARecordThatIsNotLiveChangesNothing) {
  start(kBook, {2});
  for (int r : {2, 0, 6}) {
    SCOPED_TRACE(r);
    app.record = r;
    std::string before = storeSnapshot();
    clearRecorded();
    button(kDelete);
    EXPECT_EQ(storeSnapshot(), before);
    EXPECT_EQ(app.record, r);
    EXPECT_EQ(message(), "");
  }
}

TEST_F(AddressTab, ClearRedrawsAndOpensAnEmptySCodeRow) {
  start();
  indexSearch(2, "YO1");
  button(kClear);
  EXPECT_EQ(ed.openPanel, 0);
  EXPECT_EQ(ed.openRow, 1);
  EXPECT_EQ(ed.length, 0);
  EXPECT_EQ(app.record, 2);
  EXPECT_EQ(textAt(124, 88)->s, "BRAVO LTD");
}

TEST_F(AddressTab, RefusedNewLeavesNoLineOpenForTheSearchText) {
  writeStore(kBook);
  writeFile(kDeletedPath, be32(1) + be32(3));  // lists record 3, which is live: a corrupt list
  startShell();
  showCurrentTab(app);
  std::string before = storeSnapshot();
  button(kNew);
  EXPECT_EQ(message(), "INDEX CORRUPT: REBUILD");
  type("ZZ");  // what looks like the search field must not become a name line of the current record
  press(XK_Return);
  EXPECT_EQ(bytesAt(kRecordPath, 2048 + 32, 6),
            "\x05"
            "ALPHA");
  EXPECT_TRUE(storeSnapshot() == before);
  EXPECT_EQ(app.record, 1);
}
