#include "shell/editor.h"

#include <X11/keysym.h>

#include <cstring>

#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"

int PN = 0;
int LN = -1;
int ln = -1;
int LL = 0;
int PE = -1;
int KE = -1;
char ED[65];
int lE = 0;
int LE = 0;
int CP = 0;
int im = 0;
int CR = 0;
long SB = 0;
int Tx = 0, Ty = 0;
int EB = 0;

static_assert(sizeof ED > kDiaryTextMax, "the longest field must fit the edit buffer");

namespace {
const Panel* panels = nullptr;  // the panel table given at start-up
int panelCount = 0;

bool validPanel(int p) { return p >= 0 && p < panelCount; }

bool insertAllowed() { return validPanel(PN) && panels[PN].insX >= 0; }

void editPanel(int p, int action) {
  if (validPanel(p) && panels[p].edit) panels[p].edit(action);
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

bool opensNextRow(MoveRule m) { return m == MoveRule::kShowMoveOpen || m == MoveRule::kSaveMoveOpen; }
}  // namespace

void setPanelTable(const Panel* table, int count) {
  panels = table;
  panelCount = table ? count : 0;
}

const Panel* panelTable() { return panels; }

bool fieldOpen() { return validPanel(PN) && LN >= 0; }

bool onOpenField(int x, int y) {
  return fieldOpen() && x >= Tx - 3 && x < Tx - 3 + EB && y >= Ty - 12 && y < Ty + 4;
}

void setupField() {
  if (!validPanel(PN)) return;
  const Panel& p = panels[PN];
  int row = LN < 0 ? 0 : (LN > p.rows ? p.rows : LN);  // offsets never leave the panel
  Tx = p.x;
  Ty = p.y + p.step * row;
  LL = p.rows;
  LE = p.rowLen ? p.rowLen[row] : p.len;
  SB = p.offset ? p.offset(row) : recordAt(rd);
  if (p.clearOnSetup) clearPanel(PN);
  if (p.preset >= 0) lE = p.preset;
  EB = 6 * (LE + 1);
}

int A9S(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if ((c >= 'A' && c <= 'Z') || isDigit(c) || c == ' ' || c == '+' || c == '-') return c;
  return -1;
}

int fone(int c) { return isDigit(c) || c == ' ' || c == '+' || c == '-' ? c : -1; }

// Stores an accepted character back in KA; -1 refuses it.
static int accept(int c) {
  if (c < 0) return -1;
  KA = c;
  return 0;
}

// Whether the keysym KA is a character the rule accepts; a small letter that a code
// field turns into a capital is stored back in KA.
static bool acceptChar(CharRule rule) {
  switch (rule) {
    case CharRule::kAny: return true;
    case CharRule::kDigits: return isDigit(KA);
    case CharRule::kCode: return accept(A9S(KA)) == 0;
    case CharRule::kPhone: return accept(fone(KA)) == 0;
  }
  return false;
}

// A character the editor can type: printable ASCII and the Latin-1 letters and signs,
// each stored as its one byte.
static bool typeable(int c) { return (c >= 32 && c <= 126) || (c >= 160 && c <= 255); }

static void typeChar() {
  if (!typeable(KA)) return;
  const Panel& p = panels[PN];  // KEH passes only keys for an open field
  if (!acceptChar(p.rowChars && LN <= p.rows ? p.rowChars[LN] : p.chars)) return;
  if (LE > 64) LE = 64;
  if (lE > LE) lE = LE;
  if (lE < 0) lE = 0;
  if (CP > lE) CP = lE;
  if (CP < 0) CP = 0;
  if (im && insertAllowed()) {
    if (lE < LE) {
      std::memmove(ED + CP + 1, ED + CP, lE - CP + 1);
      ++lE;
    } else {
      insMsg(0);
    }
  }
  if (CP < LE) {
    ED[CP] = static_cast<char>(KA);
    if (CP >= lE) {
      ED[CP + 1] = 0;
      ++lE;
    }
    ++CP;
    showED();
  }
  PE = PN;
}

void KEH() {
  if (!fieldOpen()) return;  // no field: keys neither act nor draw
  switch (KA) {
    case XK_Escape: escape(); break;
    case XK_BackSpace: bkSp(); break;
    case XK_Return: case XK_KP_Enter: CR = 1; updn(); break;
    case XK_Up: case XK_Down: updn(); break;
    case XK_Shift_L: case XK_Shift_R: break;
    case XK_Home: hEnd(0); break;
    case XK_End: hEnd(lE); break;
    case XK_Left: case XK_Right: lfrt(); break;
    case XK_Insert: ins(); break;
    case XK_Delete: Del(); break;
    default: typeChar(); break;
  }
}

void escape() {
  if (!validPanel(PN)) return;
  insMsg(0);
  editPanel(PN, 0);
  PE = -1;
  PN = -1;
}

void updn() {
  insMsg(0);
  bool up = KA == XK_Up;
  MoveRule move = validPanel(PN) ? panels[PN].onMove : MoveRule::kMoveOnly;
  if (CR == 1) {
    CR = 0;
    ReturnRule rule = validPanel(PN) ? panels[PN].onReturn : ReturnRule::kLikeDown;
    if (rule == ReturnRule::kAct) {
      editPanel(PN, 2);
      return;
    }
    // A diary field stays open, so its cursor is seen to move home.
    if (rule == ReturnRule::kCursorHome) {
      hEnd(0);
      return;
    }
    CP = 0;
  }
  switch (move) {
    case MoveRule::kShowMoveOpen: editPanel(PN, 0); break;
    case MoveRule::kSaveMoveOpen: editPanel(PN, 2); break;
    case MoveRule::kSaveStay: editPanel(PN, 2); return;
    case MoveRule::kStay: return;
    case MoveRule::kMoveOnly: break;
  }
  if (up) LN = LN <= 0 ? LL : LN - 1;
  else LN = LN >= LL ? 0 : LN + 1;
  if (validPanel(PN) && opensNextRow(panels[PN].onMove)) editPanel(PN, 1);
  ln = LN;
}

void lfrt() {
  insMsg(0);
  doCursor(0);
  if (KA == XK_Left) CP = CP <= 0 ? lE : CP - 1;
  else CP = CP + 1 > lE ? 0 : CP + 1;
  doCursor(1);
}

void hEnd(int position) {
  doCursor(0);
  CP = position;
  doCursor(1);
}

void bkSp() {
  PE = PN;
  if (CP > 0 && CP <= lE) {
    std::memmove(ED + CP - 1, ED + CP, lE - CP + 1);
    --CP;
    --lE;
    ED[lE] = 0;
    showED();
  }
}

void Del() {
  PE = PN;
  if (CP >= 0 && CP < lE) {
    std::memmove(ED + CP, ED + CP + 1, lE - CP);
    --lE;
    ED[lE] = 0;
    showED();
  }
}

void ins() {
  if (insertAllowed()) insMsg(!im);
}

void showED() {
  colour(kPanel);
  fill(Tx - 2, Ty - 11, 6 * LE + 2, 13);
  colour(kText);
  text(Tx, Ty, ED, lE);
  doCursor(1);
}

void doCursor(int on) {
  if (on) {
    if (CP > lE) CP = lE;
    colour(kGood);
  } else {
    colour(kPanel);
  }
  int x = Tx - 1 + 6 * CP;
  line(x, Ty - 11, x, Ty + 1);
}

void clearPanel(int panel) {
  if (!validPanel(panel)) return;
  const Panel& p = panels[panel];
  colour(kPanel);
  fill(p.cx, p.cy, p.cw, p.ch);
}

void showLine(unsigned long rgb) {
  colour(rgb);
  text(Tx, Ty, ED, lE < 0 ? 0 : lE > 64 ? 64 : lE);
}

void drawFld() {
  colour(kPanel);
  fill(Tx - 3, Ty - 12, EB, 16);
}

void drawBox() {
  colour(kBox);
  box(Tx - 3, Ty - 12, EB - 2, 15);
}

void drawCur() { doCursor(1); }

void insMsg(int on) {
  if (!insertAllowed()) return;
  const Panel& p = panels[PN];
  if (on) {
    colour(kGood);
    text(p.insX, 70, "INSERT", 6);
  } else {
    colour(p.insErase);
    fill(p.insX, 60, 36, 11);
  }
  im = on ? 1 : 0;
}
