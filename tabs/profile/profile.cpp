#include "tabs/profile/profile.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/message.h"
#include "shell/opendocument.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/create.h"
#include "store/namelines.h"
#include "store/record.h"
#include "tabs/panels.h"
#include "tabs/profile/keycolumns.h"
#include "tabs/profile/profiledates.h"

namespace {
void webSite(AppState& app, ProfilePage&);
void eMail(AppState& app, ProfilePage&);
void notes(AppState& app, ProfilePage&);
void dossier(AppState& app, ProfilePage&);
void help(AppState& app, ProfilePage&) { openTabHelp(app); }

constexpr Button kButtons[] = {
    // x    w  label x  hit x range  label
    {24, 74, 30, 24, 95, "EDIT NAMES", 10},  {102, 74, 106, 100, 171, "EDIT VALUES", 11},
    {180, 56, 193, 180, 235, "NOTES", 5},    {240, 56, 247, 240, 295, "DOSSIER", 7},
    {300, 56, 305, 300, 355, "WEB SITE", 8}, {360, 56, 374, 360, 415, "EMAIL", 5},
    {420, 56, 436, 420, 475, "HELP", 4},
};
constexpr void (*kButtonActs[std::size(kButtons)])(AppState&, ProfilePage&) = {
    toggleEditNames, toggleEditValues, notes, dossier, webSite, eMail, help};
static_assert(std::end(kButtons)[-1].x + std::end(kButtons)[-1].w <= 500, "buttons fit the window");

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
constexpr Area kDateArea[] = {{295, 364, 314, 329, 296}, {295, 364, 331, 346, 296}};

bool inside(const AppState& app, const Area& a) {
  return app.clickX >= a.x0 && app.clickX <= a.x1 && app.clickY >= a.y0 && app.clickY <= a.y1;
}

// Opens the address made of a name line, or says why there is none. A line that is
// empty or still holds only a placeholder (NEW's "NEW", blanks, zeros) starts nothing
// and says that the record has none.
void openAddress(AppState& app, int lineNo, std::string (*address)(const std::string&), int none, int refusal) {
  char t[kNameLineBytes];
  int n = readNameLine(*app.store, app.record, lineNo, t);
  std::string text(t, static_cast<size_t>(n > 0 ? n : 0));
  if (isPlaceholderText(text, newLinePlaceholder(lineNo))) {
    showMessage(none);
    return;
  }
  std::string a = address(text);
  if (a.empty()) showMessage(refusal);
  else openWith(app.settings, Program::kBrowser, a);
}

void webSite(AppState& app, ProfilePage&) { openAddress(app, kWebLine, webAddress, kMsgNoWebSite, kMsgNotWeb); }
void eMail(AppState& app, ProfilePage&) { openAddress(app, kEmailLine, mailAddress, kMsgNoMailAddress, kMsgNotMail); }

void notes(AppState& app, ProfilePage&) { openDocument(app, kNotesDocument); }
void dossier(AppState& app, ProfilePage&) { openDocument(app, kDossierDocument); }

// Opens the SIC or selector-code field at the clicked cursor position.
void openSingleField(AppState& app, ProfilePage& page, int panel, const Area& a,
                     void (*edit)(AppState&, EditAction)) {
  Editor& ed = app.editor;
  int cp = (app.clickX - a.cx) / 6;
  ed.cursor = cp < 0 ? 0 : cp;
  if (ed.openPanel == panel) {
    edit(app, kEditRebox);
    return;
  }
  if (closeProfileField(app, page) != FieldClose::kClosed) return;
  ed.openPanel = panel;
  edit(app, kEditOpen);
}

void loadSic(AppState& app) {
  Editor& ed = app.editor;
  unsigned char b[4];
  int v = storeRead(*app.store, StoreFile::kRecords, b, 4, ed.fieldOffset) == 4 ? static_cast<int>(getBE32(b)) : -1;
  std::memcpy(ed.buffer, zeroPadded(v, 5).text, 6);  // zero or negative shows 00000, larger keeps 5 digits
  ed.length = 5;
}

WriteResult saveSic(AppState& app) {
  Editor& ed = app.editor;
  int v = 0;
  for (int i = 0; i < ed.length && ed.buffer[i] >= '0' && ed.buffer[i] <= '9'; ++i) v = v * 10 + (ed.buffer[i] - '0');
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  if (!isRecord(*app.store, app.record)) return {WriteResult::kNothing};
  return writeRecordBytes(*app.store, ed.fieldOffset, b, 4);
}

// The selector code as the field shows it: its twenty characters with a zero byte
// among them as a blank, and without the blanks and zero bytes after the last
// character, so that the cursor stops at the end of the code (a new record's code of
// zero bytes is empty).
void loadSelector(AppState& app) {
  Editor& ed = app.editor;
  loadOpenField(ed, *app.store, StoreFile::kRecords, false);
  for (int i = 0; i < ed.length; ++i)
    if (ed.buffer[i] == 0) ed.buffer[i] = ' ';
  while (ed.length > 0 && ed.buffer[ed.length - 1] == ' ') ed.buffer[--ed.length] = 0;
}

// All twenty characters are written, the code and blanks after it, so that a shorter
// code or an emptied one leaves nothing of the old one behind and no zero byte is
// stored between characters.
WriteResult saveSelector(AppState& app) {
  const Editor& ed = app.editor;
  if (!isRecord(*app.store, app.record)) return {WriteResult::kNothing};
  unsigned char code[kSelectorBytes];
  for (int i = 0; i < kSelectorBytes; ++i) code[i] = i < ed.length && ed.buffer[i] ? ed.buffer[i] : ' ';
  return writeRecordBytes(*app.store, ed.fieldOffset, code, kSelectorBytes);
}

// The frame of the SIC and selector-code fields (one row each): box and cursor to open
// and re-box, load to show and open, save when changed, then the text in white. The
// cursor is drawn after the load, at the end of the text when the click lay beyond it.
void editSingleField(AppState& app, int panel, EditAction action, void (*load)(AppState&),
                     WriteResult (*save)(AppState&)) {
  Editor& ed = app.editor;
  ed.openPanel = panel;
  ed.openRow = 0;
  setupTypedField(app, action);
  clearField(ed);
  if (action == kEditOpen || action == kEditRebox) drawFieldBox(ed);
  if (action == kEditShow || action == kEditOpen) {
    load(app);
    if (action == kEditOpen) {
      ed.pendingEdit = -1;  // just read: nothing pending
      offerPlaceholder(ed);
    }
  }
  if (action == kEditOpen || action == kEditRebox) {
    drawCursor(ed);
  } else if (action == kEditSave) {
    if (ed.pendingEdit == ed.openPanel && keepOpenIfFailed(ed, save(app))) return;
    ed.pendingEdit = -1;
  }
  showFieldText(ed, kText);
}
}  // namespace

void setupTypedField(AppState& app, EditAction action) {
  Editor& ed = app.editor;
  int typed = ed.length;
  setupField(app);
  if (action >= kEditSave) ed.length = typed;
}

void showProfileButtons(const ProfilePage& page) {
  unsigned lit = page.keyEditMode == kKeyNamePanel ? 1u : page.keyEditMode == kKeyValuePanel ? 2u : 0u;
  drawButtons(kButtons, lit);
}

void showProfilePage(AppState& app, ProfilePage& page) {
  Editor& ed = app.editor;
  ed.pendingEdit = ed.openPanel = ed.lastOpenedRow = page.selectedKey = page.keyEditMode = -1;
  colour(kBox);
  for (const Caption& c : kCaptions) text(c.x, c.y, c.s, static_cast<int>(std::strlen(c.s)));
  showKeySummary(app);
  showProfileButtons(page);
  char t[kNameLineBytes];
  colour(kLabel);
  for (const Identity& i : kIdentity) {
    int n = readNameLine(*app.store, app.record, i.line, t);
    text(294, i.y, t, n);
  }
  editSic(app, kEditShow);
  editSelector(app, kEditShow);
  for (int r = 0; r < static_cast<int>(std::size(kDateArea)); ++r) {
    ed.openRow = r;
    editProfileDate(app, kEditShow);
  }
  ed.openPanel = ed.openRow = -1;
}

void handleProfileClick(AppState& app, ProfilePage& page) {
  if (app.clickY >= kButtonTop) clickProfileButtons(app, page);
  else if (app.clickX >= 284) clickProfileFields(app, page);
  else clickKeyColumns(app, page);
}

void clickProfileButtons(AppState& app, ProfilePage& page) {
  int i = hitButton(kButtons, app.clickX);
  if (i >= 0) kButtonActs[i](app, page);
}

void clickProfileFields(AppState& app, ProfilePage& page) {
  Editor& ed = app.editor;
  if (inside(app, kSicArea)) {
    openSingleField(app, page, kSicPanel, kSicArea, editSic);
    return;
  }
  if (inside(app, kSelectorArea)) {
    openSingleField(app, page, kSelectorPanel, kSelectorArea, editSelector);
    return;
  }
  for (int r = 0; r < static_cast<int>(std::size(kDateArea)); ++r) {
    if (!inside(app, kDateArea[r])) continue;
    ed.cursor = (app.clickX - kDateArea[r].cx) / 6;
    if (ed.openPanel == kProfileDatePanel && ed.openRow == r) {
      editProfileDate(app, kEditSave);
      if (!saveFailed(ed)) ed.openPanel = -1;
      return;
    }
    if (closeProfileField(app, page) != FieldClose::kClosed) return;
    ed.openPanel = kProfileDatePanel;
    ed.openRow = r;
    editProfileDate(app, kEditOpen);
    ed.lastOpenedRow = r;
    return;
  }
}

FieldClose closeProfileField(AppState& app, ProfilePage& page) {
  Editor& ed = app.editor;
  if (page.selectedKey >= 0) return FieldClose::kRefused;
  if (ed.openPanel <= kNameLinePanel || ed.openPanel > kProfileDatePanel) return FieldClose::kClosed;
  if (ed.openPanel == kKeyNamePanel || ed.openPanel == kKeyValuePanel) return FieldClose::kRefused;
  switch (ed.openPanel) {
    case kSicPanel: editSic(app, kEditSave); break;
    case kSelectorPanel: editSelector(app, kEditSave); break;
    case kProfileDatePanel:
      editProfileDate(app, kEditSave);
      break;  // openRow is the row the date field was opened at
    default: break;
  }
  if (saveFailed(ed)) return FieldClose::kNotWritten;  // it stays open with what was typed
  ed.pendingEdit = ed.openPanel = -1;
  return FieldClose::kClosed;
}

void editSic(AppState& app, EditAction action) { editSingleField(app, kSicPanel, action, loadSic, saveSic); }
void editSelector(AppState& app, EditAction action) {
  editSingleField(app, kSelectorPanel, action, loadSelector, saveSelector);
}

std::span<const KeyedButton> profileButtons() {
  static const std::vector<KeyedButton> keyed = keyedButtons(kButtons);
  return keyed;
}
