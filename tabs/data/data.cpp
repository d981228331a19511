#include "tabs/data/data.h"

#include <cstring>
#include <iterator>
#include <vector>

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

namespace {
constexpr unsigned long kTeal = 0x66DDCC;            // rows 8..15, contact lines
constexpr int kLabelShown = 25, kCompanyShown = 29;  // characters shown of a label and of a company line
constexpr int kRows = 16, kRowPitch = 17, kListTop = 76;
constexpr int kLabelX = 212, kValueX = 380, kRowY = 89;

void editLabels(AppState& app, DataPage& page) { toggleDataMode(app, page, kEditLabelsButton); }
void editValues(AppState& app, DataPage& page) { toggleDataMode(app, page, kEditValuesButton); }
void spare(AppState&, DataPage&) {}  // the SPARE buttons do nothing
void help(AppState& app, DataPage&) { openTabHelp(app); }

constexpr Button kButtons[] = {
    // x   w  label x  hit x range  label
    {24, 72, 33, 24, 95, "  SPARE  ", 9},     {100, 72, 109, 100, 171, "  SPARE  ", 9},
    {176, 72, 185, 176, 247, "  SPARE  ", 9}, {252, 72, 261, 252, 323, "EDIT META", 9},
    {328, 72, 337, 328, 399, "EDIT DATA", 9}, {404, 72, 428, 404, 475, "HELP", 4},
};
constexpr void (*kButtonActs[std::size(kButtons)])(AppState&, DataPage&) = {spare,      spare,      spare,
                                                                            editLabels, editValues, help};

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

long readBytesAt(const Store& store, StoreFile f, long at, unsigned char* b, long n) {
  if (at < 0) return 0;
  return storeRead(store, f, b, n, at);
}
}  // namespace

void showDataButtons(const DataPage& page) { drawButtons(kButtons, static_cast<unsigned>(page.litButtons)); }

void showDataPage(AppState& app, DataPage& page) {
  Editor& ed = app.editor;
  clearPanel(ed, kDataLabelPanel);
  clearPanel(ed, kDataValuePanel);
  for (const Heading& h : kHeadings) {
    colour(h.rgb);
    text(h.x, h.y, h.s, static_cast<int>(std::strlen(h.s)));
  }
  char t[32];
  for (const Line& l : kCompany) {
    int n = readNameLine(*app.store, app.record, l.line, t);
    colour(l.rgb);
    text(24, l.y, t, n > kCompanyShown ? kCompanyShown : n);
  }
  unsigned char labels[kRows * kKeySlot];
  drawColumn(labels, readBytesAt(*app.store, StoreFile::kKeys, dataLabelAt(0), labels, sizeof labels), kKeySlot,
             kLabelShown, kLabelX);
  unsigned char values[kRows * kDataValueBytes];
  long at = app.record < 0 ? -1 : recordAt(app.record) + kDataAt;
  drawColumn(values, readBytesAt(*app.store, StoreFile::kRecords, at, values, sizeof values), kDataValueBytes,
             kDataValueMax, kValueX);
  showDataButtons(page);
}

void handleDataClick(AppState& app, DataPage& page) {
  if (app.clickY >= kButtonTop) clickDataButtons(app, page);
  else clickDataColumns(app, page);
}

void clickDataButtons(AppState& app, DataPage& page) {
  int i = hitButton(kButtons, app.clickX);
  if (i >= 0) kButtonActs[i](app, page);
}

void clickDataColumns(AppState& app, DataPage& page) {
  Editor& ed = app.editor;
  if (app.clickY < kListTop || app.clickY > 349) return;
  int column, cx;
  if (app.clickX >= 206 && app.clickX <= 363 && page.litButtons & 1 << kEditLabelsButton) {
    column = 0;
    cx = 210;
  } else if (app.clickX >= 374 && app.clickX <= 475 && page.litButtons & 1 << kEditValuesButton) {
    column = 1;
    cx = 378;
  } else {
    return;
  }
  int r = (app.clickY - kListTop) / kRowPitch;
  ed.openRow = ed.lastOpenedRow = r > 15 ? 15 : r;  // row 15 reaches down to y 349
  ed.cursor = (app.clickX - cx) / 6;
  editDataField(app, kEditOpen, column);
}

void editDataField(AppState& app, EditAction action) {
  editDataField(app, action, app.editor.openPanel == kDataValuePanel ? 1 : 0);
}

void editDataField(AppState& app, EditAction action, int column) {
  Editor& ed = app.editor;
  if (ed.openRow < 0) return;
  ed.openPanel = column ? kDataValuePanel : kDataLabelPanel;
  setupField(app);
  editTextField(ed, *app.store, column ? StoreFile::kRecords : StoreFile::kKeys, action,
                column == 0 || isRecord(*app.store, app.record), false, rowColour(ed.openRow));
}

bool closeDataField(AppState& app, int column) {
  Editor& ed = app.editor;
  int panel = column ? kDataValuePanel : kDataLabelPanel;
  if (ed.openPanel != panel || ed.openRow < 0) return true;
  bool saving = ed.pendingEdit == ed.openPanel;
  editDataField(app, saving ? kEditSave : kEditRebox, column);
  if (saving && saveFailed(ed)) return false;  // it stays open with what was typed
  ed.openPanel = -1;
  return true;
}

// A mode whose field could not be written stays on, and the other stays off.
void toggleDataMode(AppState& app, DataPage& page, int b) {
  if (b != kEditLabelsButton && b != kEditValuesButton) return;
  int other = b == kEditLabelsButton ? kEditValuesButton : kEditLabelsButton;
  if (page.litButtons & 1 << b) {
    if (!closeDataField(app, b - kEditLabelsButton)) return;  // the column of the button's mode
    page.litButtons &= ~(1 << b);
  } else {
    if (page.litButtons & 1 << other) {
      if (!closeDataField(app, other - kEditLabelsButton)) return;
      page.litButtons &= ~(1 << other);
    }
    page.litButtons |= 1 << b;
  }
  showDataButtons(page);
}

std::span<const KeyedButton> dataButtons() {
  static const std::vector<KeyedButton> keyed = keyedButtons(std::span(kButtons).subspan(3));  // not the SPAREs
  return keyed;
}
