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
#include "store/names.h"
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
constexpr void (*kButtonActs[kButtonCount])() = {edKN, edKV, notes, dossier, webSite, eMail, tabHelp};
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

bool inside(const Area& a) { return mX >= a.x0 && mX <= a.x1 && mY >= a.y0 && mY <= a.y1; }

// Opens the address made of a name line, or says why there is none; an empty line
// starts nothing and says nothing.
void openAddress(int lineNo, std::string (*address)(const std::string&), int refusal) {
  char t[kNameLineBytes];
  int n = nameLine(lineNo, t);
  if (n <= 0) return;
  std::string a = address(std::string(t, n));
  if (a.empty()) showMsg(refusal);
  else openWith(Program::kBrowser, a);
}

void webSite() { openAddress(kWebLine, webAddress, kMsgNotWeb); }
void eMail() { openAddress(kEmailLine, mailAddress, kMsgNotMail); }

void notes() { openDoc(1); }
void dossier() { openDoc(2); }

// Opens the SIC or selector-code field at the clicked cursor position.
void openSingle(int panel, const Area& a, void (*edit)(int)) {
  int cp = (mX - a.cx) / 6;
  CP = cp < 0 ? 0 : cp;
  if (PN == panel) {
    edit(3);
    return;
  }
  if (unBox() < 0) return;
  PN = panel;
  edit(1);
}
void loadSic() {
  int v = -1;
  if (FR && std::fseek(FR, SB, SEEK_SET) == 0) v = getInt(FR);
  std::memcpy(ED, showInt(v, 5), 6);  // zero or negative shows 00000, larger keeps 5 digits
  lE = 5;
}

void saveSic() {
  int v = 0;
  for (int i = 0; i < lE && ED[i] >= '0' && ED[i] <= '9'; ++i) v = v * 10 + (ED[i] - '0');
  if (haveRecord() && std::fseek(FR, SB, SEEK_SET) == 0) {
    putInt(v, FR);
    flushStore(FR);
  }
}

void loadSelector() { getField(FR, 0); }
void saveSelector() {
  if (haveRecord()) putField(FR, 0);
}

// The frame of the SIC and selector-code fields (one row each): box and cursor for
// actions 1 and 3, load for 0 and 1, save for 2 when changed, then the text in white.
void editSingle(int panel, int action, void (*load)(), void (*save)()) {
  PN = panel;
  LN = 0;
  setupTyped(action);
  drawFld();
  if (action == 1 || action == 3) {
    drawBox();
    drawCur();
  }
  if (action == 0 || action == 1) {
    load();
    if (action == 1) PE = -1;  // just read: nothing pending
  } else if (action == 2) {
    if (PE == PN) save();
    PE = -1;
  }
  showLine(kText);
}
}  // namespace

void setupTyped(int action) {
  int typed = lE;
  setupField();
  if (action >= 2) lE = typed;
}

void showT1buts() {
  unsigned lit = KE == 2 ? 1u : KE == 3 ? 2u : 0u;
  drawButtons(kButtons, kButtonCount, lit);
}

void T1show() {
  PE = PN = ln = KH = KE = -1;
  colour(kBox);
  for (const Caption& c : kCaptions) text(c.x, c.y, c.s, static_cast<int>(std::strlen(c.s)));
  showSVs();
  showT1buts();
  char t[kNameLineBytes];
  colour(kLabel);
  for (const Identity& i : kIdentity) {
    int n = nameLine(i.line, t);
    text(294, i.y, t, n);
  }
  editSI(0);
  editKC(0);
  for (int r = 0; r < 2; ++r) {
    LN = r;
    editDT(0);
  }
  PN = LN = -1;
}

void MT1() {
  if (mY >= kButtonTop) MET1CB();
  else if (mX >= 284) MET1SIC();
  else MET1KNV();
}

void MET1CB() {
  int i = hitButton(kButtons, kButtonCount, mX);
  if (i >= 0) kButtonActs[i]();
}

void MET1SIC() {
  if (inside(kSicArea)) {
    openSingle(4, kSicArea, editSI);
    return;
  }
  if (inside(kSelectorArea)) {
    openSingle(5, kSelectorArea, editKC);
    return;
  }
  for (int r = 0; r < 2; ++r) {
    if (!inside(kDateArea[r])) continue;
    CP = (mX - kDateArea[r].cx) / 6;
    if (PN == 6 && LN == r) {
      editDT(2);
      PN = -1;
      return;
    }
    if (unBox() < 0) return;
    PN = 6;
    LN = r;
    editDT(1);
    ln = r;
    return;
  }
}

int unBox() {
  if (KH >= 0) return -1;
  if (PN <= 1 || PN > 6) return 0;
  if (PN == 2 || PN == 3) return -1;
  switch (PN) {
    case 4: editSI(2); break;
    case 5: editKC(2); break;
    case 6: editDT(2); break;  // LN is the row the date field was opened at
    default: break;
  }
  PE = PN = -1;
  return 0;
}

void editSI(int action) { editSingle(4, action, loadSic, saveSic); }
void editKC(int action) { editSingle(5, action, loadSelector, saveSelector); }
