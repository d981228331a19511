#include "tabs/profile/profile.h"

#include <cstring>
#include <string>

#include "shell/buttons.h"
#include "shell/documents.h"
#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/namelines.h"
#include "store/record.h"
#include "tabs/profile/keycolumns.h"
#include "tabs/profile/profiledates.h"

namespace {
void webSite();
void eMail();
void notes();
void dossier();

constexpr Button kButtons[] = {
    // x    w  label x  hit x range  label
    {24, 74, 30, 24, 95, "EDIT NAMES", 10},
    {102, 74, 106, 100, 171, "EDIT VALUES", 11},
    {180, 56, 193, 180, 235, "NOTES", 5},
    {240, 56, 247, 240, 295, "DOSSIER", 7},
    {300, 56, 305, 300, 355, "WEB SITE", 8},
    {360, 56, 374, 360, 415, "EMAIL", 5},
    {420, 56, 436, 420, 475, "HELP", 4},
};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];
constexpr void (*kButtonActs[kButtonCount])() = {toggleEditNames, toggleEditValues, notes, dossier, webSite, eMail, tabHelp};
static_assert(kButtons[kButtonCount - 1].x + kButtons[kButtonCount - 1].w <= 500, "buttons fit the window");

// The read-only identity block: name lines at x 294, one per baseline.
struct Identity { short line, y; };
constexpr Identity kIdentity[] = {
    {kContactLine, 67}, {kJobTitleLine, 82}, {kCompanyLine, 97}, {kPhoneLine, 112}, {kEmailLine, 127}};

struct Caption { short x, y; const char* s; };
constexpr Caption kCaptions[] = {
    {30, 70, "KEY NAMES"},        {140, 70, "KEY VALUES"},     {328, 180, "Standard Industrial"},
    {343, 195, "Classification"}, {316, 255, "Arbitrary Selector Code"},
};

// Click areas of the profile fields, bounds included; the cursor is (x - cx) / 6.
struct Area { short x0, x1, y0, y1, cx; };
constexpr Area kSicArea = {369, 401, 204, 216, 370};
constexpr Area kSelectorArea = {294, 476, 264, 276, 328};
constexpr Area kDateArea[2] = {{295, 364, 314, 329, 296}, {295, 364, 331, 346, 296}};

bool inside(const Area& a) { return clickX >= a.x0 && clickX <= a.x1 && clickY >= a.y0 && clickY <= a.y1; }

// Opens the address made of a name line, or says why there is none; an empty line
// starts nothing and says nothing.
void openAddress(int lineNo, std::string (*address)(const std::string&), int refusal) {
  char t[kNameLineBytes];
  int n = readCurrentNameLine(lineNo, t);
  if (n <= 0) return;
  std::string a = address(std::string(t, n));
  if (a.empty()) showMessage(refusal);
  else openWith(Program::kBrowser, a);
}

void webSite() { openAddress(kWebLine, webAddress, kMsgNotWeb); }
void eMail() { openAddress(kEmailLine, mailAddress, kMsgNotMail); }

void notes() { openDocument(1); }
void dossier() { openDocument(2); }

// Opens the SIC or selector-code field at the clicked cursor position.
void openSingle(int panel, const Area& a, void (*edit)(int)) {
  int cp = (clickX - a.cx) / 6;
  cursorPos = cp < 0 ? 0 : cp;
  if (openPanel == panel) {
    edit(3);
    return;
  }
  if (closeProfileField() < 0) return;
  openPanel = panel;
  edit(1);
}
void loadSic() {
  int v = -1;
  if (recordFile && std::fseek(recordFile, fieldOffset, SEEK_SET) == 0) v = getInt(recordFile);
  std::memcpy(editBuffer, zeroPadded(v, 5), 6);  // zero or negative shows 00000, larger keeps 5 digits
  editLength = 5;
}

void saveSic() {
  int v = 0;
  for (int i = 0; i < editLength && editBuffer[i] >= '0' && editBuffer[i] <= '9'; ++i) v = v * 10 + (editBuffer[i] - '0');
  if (haveRecord() && std::fseek(recordFile, fieldOffset, SEEK_SET) == 0) {
    putInt(v, recordFile);
    flushStore(recordFile);
  }
}

void loadSelector() { loadOpenField(recordFile, 0); }
void saveSelector() {
  if (haveRecord()) saveOpenField(recordFile, 0);
}

// The frame of the SIC and selector-code fields (one row each): box and cursor for
// actions 1 and 3, load for 0 and 1, save for 2 when changed, then the text in white.
void editSingle(int panel, int action, void (*load)(), void (*save)()) {
  openPanel = panel;
  openRow = 0;
  setupTypedField(action);
  clearField();
  if (action == 1 || action == 3) {
    drawFieldBox();
    drawCursor();
  }
  if (action == 0 || action == 1) {
    load();
    if (action == 1) pendingEdit = -1;  // just read: nothing pending
  } else if (action == 2) {
    if (pendingEdit == openPanel) save();
    pendingEdit = -1;
  }
  showFieldText(kText);
}
}  // namespace

void setupTypedField(int action) {
  int typed = editLength;
  setupField();
  if (action >= 2) editLength = typed;
}

void showProfileButtons() {
  unsigned lit = keyEditMode == 2 ? 1u : keyEditMode == 3 ? 2u : 0u;
  drawButtons(kButtons, kButtonCount, lit);
}

void showProfilePage() {
  pendingEdit = openPanel = lastOpenedRow = selectedKey = keyEditMode = -1;
  colour(kBox);
  for (const Caption& c : kCaptions) text(c.x, c.y, c.s, static_cast<int>(std::strlen(c.s)));
  showKeySummary();
  showProfileButtons();
  char t[kNameLineBytes];
  colour(kLabel);
  for (const Identity& i : kIdentity) {
    int n = readCurrentNameLine(i.line, t);
    text(294, i.y, t, n);
  }
  editSic(0);
  editSelector(0);
  for (int r = 0; r < 2; ++r) {
    openRow = r;
    editProfileDate(0);
  }
  openPanel = openRow = -1;
}

void handleProfileClick() {
  if (clickY >= kButtonTop) clickProfileButtons();
  else if (clickX >= 284) clickProfileFields();
  else clickKeyColumns();
}

void clickProfileButtons() {
  int i = hitButton(kButtons, kButtonCount, clickX);
  if (i >= 0) kButtonActs[i]();
}

void clickProfileFields() {
  if (inside(kSicArea)) {
    openSingle(4, kSicArea, editSic);
    return;
  }
  if (inside(kSelectorArea)) {
    openSingle(5, kSelectorArea, editSelector);
    return;
  }
  for (int r = 0; r < 2; ++r) {
    if (!inside(kDateArea[r])) continue;
    cursorPos = (clickX - kDateArea[r].cx) / 6;
    if (openPanel == 6 && openRow == r) {
      editProfileDate(2);
      openPanel = -1;
      return;
    }
    if (closeProfileField() < 0) return;
    openPanel = 6;
    openRow = r;
    editProfileDate(1);
    lastOpenedRow = r;
    return;
  }
}

int closeProfileField() {
  if (selectedKey >= 0) return -1;
  if (openPanel <= 1 || openPanel > 6) return 0;
  if (openPanel == 2 || openPanel == 3) return -1;
  switch (openPanel) {
    case 4: editSic(2); break;
    case 5: editSelector(2); break;
    case 6: editProfileDate(2); break;  // openRow is the row the date field was opened at
    default: break;
  }
  pendingEdit = openPanel = -1;
  return 0;
}

void editSic(int action) { editSingle(4, action, loadSic, saveSic); }
void editSelector(int action) { editSingle(5, action, loadSelector, saveSelector); }
