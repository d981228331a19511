#include "tabs/diary/diary.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "store/namelines.h"
#include "store/record.h"
#include "tabs/panels.h"

namespace {
constexpr int kListTop = 76, kRowPitch = 17, kDateX = 30, kTextX = 118;
constexpr int kDiaryBytes = kDiaryEntries * kDiaryEntryBytes;

constexpr Button kButtons[] = {
    // x   w  label x  hit x range  label
    {24, 72, 33, 24, 95, "NEW ENTRY", 9},     {100, 72, 109, 100, 171, "EDIT DATE", 9},
    {176, 72, 185, 176, 247, "EDIT TEXT", 9}, {252, 72, 269, 252, 323, "INSERT", 6},
    {328, 72, 345, 328, 399, "DELETE", 6},    {404, 72, 428, 404, 475, "HELP", 4},
};
enum {
  kNewEntryButton,
  kEditDateButton,
  kEditTextButton,
  kInsertButton,
  kDeleteButton,
  kHelpButton
};  // button numbers

long diaryAt(int record) { return recordAt(record) + kDiaryAt; }

// Reads the whole diary of the record in one go; what lies past the end of the file reads 0.
void readDiary(const Store& store, int record, unsigned char* d) {
  std::memset(d, 0, kDiaryBytes);
  if (record >= 0) storeRead(store, StoreFile::kRecords, d, kDiaryBytes, diaryAt(record));
}

// Writes entries from..to of d back into the record's diary in one transfer and syncs.
WriteResult writeEntries(Store& store, int record, const unsigned char* d, int from, int to) {
  if (!isRecord(store, record) || from > to) return {WriteResult::kNothing};
  return writeRecordBytes(store, diaryAt(record) + kDiaryEntryBytes * from, d + kDiaryEntryBytes * from,
                          kDiaryEntryBytes * (to - from + 1L));
}

// Entry e dated today, its text `fill` repeated over the 60 bytes after the date.
void fillTodayEntry(unsigned char* d, int e, Date today, unsigned char fill) {
  unsigned char* p = d + kDiaryEntryBytes * e;
  p[0] = static_cast<unsigned char>(today.year >> 8);
  p[1] = static_cast<unsigned char>(today.year);
  p[2] = static_cast<unsigned char>(today.month);
  p[3] = static_cast<unsigned char>(today.day);
  std::memset(p + kDiaryTextAt, fill, kDiaryEntryBytes - kDiaryTextAt);
}

// Entries before the first one of length 0.
int countEntries(const unsigned char* d) {
  int e = 0;
  while (e < kDiaryEntries && d[kDiaryEntryBytes * e + kDiaryTextAt] != 0) ++e;
  return e;
}

// The entry count as the file holds it now: a text saved on the first empty row
// (EDIT TEXT, EDIT DATE) adds an entry without a redraw, and a shunt or a new entry
// working from an older count would overwrite it.
int countStoredEntries(const AppState& app, DiaryPage& page) {
  unsigned char d[kDiaryBytes];
  readDiary(*app.store, app.record, d);
  return page.entryCount = countEntries(d);
}

// Whether the file holds today's date on diary row e of the current record.
bool storeHoldsToday(const AppState& app, int e) {
  unsigned char d[kDiaryBytes];
  readDiary(*app.store, app.record, d);
  if (e < 0 || e >= kDiaryEntries || !isRecord(*app.store, app.record)) return false;
  const unsigned char* p = d + kDiaryEntryBytes * e;
  return (p[0] << 8 | p[1]) == app.today.year && p[2] == app.today.month && p[3] == app.today.day;
}

// A diary field was left open by a mode that ends without saving: drop it and show
// the stored diary, so that a later save cannot write the abandoned typing.
void dropOpenField(AppState& app, DiaryPage& page) {
  Editor& ed = app.editor;
  if (ed.openPanel != kDiaryDatePanel && ed.openPanel != kDiaryTextPanel) return;
  ed.pendingEdit = ed.openPanel = -1;
  showDiary(app, page);
}
}  // namespace

void showDiary(AppState& app, DiaryPage& page) {
  Editor& ed = app.editor;
  clearPanel(ed, kDiaryDatePanel);
  clearPanel(ed, kDiaryTextPanel);
  unsigned char d[kDiaryBytes];
  readDiary(*app.store, app.record, d);
  char t[kDateLen + 1];
  page.entryCount = countEntries(d);
  for (int e = 0; e < page.entryCount; ++e) {
    const unsigned char* p = d + kDiaryEntryBytes * e;
    int len = p[kDiaryTextAt] > kDiaryTextMax ? kDiaryTextMax : p[kDiaryTextAt];
    int y = 90 + kRowPitch * e;
    dateText(p[3], p[2], p[0] << 8 | p[1], t);
    colour(kForm);
    text(kDateX, y, t, kDateLen);
    colour(kLabel);
    text(kTextX, y, reinterpret_cast<const char*>(p + kDiaryTextAt + 1), len);
  }
}

void editDiaryField(AppState& app, EditAction action, DiaryColumn column) {
  Editor& ed = app.editor;
  if (ed.openRow < 0) return;
  ed.openPanel = column == kDiaryText ? kDiaryTextPanel : kDiaryDatePanel;
  setupField(app);
  if (column == kDiaryText) {
    editTextField(ed, *app.store, StoreFile::kRecords, action, isRecord(*app.store, app.record), false, kLabel);
    return;
  }
  clearField(ed);
  if (action == kEditOpen) drawFieldBox(ed);
  if (action == kEditShow || action == kEditOpen) loadDateField(ed, *app.store);
  else if (action == kEditSave && isRecord(*app.store, app.record)) {
    if (keepOpenIfFailed(ed, saveDateField(ed, *app.store, app.record))) return;
  } else if (action == kEditSave) {
    ed.pendingEdit = -1;
  }
  if (action == kEditOpen) {
    offerDatePlaceholder(ed);
    drawCursor(ed);
    ed.pendingEdit = -1;  // just read: nothing pending
  }
  showFieldText(ed, action <= kEditOpen ? kText : kForm);
}

// Saves the date of the open row, then opens its text; false when the date was not
// written: it stays open, and no text is.
bool saveDateThenOpenText(AppState& app) {
  Editor& ed = app.editor;
  editDiaryField(app, kEditSave, kDiaryDate);
  if (saveFailed(ed)) return false;
  ed.pendingEdit = -1;
  editDiaryField(app, kEditOpen, kDiaryText);
  return true;
}

bool putTodayOnOpenRow(AppState& app) {
  Editor& ed = app.editor;
  ed.date = app.today;
  writeEditDate(ed, app.today.day, app.today.month, app.today.year);
  ed.pendingEdit = kDiaryDatePanel;
  return saveDateThenOpenText(app);
}

void saveNewDiaryEntry(AppState& app, DiaryPage& page) {
  editDiaryField(app, kEditSave, kDiaryText);
  if (saveFailed(app.editor)) return;  // the text stays open with what was typed
  showDiary(app, page);
}

bool startDiaryEntry(AppState& app, DiaryPage& page) {
  if (countStoredEntries(app, page) >= kDiaryEntries) {
    if (!shuntFullDiary(app, page)) return false;
  } else {
    app.editor.openRow = page.entryCount;
  }
  if (putTodayOnOpenRow(app) && storeHoldsToday(app, app.editor.openRow)) return true;
  // The date was not written (a write or sync that failed, a slot the store refused): the
  // row is not left showing it as if the entry were made. The field closes, the diary is
  // drawn as the file holds it, and the message line keeps saying why.
  Editor& ed = app.editor;
  ed.pendingEdit = ed.openPanel = -1;
  showDiary(app, page);
  return false;
}

bool shuntFullDiary(AppState& app, DiaryPage& page) {
  unsigned char d[kDiaryBytes];
  readDiary(*app.store, app.record, d);
  std::memmove(d + kDiaryEntryBytes, d + 2 * kDiaryEntryBytes, 14 * kDiaryEntryBytes);  // entry 1 is lost
  fillTodayEntry(d, 15, app.today, 0);
  WriteResult done = writeEntries(*app.store, app.record, d, 1, 15);
  showDiary(app, page);
  if (showIfFailed(done)) return false;
  app.editor.openRow = 15;
  return true;
}

int insertDiaryEntry(AppState& app, DiaryPage& page) {
  unsigned char d[kDiaryBytes];
  readDiary(*app.store, app.record, d);
  int n = page.entryCount = countEntries(d), e = app.editor.openRow;
  if (n > 15 || e < 0 || e >= n) {
    std::printf("LL=%i LN=%i\n", n, e);
    std::fflush(stdout);
    return -1;
  }
  std::memmove(d + kDiaryEntryBytes * (e + 1), d + kDiaryEntryBytes * e, kDiaryEntryBytes * (n - e));
  fillTodayEntry(d, e, app.today, ' ');  // length byte 32, then 32 spaces of text
  WriteResult done = writeEntries(*app.store, app.record, d, e, n);
  showDiary(app, page);
  return showIfFailed(done) ? -1 : 0;
}

int deleteDiaryEntry(AppState& app, DiaryPage& page) {
  unsigned char d[kDiaryBytes];
  readDiary(*app.store, app.record, d);
  int n = page.entryCount = countEntries(d), e = app.editor.openRow;
  if (e < 0 || e > 15 || e >= n) {
    std::printf("delShunt(): LL=%i LN=%i\n", n, e);
    std::fflush(stdout);
    return -1;
  }
  std::memmove(d + kDiaryEntryBytes * e, d + kDiaryEntryBytes * (e + 1), kDiaryEntryBytes * (n - 1 - e));
  std::memset(d + kDiaryEntryBytes * (n - 1), 0, kDiaryEntryBytes);
  WriteResult done = writeEntries(*app.store, app.record, d, e, n - 1);
  showDiary(app, page);
  return showIfFailed(done) ? -1 : 0;
}

void showDiaryButtons(const DiaryPage& page) { drawButtons(kButtons, static_cast<unsigned>(page.litButtons)); }

void showDiaryPage(AppState& app, DiaryPage& page) {
  char contact[kNameLineBytes], company[kNameLineBytes];
  int nc = readNameLine(*app.store, app.record, kContactLine, contact);
  int nm = readNameLine(*app.store, app.record, kCompanyLine, company);
  colour(kLabel);
  text(30, 70, contact, nc);
  text(40 + 6 * nc, 70, company, nm);
  showDiary(app, page);
  showDiaryButtons(page);
}

void handleDiaryClick(AppState& app, DiaryPage& page) {
  if (app.clickY >= kButtonTop) clickDiaryButtons(app, page);
  else clickDiaryList(app, page);
}

void clickDiaryButtons(AppState& app, DiaryPage& page) {
  int i = hitButton(kButtons, app.clickX);
  if (i == kHelpButton) openTabHelp(app);
  else if (i >= 0) pressDiaryButton(app, page, i);
}

void pressDiaryButton(AppState& app, DiaryPage& page, int i) {
  Editor& ed = app.editor;
  if (i < 0 || i > kDeleteButton) return;
  if (page.litButtons >> i & 1) {
    switch (i) {
      case kNewEntryButton:
        saveNewDiaryEntry(app, page);
        if (saveFailed(ed)) return;  // the button stays lit, the text open with what was typed
        break;
      case kEditDateButton:
        if (ed.openPanel == kDiaryDatePanel) {
          editDiaryField(app, kEditSave, kDiaryDate);
          if (saveFailed(ed)) return;
        }
        break;
      case kEditTextButton:
      case kInsertButton:
        if (ed.openPanel == kDiaryTextPanel) {
          editDiaryField(app, kEditSave, kDiaryText);
          if (saveFailed(ed)) return;
        }
        break;
      default: break;
    }
    // The saved field is closed.
    if (ed.openPanel == kDiaryDatePanel || ed.openPanel == kDiaryTextPanel) ed.openPanel = -1;
    page.litButtons &= ~(1 << i);
  } else {
    page.litButtons = 0;
    dropOpenField(app, page);
    // A new entry that could not be started leaves the button unlit: a press starts it again.
    if (i != kNewEntryButton || startDiaryEntry(app, page)) page.litButtons = 1 << i;
  }
  showDiaryButtons(page);
}

void clickDiaryList(AppState& app, DiaryPage& page) {
  Editor& ed = app.editor;
  if (app.clickY < kListTop || app.clickY > 347) return;
  int e = (app.clickY - kListTop) / kRowPitch;
  if (page.litButtons & 1 << kDeleteButton) {
    ed.openRow = e;
    deleteDiaryEntry(app, page);
    page.litButtons &= ~(1 << kDeleteButton);
    showDiaryButtons(page);
  } else if (page.litButtons & 1 << kInsertButton) {
    int open = ed.openRow;
    ed.openRow = e;
    if (insertDiaryEntry(app, page) < 0) {
      ed.openRow = open;  // a text still open stays on its own row, where its save writes it
      return;
    }
    if (!putTodayOnOpenRow(app)) return;
    ed.cursor = 0;
    editDiaryField(app, kEditOpen, kDiaryText);
  } else if (app.clickX >= 24 && app.clickX <= 101 && page.litButtons & 1 << kEditDateButton) {
    if (e > countStoredEntries(app, page)) return;  // editing stays within the entries and the first empty row
    ed.openRow = ed.lastOpenedRow = e;
    ed.cursor = (app.clickX - 28) / 6;
    editDiaryField(app, kEditOpen, kDiaryDate);
  } else if (app.clickX >= 113 && app.clickX <= 474 && page.litButtons & 1 << kEditTextButton) {
    if (e > countStoredEntries(app, page)) return;
    ed.openRow = ed.lastOpenedRow = e;
    ed.cursor = (app.clickX - 116) / 6;
    editDiaryField(app, kEditOpen, kDiaryText);
  }
}

std::span<const KeyedButton> diaryButtons() {
  static const std::vector<KeyedButton> keyed = keyedButtons(kButtons);
  return keyed;
}
