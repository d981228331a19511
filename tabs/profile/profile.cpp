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
#include "tabs/panels.h"
#include "tabs/profile/keycolumns.h"
#include "tabs/profile/profiledates.h"

namespace {
void webSite();
void eMail();
void notes();
void dossier();

constexpr Button kButtons[] = {
    // x    w  label x  hit x range  label
    {24, 74, 30, 24, 95, "EDIT NAMES", 10},  {102, 74, 106, 100, 171, "EDIT VALUES", 11},
    {180, 56, 193, 180, 235, "NOTES", 5},    {240, 56, 247, 240, 295, "DOSSIER", 7},
    {300, 56, 305, 300, 355, "WEB SITE", 8}, {360, 56, 374, 360, 415, "EMAIL", 5},
    {420, 56, 436, 420, 475, "HELP", 4},
};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];
constexpr void (*kButtonActs[kButtonCount])() = {toggleEditNames, toggleEditValues, notes, dossier, webSite,
                                                 eMail,           tabHelp};
static_assert(kButtons[kButtonCount - 1].x + kButtons[kButtonCount - 1].w <= 500, "buttons fit the window");

// The read-only identity block: name lines at x 294, one per baseline.
struct Identity {
  short line, y;
};
constexpr Identity kIdentity[] = {
    {kContactLine, 67}, {kJobTitleLine, 82}, {kCompanyLine, 97}, {kPhoneLine, 112}, {kEmailLine, 127}};

struct Caption {
  short x, y;
  const char* s;
};
constexpr Caption kCaptions[] = {
    {30, 70, "KEY NAMES"},
    {140, 70, "KEY VALUES"},
    {328, 180, "Standard Industrial"},
    {343, 195, "Classification"},
    {316, 255, "Arbitrary Selector Code"},
};

// Click areas of the profile fields, bounds included; the cursor is (x - cx) / 6.
struct Area {
  short x0, x1, y0, y1, cx;
};
constexpr Area kSicArea = {369, 401, 204, 216, 370};
constexpr Area kSelectorArea = {294, 476, 264, 276, 328};
constexpr Area kDateArea[2] = {{295, 364, 314, 329, 296}, {295, 364, 331, 346, 296}};

bool inside(const Area& a) { return clickX >= a.x0 && clickX <= a.x1 && clickY >= a.y0 && clickY <= a.y1; }

// Opens the address made of a name line, or says why there is none; an empty line
// starts nothing and says nothing.
void openAddress(int lineNo, std::string (*address)(const std::string&), int refusal) {
  char t[kNameLineBytes];
  int n = readNameLine(*openStore, currentRecord, lineNo, t);
  if (n <= 0) return;
  std::string a = address(std::string(t, n));
  if (a.empty()) showMessage(refusal);
  else openWith(Program::kBrowser, a);
}

void webSite() { openAddress(kWebLine, webAddress, kMsgNotWeb); }
void eMail() { openAddress(kEmailLine, mailAddress, kMsgNotMail); }

void notes() { openDocument(kNotesDocument); }
void dossier() { openDocument(kDossierDocument); }

// Opens the SIC or selector-code field at the clicked cursor position.
void openSingle(int panel, const Area& a, void (*edit)(EditAction)) {
  int cp = (clickX - a.cx) / 6;
  cursorPos = cp < 0 ? 0 : cp;
  if (openPanel == panel) {
    edit(kEditRebox);
    return;
  }
  if (closeProfileField() < 0) return;
  openPanel = panel;
  edit(kEditOpen);
}
void loadSic() {
  unsigned char b[4];
  int v = storeRead(*openStore, StoreFile::kRecords, b, 4, fieldOffset) == 4 ? static_cast<int>(getBE32(b)) : -1;
  std::memcpy(editBuffer, zeroPadded(v, 5), 6);  // zero or negative shows 00000, larger keeps 5 digits
  editLength = 5;
}

void saveSic() {
  int v = 0;
  for (int i = 0; i < editLength && editBuffer[i] >= '0' && editBuffer[i] <= '9'; ++i)
    v = v * 10 + (editBuffer[i] - '0');
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  if (isRecord(*openStore, currentRecord)) writeRecordBytes(*openStore, fieldOffset, b, 4);
}

void loadSelector() { loadOpenField(StoreFile::kRecords, false); }
void saveSelector() {
  if (isRecord(*openStore, currentRecord)) saveOpenField(StoreFile::kRecords, false);
}

// The frame of the SIC and selector-code fields (one row each): box and cursor to open
// and re-box, load to show and open, save when changed, then the text in white.
void editSingle(int panel, EditAction action, void (*load)(), void (*save)()) {
  openPanel = panel;
  openRow = 0;
  setupTypedField(action);
  clearField();
  if (action == kEditOpen || action == kEditRebox) {
    drawFieldBox();
    drawCursor();
  }
  if (action == kEditShow || action == kEditOpen) {
    load();
    if (action == kEditOpen) pendingEdit = -1;  // just read: nothing pending
  } else if (action == kEditSave) {
    if (pendingEdit == openPanel) save();
    pendingEdit = -1;
  }
  showFieldText(kText);
}
}  // namespace

void setupTypedField(EditAction action) {
  int typed = editLength;
  setupField();
  if (action >= kEditSave) editLength = typed;
}

void showProfileButtons() {
  unsigned lit = keyEditMode == kKeyNamePanel ? 1u : keyEditMode == kKeyValuePanel ? 2u : 0u;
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
    int n = readNameLine(*openStore, currentRecord, i.line, t);
    text(294, i.y, t, n);
  }
  editSic(kEditShow);
  editSelector(kEditShow);
  for (int r = 0; r < 2; ++r) {
    openRow = r;
    editProfileDate(kEditShow);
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
    openSingle(kSicPanel, kSicArea, editSic);
    return;
  }
  if (inside(kSelectorArea)) {
    openSingle(kSelectorPanel, kSelectorArea, editSelector);
    return;
  }
  for (int r = 0; r < 2; ++r) {
    if (!inside(kDateArea[r])) continue;
    cursorPos = (clickX - kDateArea[r].cx) / 6;
    if (openPanel == kProfileDatePanel && openRow == r) {
      editProfileDate(kEditSave);
      openPanel = -1;
      return;
    }
    if (closeProfileField() < 0) return;
    openPanel = kProfileDatePanel;
    openRow = r;
    editProfileDate(kEditOpen);
    lastOpenedRow = r;
    return;
  }
}

int closeProfileField() {
  if (selectedKey >= 0) return -1;
  if (openPanel <= kNameLinePanel || openPanel > kProfileDatePanel) return 0;
  if (openPanel == kKeyNamePanel || openPanel == kKeyValuePanel) return -1;
  switch (openPanel) {
    case kSicPanel: editSic(kEditSave); break;
    case kSelectorPanel: editSelector(kEditSave); break;
    case kProfileDatePanel: editProfileDate(kEditSave); break;  // openRow is the row the date field was opened at
    default: break;
  }
  pendingEdit = openPanel = -1;
  return 0;
}

void editSic(EditAction action) { editSingle(kSicPanel, action, loadSic, saveSic); }
void editSelector(EditAction action) { editSingle(kSelectorPanel, action, loadSelector, saveSelector); }
