#include "shell/editor.h"

#include <gtest/gtest.h>
// gtest before Xlib, whose macros clash with its names
#include <X11/X.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "shell/clipboard.h"
#include "shell/keyboard.h"
#include "shell/message.h"
#include "shell/shell.h"
#include "store/record.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
struct Call {
  int panel, row, action;
  bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
std::string stored[15][16];  // what each panel's row holds "on disk"
Panel fakes[15];             // the program's panel table with fakeEdit for every panel

// Stands in for a tab's edit function: records the call and moves text between
// `stored` and the edit buffer as a real one moves it between file and buffer.
void fakeEdit(AppState& app, EditAction action) {
  Editor& ed = app.editor;
  calls.push_back({ed.openPanel, ed.openRow, action});
  setupField(app);
  if (action == 0 || action == 1) {
    const std::string& s = stored[ed.openPanel][ed.openRow];
    ed.length = static_cast<int>(s.size());
    s.copy(ed.buffer, s.size());
    ed.buffer[ed.length] = 0;
  } else if (action == 2 && ed.pendingEdit == ed.openPanel) {
    stored[ed.openPanel][ed.openRow].assign(ed.buffer, ed.length);
    ed.pendingEdit = -1;
  }
}

class FieldEditor : public ::testing::Test {
 protected:
  AppState& app = shellApp();
  Editor& ed = app.editor;
  void SetUp() override {
    app = AppState{};
    app.pages = &shellPages();
    useProgramTables();
    for (int p = 0; p < 15; ++p) {
      fakes[p] = ed.panels[p];
      fakes[p].edit = fakeEdit;
    }
    ed.panels = fakes;
    for (auto& p : stored)
      for (auto& r : p) r.clear();
    calls.clear();
    app.record = 1;
    clearRecorded();
  }
  void open(int panel, int row, const std::string& text) {
    stored[panel][row] = text;
    ed.openPanel = panel;
    ed.openRow = ed.lastOpenedRow = row;
    ed.pendingEdit = -1;
    ed.cursor = 0;
    fakeEdit(app, kEditOpen);
    calls.clear();
    clearRecorded();
  }
  std::string buffer() const { return std::string(ed.buffer, ed.length); }
};
}  // namespace

TEST_F(FieldEditor, SearchFieldRowsWrapAndUseActionZeroThenOpen) {
  open(0, 4, "");
  press(XK_Down);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 4, 0}, {0, 0, 1}}));
  EXPECT_EQ(ed.openRow, 0);
  EXPECT_EQ(ed.lastOpenedRow, 0);
  calls.clear();
  press(XK_Up);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 0, 0}, {0, 4, 1}}));
  EXPECT_EQ(ed.openRow, 4);
}

TEST_F(FieldEditor, ReturnInTheSearchFieldSearchesWithoutMoving) {
  open(0, 2, "");
  press(XK_Return);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 2, 2}}));
  EXPECT_EQ(ed.openRow, 2);
  calls.clear();
  press(XK_Down);  // Return is over: Down moves on as Down does
  EXPECT_EQ(calls, (std::vector<Call>{{0, 2, 0}, {0, 3, 1}}));
}

TEST_F(FieldEditor, ReturnSavesTheRowAndOpensTheNextOne) {
  open(1, 13, "OLD");
  type("x");
  EXPECT_EQ(ed.pendingEdit, 1);
  press(XK_Return);
  EXPECT_EQ(stored[1][13], "XLD");  // cross references take code characters
  EXPECT_EQ(calls, (std::vector<Call>{{1, 13, 2}, {1, 0, 1}}));
  EXPECT_EQ(ed.cursor, 0);
  calls.clear();
  press(XK_Up);  // from row 0 up to the last row
  EXPECT_EQ(calls, (std::vector<Call>{{1, 0, 2}, {1, 13, 1}}));
}

TEST_F(FieldEditor, SaveAndMoveByPanel) {
  struct Case {
    int panel, row;
    std::vector<Call> expected;
  };
  const Case cases[] = {
      {4, 0, {{4, 0, 2}}},             // SIC: saved, no move
      {5, 0, {{5, 0, 2}}},             // selector code: saved, no move
      {6, 1, {{6, 1, 2}, {6, 0, 1}}},  // dates wrap within rows 0 and 1
      {7, 3, {}},                      // diary date: nothing at all
      {8, 3, {}},                      // diary text: nothing at all
      {9, 15, {{9, 15, 2}, {9, 0, 1}}},
      {10, 2, {{10, 2, 2}, {10, 3, 1}}},
      {2, 5, {{2, 5, 2}, {2, 6, 1}}},
      {3, 5, {{3, 5, 2}, {3, 6, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    open(c.panel, c.row, "");
    press(XK_Return);
    EXPECT_EQ(calls, c.expected);
  }
}

TEST_F(FieldEditor, ReturnInADiaryFieldMovesTheDrawnCursorHome) {
  for (int panel : {7, 8}) {
    SCOPED_TRACE(panel);
    open(panel, 3, "12 MAR 2024");
    press(XK_End);
    clearRecorded();
    press(XK_Return);
    EXPECT_EQ(ed.cursor, 0);
    EXPECT_TRUE(calls.empty());
    // The cursor after the text is erased and drawn again before the first character.
    const int x = fakes[panel].x - 1, y = fakes[panel].y + 3 * 17;
    bool erased = false;
    for (const Op& op : recorded)
      erased |= op.kind == Op::Line && op.colour == kPanel && op.x == x + 66 && op.y == y - 11;
    EXPECT_TRUE(erased);
    ASSERT_FALSE(recorded.empty());
    const Op& cur = recorded.back();
    EXPECT_TRUE(cur.kind == Op::Line && cur.colour == kGood && cur.x == x && cur.y == y - 11);
    type("2");  // typed where the cursor is seen
    EXPECT_EQ(buffer(), "22 MAR 2024");
  }
}

TEST_F(FieldEditor, EscapeRedrawsTheStoredValueAndAFollowingReturnWritesNothing) {
  open(1, 3, "HIGH STREET");
  type("LOW");
  press(XK_Escape);
  EXPECT_EQ(calls, (std::vector<Call>{{1, 3, 0}}));
  EXPECT_EQ(buffer(), "HIGH STREET");
  EXPECT_EQ(ed.openPanel, -1);
  EXPECT_EQ(ed.pendingEdit, -1);
  calls.clear();
  press(XK_Return);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(stored[1][3], "HIGH STREET");
}

TEST_F(FieldEditor, CharactersAreCheckedByPanelAndRow) {
  struct Case {
    int panel, row;
    const char* typed;
    const char* result;
  };
  const Case cases[] = {
      {1, 7, "01a2-3 +b", "012-3 +"},        // phone number: no letters
      {1, 1, "ab-1", "AB-1"},                // search code: capitals, digits, space + -
      {1, 6, "sw1a 1aa", "SW1A 1AA"},        // postal code
      {1, 13, "x.y", "XY"},                  // cross reference
      {1, 8, "07700 900x", "07700 900"},     // mobile: phone characters
      {1, 0, "Smith & Co.", "Smith & Co."},  // company: anything
      {0, 0, "12a3", "123"},                 // RecNum: digits
      {0, 1, "sm/i", "SMI"},
      {0, 3, "+44 1x", "+44 1"},
      {0, 4, "any #text", "any #text"},
      {4, 0, "1a2b3", "123"},  // SIC: digits only
      {5, 0, "ab!c", "ABC"},
      {6, 0, "01 jan", "01 JAN"},
      {7, 0, "3 feb?", "3 FEB"},
      {8, 0, "Call back!", "Call back!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed));
    open(c.panel, c.row, "");
    type(c.typed);
    EXPECT_EQ(buffer(), c.result);
  }
}

TEST_F(FieldEditor, KeysOutsideTheTableAndShiftChangeNothing) {
  open(1, 0, "ACME");
  for (int k : {XK_F1, XK_Shift_L, XK_Shift_R, 0x7f + 1, 31}) press(k);
  EXPECT_EQ(buffer(), "ACME");
  EXPECT_EQ(ed.pendingEdit, -1);
  EXPECT_TRUE(calls.empty());
  open(0, 2, "LS1");  // Tab moves only where Down saves and opens the next row: not in the search field
  press(XK_Tab);
  press(XK_ISO_Left_Tab);
  EXPECT_TRUE(calls.empty());
  open(1, 3, "Mill Lane");  // there, as Down and Up
  press(XK_Tab);
  press(XK_ISO_Left_Tab);
  EXPECT_EQ(calls, (std::vector<Call>{{1, 3, kEditSave}, {1, 4, kEditOpen}, {1, 4, kEditSave}, {1, 3, kEditOpen}}));
}

TEST_F(FieldEditor, NoOpenFieldMeansKeysNeitherActNorDraw) {
  ed.openPanel = 0;
  ed.openRow = -1;  // as showCurrentTab leaves it
  for (int k : {int{'a'}, XK_Return, XK_Up, XK_Down, XK_Left, XK_BackSpace, XK_Escape, XK_Insert, XK_Home}) press(k);
  ed.openPanel = -1;
  ed.openRow = 2;  // as Escape leaves it
  for (int k : {int{'a'}, XK_Return, XK_Down, XK_Right, XK_Delete, XK_End}) press(k);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(recorded.empty());
  EXPECT_FALSE(ed.insertMode);
}

TEST_F(FieldEditor, InsertModeShiftsTextAndSwitchesOffWhenFull) {
  open(1, 3, "ABCD");
  press(XK_Insert);
  EXPECT_TRUE(ed.insertMode);
  const Op* ind = textAt(276, 70);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->s, "INSERT");
  EXPECT_EQ(ind->colour, kGood);
  ed.cursor = 1;
  type("xy");
  EXPECT_EQ(buffer(), "AxyBCD");
  EXPECT_EQ(ed.cursor, 3);

  open(1, 1, "0123456789ABCDEF");  // a full 16-character search code, insert mode still on
  EXPECT_TRUE(ed.insertMode);
  ed.cursor = 4;
  type("z");
  EXPECT_FALSE(ed.insertMode);
  EXPECT_TRUE(filled(276, 60, 36, 11, kPanel));  // erased in the panel's grey
  EXPECT_EQ(buffer(), "0123Z56789ABCDEF");
}

TEST_F(FieldEditor, TypingPastAFullFieldKeepsTheTextButMarksItChanged) {
  open(1, 1, "0123456789ABCDEF");
  ed.cursor = 16;
  type("Q");
  EXPECT_EQ(buffer(), "0123456789ABCDEF");
  EXPECT_EQ(ed.pendingEdit, 1);
}

TEST_F(FieldEditor, InsertIsOfferedOnlyWhereThePanelAllowsIt) {
  for (int panel : {0, 4, 5, 6, 7, 11, 12, 13, 14}) {
    SCOPED_TRACE(panel);
    open(panel, 0, "");
    press(XK_Insert);
    EXPECT_FALSE(ed.insertMode);
    EXPECT_TRUE(recorded.empty());
  }
  struct Allowed {
    int panel, x;
    unsigned long erase;
  };
  for (Allowed a : {Allowed{1, 276, kPanel},
                    {2, 88, kBlack},
                    {3, 245, kBlack},
                    {8, 434, kBlack},
                    {9, 325, kBlack},
                    {10, 434, kBlack}}) {
    SCOPED_TRACE(a.panel);
    open(a.panel, 0, "");
    press(XK_Insert);
    EXPECT_TRUE(ed.insertMode);
    ASSERT_NE(textAt(a.x, 70), nullptr);
    press(XK_Insert);
    EXPECT_FALSE(ed.insertMode);
    EXPECT_TRUE(filled(a.x, 60, 36, 11, a.erase));
  }
}

TEST_F(FieldEditor, CursorKeysWrapAndMove) {
  open(1, 0, "ACME");
  ed.cursor = 4;
  press(XK_Right);
  EXPECT_EQ(ed.cursor, 0);
  press(XK_Left);
  EXPECT_EQ(ed.cursor, 4);
  press(XK_Left);
  EXPECT_EQ(ed.cursor, 3);
  press(XK_Home);
  EXPECT_EQ(ed.cursor, 0);
  press(XK_End);
  EXPECT_EQ(ed.cursor, 4);
  // The last thing drawn is the cursor after the text, in green.
  ASSERT_FALSE(recorded.empty());
  const Op& cur = recorded.back();
  EXPECT_EQ(cur.kind, Op::Line);
  EXPECT_EQ(cur.colour, kGood);
  EXPECT_EQ(cur.x, 124 - 1 + 24);
  EXPECT_EQ(cur.y, 88 - 11);
  EXPECT_EQ(cur.h, 88 + 1);
}

TEST_F(FieldEditor, LeftAndRightSwitchInsertModeOff) {
  open(1, 0, "AB");
  press(XK_Insert);
  press(XK_Left);
  EXPECT_FALSE(ed.insertMode);
}

TEST_F(FieldEditor, BackSpaceAndDeleteAtTheEdgesChangeNothing) {
  open(1, 0, "ACME");
  ed.cursor = 0;
  press(XK_BackSpace);
  EXPECT_EQ(buffer(), "ACME");
  EXPECT_EQ(ed.cursor, 0);
  EXPECT_EQ(ed.pendingEdit, 1);
  ed.cursor = 4;
  press(XK_Delete);
  EXPECT_EQ(buffer(), "ACME");
  ed.cursor = 2;
  press(XK_BackSpace);
  EXPECT_EQ(buffer(), "AME");
  EXPECT_EQ(ed.cursor, 1);
  press(XK_Delete);
  EXPECT_EQ(buffer(), "AE");
  EXPECT_EQ(ed.cursor, 1);
  EXPECT_EQ(ed.buffer[2], 0);
}

TEST_F(FieldEditor, TypingRedrawsOnlyTheOpenField) {
  open(1, 2, "");
  type("A");
  ASSERT_EQ(recorded.size(), 3u);  // background, text, cursor
  EXPECT_TRUE(filled(124 - 2, 124 - 11, 6 * 30 + 2, 13, kPanel));
  const Op* t = textAt(124, 124);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->s, "A");
  EXPECT_EQ(t->colour, kText);
}

TEST(PanelSetup, OffsetsAndLengthsFollowThePanelTable) {
  Editor& ed = shellApp().editor;
  useProgramTables();
  struct Case {
    int panel, row, rec;
    long sb;
    int le, x, y;
  };
  const Case cases[] = {
      {1, 0, 3, 3 * 2048L, 30, 124, 88},
      {1, 13, 3, 3 * 2048L + 32 * 13, 16, 124, 88 + 18 * 13},
      {2, 4, 3, 32 * 4, 15, 30, 88 + 17 * 4},
      {4, 0, 2, 2 * 2048L + 488, 5, 370, 215},
      {5, 0, 2, 2 * 2048L + 492, 20, 327, 275},
      {6, 1, 2, 2 * 2048L + 452, 11, 297, 343},
      {7, 15, 1, 2048L + 512 + 64 * 15, 11, 30, 90 + 17 * 15},
      {8, 2, 1, 2048L + 516 + 128, 59, 118, 124},
      {9, 1, 1, 8704 + 32, 25, 212, 104},
      {10, 15, 5, 5 * 2048L + 1536 + 240, 15, 380, 87 + 255},
      {14, 0, 1, 2048L, 11, 380, 342},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    ed.openPanel = c.panel;
    ed.openRow = c.row;
    shellApp().record = c.rec;
    setupField(shellApp());
    EXPECT_EQ(ed.fieldOffset, c.sb);
    EXPECT_EQ(ed.limit, c.le);
    EXPECT_EQ(ed.boxWidth, 6 * (c.le + 1));
    EXPECT_EQ(ed.fieldX, c.x);
    EXPECT_EQ(ed.fieldBaseline, c.y);
  }
}

// Keys as the input method gives them: keysym, the key's symbol in the first layout,
// the modifiers held and the characters made.
TEST_F(FieldEditor, Latin1LettersAreTypedWhereAnyCharacterIsAndRefusedInCodeAndPhoneLines) {
  struct Case {
    int panel, row;
    const char* result;
  };
  const Case cases[] = {
      {1, 0, "Zo\xEB M\xFC\xDF\xA3"},  // Company Name takes any character
      {8, 0, "Zo\xEB M\xFC\xDF\xA3"},  // a diary text too
      {1, 1, "ZO M"},                  // SEARCH CODE: code characters only
      {1, 7, " "},                     // PHONE NUMBER
      {4, 0, ""},                      // the SIC code: digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel) + "/" + std::to_string(c.row));
    open(c.panel, c.row, "");
    for (int ch : {int{'Z'}, int{'o'}, 0xEB, int{' '}, int{'M'}, 0xFC, 0xDF, 0xA3})
      typeKey(shellApp(), static_cast<unsigned long>(ch), 0, 0, {ch});
    EXPECT_EQ(buffer(), c.result);
  }
}

// A character outside Latin-1 is typed as its nearest Latin-1 text, or left out when it
// has none; either way the message line says so, once for the key. Control characters
// are refused without a word.
TEST_F(FieldEditor, CharactersOutsideLatin1BecomeTheirStandInsWithOneMessage) {
  struct Case {
    int panel, row;
    std::vector<int> typed;
    const char* result;
    bool said;
  };
  const Case cases[] = {
      {1,
       0,
       {0x141, 0xF3, 'd', 0x17A},
       "ABL\xF3"
       "dz",
       true},  // Łódź: Ł and ź have no Latin-1 form
      {1, 0, {0x20AC, '5'}, "ABEUR5", true},
      {1, 0, {0x151, 0x2014, 0x201C, 0x201D}, "AB\xF6-\"\"", true},  // ő, an em dash, curly quotes
      {1, 0, {0x152, 0x1F600, 0x65E5, -1}, "ABOE", true},            // Œ spelt out; emoji, CJK, bad UTF-8 left out
      {1, 1, {0xE9, 0x141}, "ABL", true},                            // a code line refuses é but takes L
      {1, 0, {0x9F, 0x85, 27, 127, 'x'}, "ABx", false},              // control characters: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    open(c.panel, c.row, "AB");
    ed.cursor = 2;
    showMessage(kMsgNone);
    clearRecorded();
    typeKey(app, 0, 0, 0, c.typed);
    EXPECT_EQ(buffer(), c.result);
    int said = 0;
    for (const Op& op : recorded) said += op.kind == Op::Text && op.s == "Some characters changed.";
    EXPECT_EQ(said, c.said ? 1 : 0);
  }
}

TEST_F(FieldEditor, ControlOrAltTypesNothingAndEditingKeysGoByTheirKeysym) {
  AppState& app = shellApp();
  open(6, 0, "01 JAN 2024");
  ed.cursor = 3;
  typeKey(app, XK_a, XK_a, ControlMask, {1});  // Ctrl+A as the input method makes it
  typeKey(app, XK_a, XK_a, ControlMask, {'a'});
  typeKey(app, XK_w, XK_w, Mod1Mask, {'w'});  // Alt+W, the key of no button of the page
  EXPECT_EQ(buffer(), "01 JAN 2024");
  EXPECT_EQ(ed.pendingEdit, -1);
  typeKey(app, XK_f, XK_f, Mod5Mask, {'F'});  // AltGr is not Alt
  EXPECT_EQ(buffer(), "01 FAN 2024");
  typeKey(app, XK_BackSpace, XK_BackSpace, 0, {8});
  EXPECT_EQ(buffer(), "01 AN 2024");
  typeKey(app, XK_Escape, XK_Escape, ControlMask, {27});
  EXPECT_EQ(ed.openPanel, -1);  // Escape acts held with Control too
}

TEST_F(FieldEditor, CtrlVPastesTheFirstLineThroughTheFieldsRulesAndLength) {
  AppState& app = shellApp();
  offerSelections("ab-1 \xE9toile x\nSECOND LINE\n", 0);
  open(1, 1, "");  // SEARCH CODE: 16 code characters
  typeKey(app, XK_v, XK_v, ControlMask, {0x16});
  EXPECT_EQ(buffer(), "AB-1 TOILE X");
  EXPECT_EQ(ed.pendingEdit, 1);
  open(1, 0, "");
  typeKey(app, 0x6cd /* Cyrillic_em, where v is in the first layout */, XK_v, ControlMask, {0x16});
  EXPECT_EQ(buffer(), "ab-1 \xE9toile x");
  offerSelections(std::string(40, 'q'), 0);
  open(1, 1, "");
  typeKey(app, XK_V, XK_v, ControlMask | ShiftMask, {0x16});
  EXPECT_EQ(buffer(), std::string(16, 'Q'));
  ed.openPanel = -1;  // no field open: nothing is pasted and nothing drawn
  clearRecorded();
  typeKey(app, XK_v, XK_v, ControlMask, {0x16});
  EXPECT_TRUE(recorded.empty());
}

// A field opened holding a placeholder (what NEW put there, blanks or zeros) takes the
// first character typed in its place; any other text is typed into as before.
TEST_F(FieldEditor, APlaceholderGivesWayToTheFirstCharacter) {
  struct Case {
    int panel, row;
    std::string text;
    const char* placeholder;
    const char* typed;
    const char* result;
  };
  const Case cases[] = {
      {1, 0, "NEW", "NEW", "Al", "Al"},
      {1, 7, "000", "000", "0113", "0113"},
      {1, 4, "   ", "NEW", "York", "York"},
      {1, 4, "", "NEW", "York", "York"},
      {1, 4, "Bristol", "NEW", "Bath", "BrBathl"},  // no placeholder: typed over from the cursor
      {1, 4, "NEWS", "NEW", "AB", "NEAB"},
      {4, 0, "00000", "", "56101", "56101"},
      {5, 0, std::string(20, '\0'), "", "SPRING", "SPRING"},
      {6, 0, "00 MMM 0000", "00 MMM 0000", "12 JAN 2024", "12 JAN 2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.panel, c.row, c.text);
    ed.cursor = 2;
    offerPlaceholder(ed, c.placeholder);
    type(c.typed);
    EXPECT_EQ(buffer(), c.result);
  }
  open(4, 0, "00000");  // a refused character leaves the placeholder in place
  offerPlaceholder(ed);
  type("x5");
  EXPECT_EQ(buffer(), "5");
  for (int key : {XK_End, XK_Left, XK_BackSpace}) {  // a cursor or deleting key first: typed into
    SCOPED_TRACE(key);
    open(1, 0, "NEW");
    offerPlaceholder(ed, "NEW");
    press(key);
    type("S");
    EXPECT_NE(buffer(), "S");
  }
  open(1, 0, "NEW");
  offerPlaceholder(ed, "NEW");
  open(1, 2, "NEW");  // another field, opened without asking: typed into
  type("A");
  EXPECT_EQ(buffer(), "AEW");
}

// Ctrl+U empties the open field, which then counts as changed and saves empty.
TEST_F(FieldEditor, CtrlUEmptiesTheOpenField) {
  open(1, 4, "Bristol");
  typeKey(app, XK_u, XK_u, ControlMask, {0x15});
  EXPECT_EQ(buffer(), "");
  EXPECT_EQ(ed.cursor, 0);
  EXPECT_EQ(ed.pendingEdit, 1);
  type("Bath");
  press(XK_Return);
  EXPECT_EQ(stored[1][4], "Bath");
  open(1, 4, "Bath");
  typeKey(app, 0x6c7 /* Cyrillic_ghe, where u is in the first layout */, XK_u, ControlMask, {0x15});
  press(XK_Return);
  EXPECT_EQ(stored[1][4], "");
  ed.openPanel = -1;  // no field open: nothing happens and nothing is drawn
  clearRecorded();
  typeKey(app, XK_u, XK_u, ControlMask, {0x15});
  EXPECT_TRUE(recorded.empty());
}
