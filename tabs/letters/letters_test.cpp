#include "tabs/letters/letters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
enum { kLetter = 0, kRegion = 1, kProfile = 2, kMedium = 3 };

void startLetters(const std::vector<std::string>& records = {slot({{7, "123"}})}) {
  AppState& app = shellApp();
  writeEmptyStore();
  writeRecords(records);
  startShell();
  app.tab = 6;
  showCurrentTab(app);
  recordLaunches();
}

void choose(int column, int row) { click(24 + 57 * column + 20, 80 + 25 * row + 10); }

unsigned long labelColour(int column, int row) {
  const Op* t = textAt(24 + 57 * column + (column == 3 ? 11 : 9), 95 + 25 * row);
  return t ? t->colour : 0x123456;
}

// Texts drawn since the last clearRecorded, as "x,y:text".
std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (const Op& op : recorded)
    if (op.kind == Op::Text) out.push_back(std::to_string(op.x) + "," + std::to_string(op.y) + ":" + op.s);
  return out;
}
}  // namespace

TEST(LettersPage, HeadingsStepsAndButtons) {
  Workdir w;
  startLetters();
  struct Heading {
    int x;
    const char* s;
  };
  for (Heading h : {Heading{33, "LETTER"}, {90, "REGION"}, {144, "PROFILE"}, {204, "MEDIUM"}, {261, "OUTPUT FILE"}}) {
    ASSERT_NE(textAt(h.x, 70), nullptr) << h.s;
    EXPECT_EQ(textAt(h.x, 70)->s, h.s);
    EXPECT_EQ(textAt(h.x, 70)->colour, kBox);
  }
  const Op* step = textAt(24, 230 + 18 * 6);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->s,
            std::string("   Generation of the output file will then commence automatically.") + std::string(8, ' '));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(textAt(24, 230 + 18 * i)->s.size(), 74u);
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < 5; ++j) {
      EXPECT_TRUE(filled(24 + 57 * c, 80 + 25 * j, 53, 21, kPanel));
      EXPECT_EQ(labelColour(c, j), kLabel);
    }
  EXPECT_EQ(textAt(24 + 57 * 3 + 11, 95 + 25 * 4)->s, "-----");
  EXPECT_EQ(textAt(24 + 57 * 2 + 9, 95)->s, "LIST 0");
  struct Bottom {
    int x;
    const char* s;
  };
  for (Bottom b : {Bottom{38, "EDIT"}, {92, "MERGE"}, {149, "     "}, {209, "    "}, {380, "    "}, {437, "HELP"}}) {
    ASSERT_NE(textAt(b.x, 375), nullptr) << b.s;
    EXPECT_EQ(textAt(b.x, 375)->s, b.s);
  }
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(filled(24 + 57 * i, 360, 53, 21, kPanel));
  EXPECT_FALSE(filled(252, 80, 224, 121, kBlack));  // the output column is left alone
}

TEST(LettersPage, OneChoicePerColumn) {
  TabPages& pages = shellPages();
  Workdir w;
  startLetters();
  choose(kLetter, 2);
  EXPECT_EQ(pages.letters.choices[kLetter], 4);
  EXPECT_EQ(labelColour(kLetter, 2), kText);
  choose(kLetter, 2);
  EXPECT_EQ(pages.letters.choices[kLetter], 0);
  EXPECT_EQ(labelColour(kLetter, 2), kLabel);
  choose(kLetter, 2);
  choose(kLetter, 4);
  EXPECT_EQ(pages.letters.choices[kLetter], 16);
  EXPECT_EQ(labelColour(kLetter, 2), kLabel);
  EXPECT_EQ(labelColour(kLetter, 4), kText);
  choose(kProfile, 0);
  click(100, 300);  // MERGE, judged by x alone
  EXPECT_EQ(pages.letters.choices[kProfile], 1);
  EXPECT_EQ(pages.letters.litButtons, 2);
  EXPECT_EQ(textAt(92, 375)->colour, kText);
  EXPECT_EQ(highestLitBit(0), -1);
  EXPECT_EQ(highestLitBit(0b10110), 4);
}

TEST(LettersPage, LightingAMediumGeneratesAndNamesTheFile) {
  Workdir w;
  startLetters();
  writeList("geo/geolst1.dat", {1});
  choose(kRegion, 1);
  clearRecorded();
  choose(kMedium, 1);  // PMAIL
  EXPECT_EQ(readFile("targets/pmail1N.txt").substr(0, 34), "# MAILING CSV LIST GEO 1 KEY -1 ON");
  std::vector<std::string> t = texts();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
            (std::vector<std::string>{"252,119:Generating the output file...", "260,119:pmail1N.txt",
                                      "335,119:Click to view."}));
  EXPECT_EQ(textAt(252, 119)->colour, kBox);
  EXPECT_EQ(textAt(260, 119)->colour, kGood);
  EXPECT_EQ(textAt(335, 119)->colour, kLabel);

  unlink("targets/pmail1N.txt");
  clearRecorded();
  choose(kMedium, 1);  // unlit again: the column is cleared and nothing is written
  EXPECT_EQ(shellPages().letters.choices[kMedium], 0);
  EXPECT_EQ(fileSize("targets/pmail1N.txt"), -1);
  EXPECT_TRUE(filled(252, 80, 224, 121, kBlack));
  EXPECT_EQ(textAt(260, 119), nullptr);
}

// The progress line must reach the display before the file is written, or a long
// generation shows nothing until it is over.
TEST(LettersPage, ProgressIsSentToTheScreenBeforeGenerating) {
  Workdir w;
  startLetters();
  writeList("geo/geolst1.dat", {1});
  choose(kRegion, 1);
  clearRecorded();
  choose(kMedium, 0);
  auto progress = std::find_if(recorded.begin(), recorded.end(), [](const Op& op) {
    return op.kind == Op::Text && op.s == "Generating the output file...";
  });
  ASSERT_NE(progress, recorded.end());
  ASSERT_NE(progress + 1, recorded.end());
  EXPECT_EQ((progress + 1)->kind, Op::Flush);
}

// A medium with no list lit, or with a chosen list that selects no record, writes
// nothing and says why in red where the file's name would be, with no invitation to view
// it; a file of that name from before stays as it was.
TEST(LettersPage, NoListOrAnEmptyListWritesNothingAndSaysSo) {
  TabPages& pages = shellPages();
  Workdir w;
  startLetters({slot({{7, "111"}}), slot({{7, "222"}})});
  writeList("geo/geolst1.dat", {1});
  writeList("key/keylst0.dat", {});
  writeFile("targets/bmail21.txt", "earlier\n");
  struct Case {
    int region, profile;  // -1: none lit
    const char* file;
    const char* said;
  };
  const Case cases[] = {
      {-1, -1, "targets/bmailNN.txt", "NO LIST CHOSEN"},
      {2, -1, "targets/bmail2N.txt", "REGION LIST 2 IS EMPTY"},  // no such file
      {1, 0, "targets/bmail10.txt", "PROFILE LIST 0 IS EMPTY"},  // a list of no numbers
      {2, 1, "targets/bmail21.txt", "REGION LIST 2 IS EMPTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    pages.letters.choices[kRegion] = c.region < 0 ? 0 : 1 << c.region;
    pages.letters.choices[kProfile] = c.profile < 0 ? 0 : 1 << c.profile;
    pages.letters.choices[kMedium] = 0;
    clearRecorded();
    choose(kMedium, 0);
    ASSERT_NE(textAt(260, 94), nullptr);
    EXPECT_EQ(textAt(260, 94)->s, c.said);
    EXPECT_EQ(textAt(260, 94)->colour, kBad);
    EXPECT_LE(textAt(260, 94)->s.size(), 23u);
    EXPECT_EQ(textAt(335, 94), nullptr);
    if (std::string(c.file) == "targets/bmail21.txt") EXPECT_EQ(readFile(c.file), "earlier\n");
    else EXPECT_EQ(fileSize(c.file), -1);
    choose(kMedium, 0);  // lit BMAIL unlit: the column is cleared, nothing generated
    EXPECT_EQ(pages.letters.choices[kMedium], 0);
    EXPECT_TRUE(filled(252, 80, 224, 121, kBlack));
  }
  // Lists that hold records but none in common still give a file of its header line.
  writeList("key/keylst3.dat", {2});
  pages.letters.choices[kRegion] = 1 << 1;
  pages.letters.choices[kProfile] = 1 << 3;
  choose(kMedium, 3);
  EXPECT_EQ(readFile("targets/phone13.txt").substr(0, 27), "# PHONE LIST GEO 1 KEY 3 ON");
  EXPECT_EQ(textAt(260, 94 + 25 * 3)->colour, kGood);
}

TEST(LettersPage, EditOpensTheChosenLetterText) {
  TabPages& pages = shellPages();
  Workdir w;
  startLetters();
  click(50, 250);  // EDIT with no letter text: nothing
  EXPECT_EQ(pages.letters.litButtons, 0);
  choose(kLetter, 1);
  click(50, 250);
  EXPECT_EQ(pages.letters.litButtons, 1);
  EXPECT_EQ(textAt(38, 375)->colour, kText);
  EXPECT_EQ(launches(1), std::vector<std::string>{"editor letters/Letter1.txt"});
  click(50, 250);  // finished editing: nothing started
  EXPECT_EQ(pages.letters.litButtons, 0);
  click(50, 250);
  EXPECT_EQ(launches(2).size(), 2u);
  choose(kLetter, 3);  // another text unlights EDIT
  EXPECT_EQ(pages.letters.litButtons, 0);
  EXPECT_EQ(textAt(38, 375)->colour, kLabel);
  EXPECT_EQ(launches(2).size(), 2u);
}

TEST(LettersPage, OutputColumnOpensTheOutputAndHelpIsBesideIt) {
  TabPages& pages = shellPages();
  Workdir w;
  startLetters();
  click(430, 90);
  EXPECT_EQ(launches(1).back(), "editor targets/bmailNN.txt");
  choose(kRegion, 2);
  choose(kProfile, 0);
  click(430, 165);
  EXPECT_EQ(launches(2).back(), "editor targets/phone20.txt");
  EXPECT_EQ(pages.letters.choices[kRegion], 4);
  EXPECT_EQ(pages.letters.choices[kProfile], 1);
  EXPECT_EQ(pages.letters.choices[kMedium], 0);
  for (int x : {150, 260, 400, 420}) click(x, 370);  // the blank buttons and the gap do nothing
  EXPECT_EQ(pages.letters.litButtons, 0);
  click(430, 370);
  EXPECT_EQ(launches(3).back(), "browser " + shellApp().settings.helpBase + "software/qrbn.html#letters");
  EXPECT_EQ(launches(3).size(), 3u);
}
