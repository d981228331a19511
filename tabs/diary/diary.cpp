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
#include "store/names.h"
#include "store/record.h"

int T2B = 0;
int DN = 0;

namespace {
constexpr int kListTop = 76, kRowPitch = 17, kDateX = 30, kTextX = 118;
constexpr int kDiaryBytes = kDiaryEntries * kDiaryEntryBytes;

constexpr Button kButtons[] = {
    // x   w  label x  hit x range  label
    {24, 72, 33, 24, 95, "NEW ENTRY", 9},   {100, 72, 109, 100, 171, "EDIT DATE", 9},
    {176, 72, 185, 176, 247, "EDIT TEXT", 9}, {252, 72, 269, 252, 323, "INSERT", 6},
    {328, 72, 345, 328, 399, "DELETE", 6},  {404, 72, 428, 404, 475, "HELP", 4},
};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];
enum { bNew, bDate, bText, bInsert, bDelete, bHelp };  // button numbers

long diaryAt() { return recordAt(rd) + kDiaryAt; }

// Reads the whole diary of record rd in one go; what lies past the end of the file reads 0.
void readDiary(unsigned char* d) {
  std::memset(d, 0, kDiaryBytes);
  if (rd >= 0) preadStore(FR, d, kDiaryBytes, diaryAt());
}

// Writes entries from..to of d back in one transfer and syncs.
void writeEntries(const unsigned char* d, int from, int to) {
  if (!haveRecord() || from > to) return;
  writeRecordBytes(diaryAt() + kDiaryEntryBytes * from, d + kDiaryEntryBytes * from, kDiaryEntryBytes * (to - from + 1L));
}

// Entry e dated today, its text `fill` repeated over the 60 bytes after the date.
void todayEntry(unsigned char* d, int e, unsigned char fill) {
  unsigned char* p = d + kDiaryEntryBytes * e;
  p[0] = static_cast<unsigned char>(sY >> 8);
  p[1] = static_cast<unsigned char>(sY);
  p[2] = static_cast<unsigned char>(sM);
  p[3] = static_cast<unsigned char>(sD);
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
  return DN = countEntries(d);
}

// A diary field was left open by a mode that ends without saving: drop it and show
// the stored diary, so that a later save cannot write the abandoned typing.
void dropField() {
  if (PN != 7 && PN != 8) return;
  PE = PN = -1;
  getDiary();
}
}  // namespace

void getDiary() {
  clearPanel(7);
  clearPanel(8);
  unsigned char d[kDiaryBytes];
  readDiary(d);
  char t[kDateLen + 1];
  DN = countEntries(d);
  for (int e = 0; e < DN; ++e) {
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

void editDY(int action, int sel) {
  if (LN < 0) return;
  PN = sel ? 8 : 7;
  setupField();
  if (sel) {
    textField(FR, action, haveRecord(), false, kLabel);
    return;
  }
  drawFld();
  if (action == 1) drawBox();
  if (action == 0 || action == 1) getDate();
  else if (action == 2 && haveRecord()) putDate();
  else if (action == 2) PE = -1;
  if (action == 1) {
    drawCur();
    PE = -1;  // just read: nothing pending
  }
  showLine(action <= 1 ? kText : kForm);
}

void insToday() {
  rD = sD;
  rM = sM;
  rY = sY;
  unpackDate(sD, sM, sY);
  PE = 7;
  editDY(2, 0);
  PE = -1;
  editDY(1, 1);
}

void newEntry(int flag) {
  if (flag == 1) {
    editDY(2, 1);
    getDiary();
    return;
  }
  if (freshCount() >= kDiaryEntries) newShunt();
  else LN = DN;
  insToday();
}

void newShunt() {
  unsigned char d[kDiaryBytes];
  readDiary(d);
  std::memmove(d + kDiaryEntryBytes, d + 2 * kDiaryEntryBytes, 14 * kDiaryEntryBytes);  // entry 1 is lost
  todayEntry(d, 15, 0);
  writeEntries(d, 1, 15);
  getDiary();
  LN = 15;
}

int insShunt() {
  unsigned char d[kDiaryBytes];
  readDiary(d);
  int n = DN = countEntries(d), e = LN;
  if (n > 15 || e < 0 || e >= n) {
    std::printf("LL=%i LN=%i\n", n, e);
    std::fflush(stdout);
    return -1;
  }
  std::memmove(d + kDiaryEntryBytes * (e + 1), d + kDiaryEntryBytes * e, kDiaryEntryBytes * (n - e));
  todayEntry(d, e, ' ');  // length byte 32, then 32 spaces of text
  writeEntries(d, e, n);
  getDiary();
  return 0;
}

int delShunt() {
  unsigned char d[kDiaryBytes];
  readDiary(d);
  int n = DN = countEntries(d), e = LN;
  if (e < 0 || e > 15 || e >= n) {
    std::printf("delShunt(): LL=%i LN=%i\n", n, e);
    std::fflush(stdout);
    return -1;
  }
  std::memmove(d + kDiaryEntryBytes * e, d + kDiaryEntryBytes * (e + 1), kDiaryEntryBytes * (n - 1 - e));
  std::memset(d + kDiaryEntryBytes * (n - 1), 0, kDiaryEntryBytes);
  writeEntries(d, e, n - 1);
  getDiary();
  return 0;
}

void showT2buts() { drawButtons(kButtons, kButtonCount, static_cast<unsigned>(T2B)); }

void T2show() {
  char contact[kNameLineBytes], company[kNameLineBytes];
  int nc = nameLine(kContactLine, contact);
  int nm = nameLine(kCompanyLine, company);
  colour(kLabel);
  text(30, 70, contact, nc);
  text(40 + 6 * nc, 70, company, nm);
  getDiary();
  showT2buts();
}

void MT2() {
  if (mY >= kButtonTop) MET2CB();
  else MET2DY();
}

void MET2CB() {
  int i = hitButton(kButtons, kButtonCount, mX);
  if (i == bHelp) tabHelp();
  else if (i >= 0) DBCL(i);
}

void DBCL(int i) {
  if (i < 0 || i > bDelete) return;
  if (T2B >> i & 1) {
    switch (i) {
      case bNew: newEntry(1); break;
      case bDate: if (PN == 7) editDY(2, 0); break;
      case bText: case bInsert: if (PN == 8) editDY(2, 1); break;
      default: break;
    }
    if (PN == 7 || PN == 8) PN = -1;  // the saved field is closed
    T2B &= ~(1 << i);
  } else {
    T2B = 0;
    dropField();
    if (i == bNew) newEntry(0);
    T2B = 1 << i;
  }
  showT2buts();
}

void MET2DY() {
  if (mY < kListTop || mY > 347) return;
  int e = (mY - kListTop) / kRowPitch;
  if (T2B & 1 << bDelete) {
    LN = e;
    delShunt();
    T2B &= ~(1 << bDelete);
    showT2buts();
  } else if (T2B & 1 << bInsert) {
    int open = LN;
    LN = e;
    if (insShunt() < 0) {
      LN = open;  // a text still open stays on its own row, where its save writes it
      return;
    }
    insToday();
    CP = 0;
    editDY(1, 1);
  } else if (mX >= 24 && mX <= 101 && T2B & 1 << bDate) {
    if (e > freshCount()) return;  // editing stays within the entries and the first empty row
    LN = ln = e;
    CP = (mX - 28) / 6;
    editDY(1, 0);
  } else if (mX >= 113 && mX <= 474 && T2B & 1 << bText) {
    if (e > freshCount()) return;
    LN = ln = e;
    CP = (mX - 116) / 6;
    editDY(1, 1);
  }
}
