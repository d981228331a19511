#include "tabs/diary/diary.h"

#include <cstdio>
#include <cstring>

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

int diaryLitButtons = 0;
int diaryEntryCount = 0;

namespace {
constexpr int kListTop = 76, kRowPitch = 17, kDateX = 30, kTextX = 118;
constexpr int kDiaryBytes = kDiaryEntries * kDiaryEntryBytes;

constexpr Button kButtons[] = {
    // x   w  label x  hit x range  label
    {24, 72, 33, 24, 95, "NEW ENTRY", 9},     {100, 72, 109, 100, 171, "EDIT DATE", 9},
    {176, 72, 185, 176, 247, "EDIT TEXT", 9}, {252, 72, 269, 252, 323, "INSERT", 6},
    {328, 72, 345, 328, 399, "DELETE", 6},    {404, 72, 428, 404, 475, "HELP", 4},
};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];
enum { bNew, bDate, bText, bInsert, bDelete, bHelp };  // button numbers

long diaryAt() { return recordAt(currentRecord) + kDiaryAt; }

// Reads the whole diary of record currentRecord in one go; what lies past the end of the file reads 0.
void readDiary(unsigned char* d) {
  std::memset(d, 0, kDiaryBytes);
  if (currentRecord >= 0) storeRead(*openStore, StoreFile::kRecords, d, kDiaryBytes, diaryAt());
}

// Writes entries from..to of d back in one transfer and syncs.
WriteResult writeEntries(const unsigned char* d, int from, int to) {
  if (!isRecord(*openStore, currentRecord) || from > to) return {WriteResult::kNothing};
  return writeRecordBytes(*openStore, diaryAt() + kDiaryEntryBytes * from, d + kDiaryEntryBytes * from,
                          kDiaryEntryBytes * (to - from + 1L));
}

// Entry e dated today, its text `fill` repeated over the 60 bytes after the date.
void todayEntry(unsigned char* d, int e, unsigned char fill) {
  unsigned char* p = d + kDiaryEntryBytes * e;
  p[0] = static_cast<unsigned char>(todayYear >> 8);
  p[1] = static_cast<unsigned char>(todayYear);
  p[2] = static_cast<unsigned char>(todayMonth);
  p[3] = static_cast<unsigned char>(todayDay);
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
int freshCount() {
  unsigned char d[kDiaryBytes];
  readDiary(d);
  return diaryEntryCount = countEntries(d);
}

// A diary field was left open by a mode that ends without saving: drop it and show
// the stored diary, so that a later save cannot write the abandoned typing.
void dropField() {
  if (openPanel != kDiaryDatePanel && openPanel != kDiaryTextPanel) return;
  pendingEdit = openPanel = -1;
  showDiary();
}
}  // namespace

void showDiary() {
  clearPanel(kDiaryDatePanel);
  clearPanel(kDiaryTextPanel);
  unsigned char d[kDiaryBytes];
  readDiary(d);
  char t[kDateLen + 1];
  diaryEntryCount = countEntries(d);
  for (int e = 0; e < diaryEntryCount; ++e) {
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

void editDiaryField(EditAction action, DiaryColumn column) {
  if (openRow < 0) return;
  openPanel = column == kDiaryText ? kDiaryTextPanel : kDiaryDatePanel;
  setupField();
  if (column == kDiaryText) {
    editTextField(StoreFile::kRecords, action, isRecord(*openStore, currentRecord), false, kLabel);
    return;
  }
  clearField();
  if (action == kEditOpen) drawFieldBox();
  if (action == kEditShow || action == kEditOpen) loadDateField();
  else if (action == kEditSave && isRecord(*openStore, currentRecord)) saveDateField();
  else if (action == kEditSave) pendingEdit = -1;
  if (action == kEditOpen) {
    drawCursor();
    pendingEdit = -1;  // just read: nothing pending
  }
  showFieldText(action <= kEditOpen ? kText : kForm);
}

void insertToday() {
  editDate = {todayDay, todayMonth, todayYear};
  writeEditDate(todayDay, todayMonth, todayYear);
  pendingEdit = kDiaryDatePanel;
  editDiaryField(kEditSave, kDiaryDate);
  pendingEdit = -1;
  editDiaryField(kEditOpen, kDiaryText);
}

void newDiaryEntry(int flag) {
  if (flag == 1) {
    editDiaryField(kEditSave, kDiaryText);
    showDiary();
    return;
  }
  if (freshCount() >= kDiaryEntries) shuntFullDiary();
  else openRow = diaryEntryCount;
  insertToday();
}

void shuntFullDiary() {
  unsigned char d[kDiaryBytes];
  readDiary(d);
  std::memmove(d + kDiaryEntryBytes, d + 2 * kDiaryEntryBytes, 14 * kDiaryEntryBytes);  // entry 1 is lost
  todayEntry(d, 15, 0);
  writeEntries(d, 1, 15);
  showDiary();
  openRow = 15;
}

int insertDiaryEntry() {
  unsigned char d[kDiaryBytes];
  readDiary(d);
  int n = diaryEntryCount = countEntries(d), e = openRow;
  if (n > 15 || e < 0 || e >= n) {
    std::printf("LL=%i LN=%i\n", n, e);
    std::fflush(stdout);
    return -1;
  }
  std::memmove(d + kDiaryEntryBytes * (e + 1), d + kDiaryEntryBytes * e, kDiaryEntryBytes * (n - e));
  todayEntry(d, e, ' ');  // length byte 32, then 32 spaces of text
  writeEntries(d, e, n);
  showDiary();
  return 0;
}

int deleteDiaryEntry() {
  unsigned char d[kDiaryBytes];
  readDiary(d);
  int n = diaryEntryCount = countEntries(d), e = openRow;
  if (e < 0 || e > 15 || e >= n) {
    std::printf("delShunt(): LL=%i LN=%i\n", n, e);
    std::fflush(stdout);
    return -1;
  }
  std::memmove(d + kDiaryEntryBytes * e, d + kDiaryEntryBytes * (e + 1), kDiaryEntryBytes * (n - 1 - e));
  std::memset(d + kDiaryEntryBytes * (n - 1), 0, kDiaryEntryBytes);
  writeEntries(d, e, n - 1);
  showDiary();
  return 0;
}

void showDiaryButtons() { drawButtons(kButtons, kButtonCount, static_cast<unsigned>(diaryLitButtons)); }

void showDiaryPage() {
  char contact[kNameLineBytes], company[kNameLineBytes];
  int nc = readNameLine(*openStore, currentRecord, kContactLine, contact);
  int nm = readNameLine(*openStore, currentRecord, kCompanyLine, company);
  colour(kLabel);
  text(30, 70, contact, nc);
  text(40 + 6 * nc, 70, company, nm);
  showDiary();
  showDiaryButtons();
}

void handleDiaryClick() {
  if (clickY >= kButtonTop) clickDiaryButtons();
  else clickDiaryList();
}

void clickDiaryButtons() {
  int i = hitButton(kButtons, kButtonCount, clickX);
  if (i == bHelp) tabHelp();
  else if (i >= 0) pressDiaryButton(i);
}

void pressDiaryButton(int i) {
  if (i < 0 || i > bDelete) return;
  if (diaryLitButtons >> i & 1) {
    switch (i) {
      case bNew: newDiaryEntry(1); break;
      case bDate:
        if (openPanel == kDiaryDatePanel) editDiaryField(kEditSave, kDiaryDate);
        break;
      case bText:
      case bInsert:
        if (openPanel == kDiaryTextPanel) editDiaryField(kEditSave, kDiaryText);
        break;
      default: break;
    }
    if (openPanel == kDiaryDatePanel || openPanel == kDiaryTextPanel) openPanel = -1;  // the saved field is closed
    diaryLitButtons &= ~(1 << i);
  } else {
    diaryLitButtons = 0;
    dropField();
    if (i == bNew) newDiaryEntry(0);
    diaryLitButtons = 1 << i;
  }
  showDiaryButtons();
}

void clickDiaryList() {
  if (clickY < kListTop || clickY > 347) return;
  int e = (clickY - kListTop) / kRowPitch;
  if (diaryLitButtons & 1 << bDelete) {
    openRow = e;
    deleteDiaryEntry();
    diaryLitButtons &= ~(1 << bDelete);
    showDiaryButtons();
  } else if (diaryLitButtons & 1 << bInsert) {
    int open = openRow;
    openRow = e;
    if (insertDiaryEntry() < 0) {
      openRow = open;  // a text still open stays on its own row, where its save writes it
      return;
    }
    insertToday();
    cursorPos = 0;
    editDiaryField(kEditOpen, kDiaryText);
  } else if (clickX >= 24 && clickX <= 101 && diaryLitButtons & 1 << bDate) {
    if (e > freshCount()) return;  // editing stays within the entries and the first empty row
    openRow = lastOpenedRow = e;
    cursorPos = (clickX - 28) / 6;
    editDiaryField(kEditOpen, kDiaryDate);
  } else if (clickX >= 113 && clickX <= 474 && diaryLitButtons & 1 << bText) {
    if (e > freshCount()) return;
    openRow = lastOpenedRow = e;
    cursorPos = (clickX - 116) / 6;
    editDiaryField(kEditOpen, kDiaryText);
  }
}
