// A store write that fails: the page says "NOT WRITTEN: I/O ERROR" in red, a field stays
// open with what was typed (for Return to save again) and the action goes no further.
// Each action runs once with each of its writes, length changes and syncs failing in turn.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/layout.h"
#include "tabs/panels.h"
#include "tests/support/failingfs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {
// Where a save that is done puts the typed text: file, offset and the bytes.
struct Written {
  const char* file;
  long at;
  std::string bytes;
};

struct Action {
  const char* what;
  void (*prepare)();  // from the started page to just before the action
  void (*act)();      // the action whose writes fail in turn
  int panel;          // the field that stays open, -1 for an action of no field
  int row;
  const char* typed;  // what it keeps
  Written saved;      // after the action once the writes work again (Return for a field)
  // For an action of no field: that it went no further after the failure.
  bool (*stopped)(const AppState& app) = nullptr;
};

void tab(int i) { click(30 + 57 * i, 25); }

// The colour of the last text drawn with exactly these characters.
unsigned long colourOfText(const std::string& s) {
  for (auto it = recorded.rbegin(); it != recorded.rend(); ++it)
    if (it->kind == Op::Text && it->s == s) return it->colour;
  return 1;
}

// Whether the last drawing on the diary row with this baseline cleared it: no text and no
// field box on it since.
bool rowBlank(int baseline) {
  for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
    bool onRow = it->y <= baseline - 4 && it->y + it->h >= baseline - 4 && it->x <= 32 && it->x + it->w >= 32;
    if (it->kind == Op::Text && it->y == baseline) return false;
    if (it->kind == Op::Box && onRow) return false;
    if (it->kind == Op::Fill && onRow) return it->colour == kPanel;
  }
  return false;
}

void diaryButton(int i) { click(30 + 76 * i, 370); }

const Action kActions[] = {
    {"ADDRESS: a plain name line",
     [] {
       click(124, 84 + 18 * 3);
       type("ELM ROAD");
     },
     [] { press(XK_Return); },
     kNameLinePanel,
     3,
     "ELM ROAD",
     {kRecordPath, 2048 + 32 * 3, lenText("ELM ROAD")}},
    {"ADDRESS: the search code, with its index",
     [] {
       click(124, 84 + 18);
       type("X");
     },
     [] { press(XK_Return); },
     kNameLinePanel,
     1,
     "XCME",
     {kRecordPath, 2048 + 32, lenText("XCME")}},
    // NEW makes no current record of a record it could not make, and opens none of its lines.
    {"ADDRESS: NEW",
     [] {},
     clickNew,
     -1,
     -1,
     "",
     {kRecordPath, 3, std::string(1, '\3')},
     [](const AppState& app) { return app.record == 1 && app.editor.openPanel != kNameLinePanel; }},
    {"ADDRESS: DELETE",
     [] {},
     clickDelete,
     -1,
     -1,
     "",
     {kRecordPath, 2048, std::string(1, '\x8C')},  // "Company ACME" flagged
     [](const AppState& app) { return app.record == 1; }},
    {"PROFILE: the SIC",
     [] {
       tab(1);
       click(372, 210);
       type("12345");
     },
     [] { press(XK_Return); },
     kSicPanel,
     0,
     "12345",
     {kRecordPath, 2048 + kSicAt, std::string("\0\0\x30\x39", 4)}},
    {"PROFILE: a date",
     [] {
       tab(1);
       click(300, 320);
       type("01 JAN 2024");
     },
     [] { press(XK_Return); },
     kProfileDatePanel,
     0,
     "01 JAN 2024",
     {kRecordPath, 2048 + kProfileDateAt, std::string("\x07\xE8\1\1", 4)}},
    {"PROFILE: a key name",
     [] {
       tab(1);
       click(30, 370);
       click(40, 85 + 17 * 2);
       type("AREA");
     },
     [] { press(XK_Return); },
     kKeyNamePanel,
     2,
     "AREA",
     {"db/contacts.keys", 32 * 2, lenText("AREA")}},
    // The value is drawn unticked, as it was.
    {"PROFILE: a key's value ticked",
     [] {
       tab(1);
       click(40, 85);
     },
     [] { click(150, 85); },
     -1,
     -1,
     "",
     {kRecordPath, 2048 + kValueWords, std::string("\0\1", 2)},
     [](const AppState&) { return textAt(140, 88) && textAt(140, 88)->colour == kLabel; }},
    // A new entry whose date was not written shows the row as the file holds it, blank,
    // opens no field on it and leaves NEW ENTRY unlit, for a press to start it again.
    {"DIARY: NEW ENTRY's date",
     [] { tab(2); },
     [] { diaryButton(0); },
     -1,
     -1,
     "",
     {kRecordPath, 2048 + kDiaryAt + 64, std::string("\x07\xE8\6\x0F", 4)},
     [](const AppState& app) {
       return app.editor.openPanel < 0 && app.editor.pendingEdit < 0 && rowBlank(90 + 17) &&
              colourOfText("NEW ENTRY") == kLabel;
     }},
    {"DIARY: an entry's text",
     [] {
       tab(2);
       diaryButton(2);
       click(150, 81);
       type("CALL");
     },
     [] { diaryButton(2); },
     kDiaryTextPanel,
     0,
     "FIRSTCALL",
     {kRecordPath, 2048 + kDiaryAt + 4, lenText("FIRSTCALL")}},
    // An entry that was not made gets no text field, nor one whose date was not written.
    {"DIARY: an entry inserted",
     [] {
       tab(2);
       diaryButton(3);
     },
     [] { click(150, 81); },
     -1,
     -1,
     "",
     {kRecordPath, 2048 + kDiaryAt + 64 + 4, lenText("FIRST")},
     [](const AppState& app) { return app.editor.openPanel != kDiaryTextPanel; }},
    // The page shows the diary as the file holds it.
    {"DIARY: an entry deleted",
     [] {
       tab(2);
       diaryButton(4);
     },
     [] { click(150, 81); },
     -1,
     -1,
     "",
     {kRecordPath, 2048 + kDiaryAt + 4, std::string(1, '\0')},
     [](const AppState&) { return (textAt(118, 90) != nullptr) == (recordBytes(1, kDiaryAt + 4, 1)[0] != 0); }},
    {"DATA: a value",
     [] {
       tab(3);
       click(340, 370);
       click(390, 80);
       type("42");
     },
     [] { press(XK_Return); },
     kDataValuePanel,
     0,
     "42",
     {kRecordPath, 2048 + kDataAt, lenText("42")}},
    {"DATA: a label",
     [] {
       tab(3);
       click(260, 370);
       click(220, 80 + 17);
       type("SIZE");
     },
     [] { press(XK_Return); },
     kDataLabelPanel,
     1,
     "SIZE",
     {"db/contacts.keys", 8704 + 32, lenText("SIZE")}},
};

// Two records ("ACME", "BETA"), a first diary entry and a named key with a value; the
// files have room for more, so that an action's writes are its own and grow no file.
void writeFixture() {
  writeStore({rec("ACME"), rec("BETA")}, 16);
  writeAt(kRecordPath, 3 * 2048, std::string(16 * 2048, '\0'));  // sixteen free slots
  writeAt(kDeletedPath, 4, std::string(4 * 16, '\0'));           // room for sixteen deleted
  writeRecordBytes(1, kDiaryAt, diaryEntry(2020, 1, 1, "FIRST"));
  writeKeysBytes(keyNameAt(0), keySlot("KIND"));
  writeKeysBytes(keyValueAt(0, 0), keySlot("SHOP"));
}

// The failing seam under the program's store for one run, taken away with the store.
struct FailingSeam {
  FailingFs fs{filesFs(), -1};
  FailingSeam() { setTestFs(&fs); }
  ~FailingSeam() {
    closeOpenStore(shellApp());
    setTestFs(nullptr);
  }
};
}  // namespace

TEST(NotWritten, AFailedWriteIsSaidAndKeepsTheFieldOpenWithWhatWasTyped) {
  for (const Action& a : kActions) {
    for (long k = 0;; ++k) {
      SCOPED_TRACE(std::string(a.what) + ", failing operation " + std::to_string(k));
      Workdir w("/dev/shm");  // in memory: each run syncs its writes
      writeFixture();
      FailingSeam seam;
      FailingFs& failing = seam.fs;
      setTodayTo(2024, 6, 15);
      AppState& app = startShell();
      showCurrentTab(app);
      a.prepare();
      std::string before = readFile(kRecordPath) + readFile("db/contacts.keys");
      failing.failAt(k);
      clearRecorded();
      testing::internal::CaptureStderr();
      a.act();
      std::string err = testing::internal::GetCapturedStderr();
      if (failing.opsSeen <= k) {  // the action is over before operation k: every one was tried
        EXPECT_GT(k, 0) << "the action writes nothing";
        break;
      }
      // The journal's marks are the store's own: it goes on without one, and its result
      // says the action was done.
      if (failing.failedFile == "db/contacts.jnl") continue;
      EXPECT_EQ(messageShown(), "NOT WRITTEN: I/O ERROR");
      EXPECT_EQ(colourOfText("NOT WRITTEN: I/O ERROR"), kBad);
      EXPECT_NE(err.find("Cannot write " + failing.failedFile + "\n"), std::string::npos) << err;
      const Editor& ed = app.editor;
      if (a.panel >= 0) {
        EXPECT_EQ(ed.openPanel, a.panel);
        EXPECT_EQ(ed.openRow, a.row);
        EXPECT_EQ(ed.pendingEdit, a.panel);
        EXPECT_EQ(std::string(ed.buffer, ed.length), a.typed);
        ASSERT_NE(textAt(ed.fieldX, ed.fieldBaseline), nullptr);
        EXPECT_EQ(textAt(ed.fieldX, ed.fieldBaseline)->s, a.typed);
        EXPECT_EQ(textAt(ed.fieldX, ed.fieldBaseline)->colour, kText);
        // Once the disk takes writes again, the same keys save what was typed.
        failing.failAt(-1);
        a.act();
        EXPECT_EQ(bytesAt(a.saved.file, a.saved.at, static_cast<long>(a.saved.bytes.size())), a.saved.bytes);
      } else {
        EXPECT_TRUE(a.stopped(app));
        if (k == 0) {  // nothing reached the files
          EXPECT_TRUE(readFile(kRecordPath) + readFile("db/contacts.keys") == before);
        }
      }
    }
  }
}

// The same actions with nothing failing write what the table says, and say no NOT WRITTEN.
TEST(NotWritten, TheActionsWriteWhenTheDiskTakesThem) {
  for (const Action& a : kActions) {
    SCOPED_TRACE(a.what);
    Workdir w;
    writeFixture();
    setTodayTo(2024, 6, 15);
    AppState& app = startShell();
    showCurrentTab(app);
    a.prepare();
    a.act();
    if (a.panel >= 0) {
      EXPECT_NE(app.editor.pendingEdit, a.panel);
    }
    EXPECT_FALSE(drewText("NOT WRITTEN"));
    EXPECT_EQ(bytesAt(a.saved.file, a.saved.at, static_cast<long>(a.saved.bytes.size())), a.saved.bytes);
  }
}
