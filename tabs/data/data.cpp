#include "tabs/data/data.h"

#include <cstring>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "store/namelines.h"
#include "store/record.h"
#include "tabs/panels.h"

StoreFile dataFieldFile = StoreFile::kKeys;
int dataLitButtons = 0;

namespace {
constexpr unsigned long kTeal = 0x66DDCC;  // rows 8..15, contact lines
constexpr int kMetaMax = 25, kCompanyMax = 29;
constexpr int kRows = 16, kRowPitch = 17, kListTop = 76;
constexpr int kMetaX = 212, kValueX = 380, kRowY = 89;

void editMeta() { toggleDataMode(kEditMetaButton); }
void editData() { toggleDataMode(kEditDataButton); }

constexpr Button kButtons[] = {
    // x   w  label x  hit x range  label
    {24, 72, 33, 24, 95, "  SPARE  ", 9},     {100, 72, 109, 100, 171, "  SPARE  ", 9},
    {176, 72, 185, 176, 247, "  SPARE  ", 9}, {252, 72, 261, 252, 323, "EDIT META", 9},
    {328, 72, 337, 328, 399, "EDIT DATA", 9}, {404, 72, 428, 404, 475, "HELP", 4},
};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];
constexpr void (*kButtonActs[kButtonCount])() = {pressSpare0, pressSpare1, pressSpare2, editMeta, editData, tabHelp};

struct Heading {
  short x, y;
  unsigned long rgb;
  const char* s;
};
constexpr Heading kHeadings[] = {
    {24, 70, kBox, "COMPANY"}, {214, 70, kBox, "META DATA"}, {380, 70, kBox, "DATA"}, {24, 207, 0x00FFFF, "CONTACT"}};

// The company column: which name lines are shown, where and in which colour.
struct Line {
  short line, y;
  unsigned long rgb;
};
constexpr Line kCompany[] = {{0, 89, kForm},  {2, 106, kForm},  {3, 123, kForm}, {4, 140, kForm},
                             {5, 157, kForm}, {11, 225, kTeal}, {12, 242, kTeal}};

unsigned long rowColour(int r) { return r < 8 ? kForm : kTeal; }

// Draws the sixteen length-byte slots of `bytes` (slot width w, got bytes read): each
// text cut to max characters, the column ending at the first slot not wholly read.
void drawColumn(const unsigned char* bytes, long got, int w, int max, int x) {
  for (int r = 0; r < kRows && (r + 1L) * w <= got; ++r) {
    const unsigned char* p = bytes + w * r;
    int n = p[0] > max ? max : p[0];
    colour(rowColour(r));
    text(x, kRowY + kRowPitch * r, reinterpret_cast<const char*>(p + 1), n);
  }
}

long readAt(StoreFile f, long at, unsigned char* b, long n) {
  if (at < 0) return 0;
  return storeRead(*openStore, f, b, n, at);
}
}  // namespace

void pressSpare0() {}
void pressSpare1() {}
void pressSpare2() {}

void showDataButtons() { drawButtons(kButtons, kButtonCount, static_cast<unsigned>(dataLitButtons)); }

void showDataPage() {
  clearPanel(kDataLabelPanel);
  clearPanel(kDataValuePanel);
  for (const Heading& h : kHeadings) {
    colour(h.rgb);
    text(h.x, h.y, h.s, static_cast<int>(std::strlen(h.s)));
  }
  char t[32];
  for (const Line& l : kCompany) {
    int n = readNameLine(*openStore, currentRecord, l.line, t);
    colour(l.rgb);
    text(24, l.y, t, n > kCompanyMax ? kCompanyMax : n);
  }
  unsigned char meta[kRows * kKeySlot];
  drawColumn(meta, readAt(StoreFile::kKeys, dataLabelAt(0), meta, sizeof meta), kKeySlot, kMetaMax, kMetaX);
  unsigned char values[kRows * kDataValueBytes];
  long at = currentRecord < 0 ? -1 : recordAt(currentRecord) + kDataAt;
  drawColumn(values, readAt(StoreFile::kRecords, at, values, sizeof values), kDataValueBytes, kDataValueMax, kValueX);
  showDataButtons();
}

void handleDataClick() {
  if (clickY >= kButtonTop) clickDataButtons();
  else clickDataColumns();
}

void clickDataButtons() {
  int i = hitButton(kButtons, kButtonCount, clickX);
  if (i >= 0) kButtonActs[i]();
}

void clickDataColumns() {
  if (clickY < kListTop || clickY > 349) return;
  int column, cx;
  if (clickX >= 206 && clickX <= 363 && dataLitButtons & 1 << kEditMetaButton) {
    column = 0;
    cx = 210;
  } else if (clickX >= 374 && clickX <= 475 && dataLitButtons & 1 << kEditDataButton) {
    column = 1;
    cx = 378;
  } else {
    return;
  }
  int r = (clickY - kListTop) / kRowPitch;
  openRow = lastOpenedRow = r > 15 ? 15 : r;  // row 15 reaches down to y 349
  cursorPos = (clickX - cx) / 6;
  editDataField(kEditOpen, column);
}

void editDataField(EditAction action) { editDataField(action, openPanel == kDataValuePanel ? 1 : 0); }

void editDataField(EditAction action, int column) {
  if (openRow < 0) return;
  openPanel = column ? kDataValuePanel : kDataLabelPanel;
  dataFieldFile = column ? StoreFile::kRecords : StoreFile::kKeys;
  setupField();
  editTextField(dataFieldFile, action, column == 0 || isRecord(*openStore, currentRecord), false, rowColour(openRow));
}

void closeDataField(int column) {
  int panel = column ? kDataValuePanel : kDataLabelPanel;
  if (openPanel != panel || openRow < 0) return;
  editDataField(pendingEdit == openPanel ? kEditSave : kEditRebox, column);
  openPanel = -1;
}

void toggleDataMode(int b) {
  if (b != kEditMetaButton && b != kEditDataButton) return;
  int other = b == kEditMetaButton ? kEditDataButton : kEditMetaButton;
  if (dataLitButtons & 1 << b) {
    dataLitButtons &= ~(1 << b);
    closeDataField(b - kEditMetaButton);  // the column of the button's mode
  } else {
    dataLitButtons |= 1 << b;
    if (dataLitButtons & 1 << other) {
      dataLitButtons &= ~(1 << other);
      closeDataField(other - kEditMetaButton);
    }
  }
  showDataButtons();
}
