#include "shell/editor.h"

#include <X11/keysym.h>

#include <cstring>

#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"
#include "tabs/address/address.h"
#include "tabs/data/data.h"
#include "tabs/diary/diary.h"
#include "tabs/profile/profiledates.h"
#include "tabs/profile/keycolumns.h"
#include "tabs/profile/profile.h"
#include "tabs/targets/targets.h"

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

constexpr unsigned long kNoIns = 0;
// clang-format off
const Panel kPanels[15] = {
  // rows   x    y  step  len preset   clear x, y, w, h     insX  erase
  {  4,   377, 250, 20,  16, -1,   374, 238, 102,  96,    -1, kNoIns},  // 0 ADDRESS search
  { 13,   124,  88, 18,  30, -1,   119,  55, 198, 275,   276, kPanel},  // 1 ADDRESS name lines
  { 15,    30,  88, 17,  15, -1,    24,  74, 100, 276,    88, kBlack},  // 2 PROFILE key names
  { 15,   140,  88, 17,  23, -1,   134,  74, 150, 276,   245, kBlack},  // 3 PROFILE key values
  {  0,   370, 215,  0,   5,  5,   367, 203,  36,  16,    -1, kNoIns},  // 4 PROFILE SIC
  {  0,   327, 275,  0,  20, 20,   324, 263, 126,  16,    -1, kNoIns},  // 5 PROFILE selector
  {  1,   297, 326, 17,  11, 11,   294, 314, 182,  32,    -1, kNoIns},  // 6 PROFILE dates
  { 15,    30,  90, 17,  11, -1,    24,  76,  78, 274,    -1, kNoIns},  // 7 DIARY dates
  { 15,   118,  90, 17,  59, -1,   112,  76, 364, 274,   434, kBlack},  // 8 DIARY texts
  { 15,   212,  87, 17,  25, -1,   206,  76, 158, 274,   325, kBlack},  // 9 DATA names
  { 15,   380,  87, 17,  15, -1,   374,  76, 102, 274,   434, kBlack},  // 10 DATA values
  {  0,   370, 215,  0,   5,  5,   367, 203,  36,  16,    -1, kNoIns},  // 11 TARGETS SIC
  {  0,   327, 275,  0,  20, 20,   324, 263, 126,  16,    -1, kNoIns},  // 12 TARGETS selector
  {  0,   380, 326,  0,  11, 11,   377, 314,  72,  16,    -1, kNoIns},  // 13 TARGETS start
  {  0,   380, 342,  0,  11, 11,   377, 330,  72,  16,    -1, kNoIns},  // 14 TARGETS end
};
// clang-format on
static_assert(sizeof ED > 59, "the longest field must fit the edit buffer");

namespace {
bool validPanel(int p) { return p >= 0 && p < 15; }

bool insertAllowed() { return validPanel(PN) && kPanels[PN].insX >= 0; }

void diaryDate(int action) { editDY(action, 0); }
void diaryText(int action) { editDY(action, 1); }
template <int F>
void targetField(int action) {
  if (action == 0) T5showField(F);
}

void editPanel(int p, int action) {
  if (validPanel(p)) EF[p](action);
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }
}  // namespace

void (*EF[15])(int) = {editSF, editNA, editKN, editKV, editSI, editKC, editDT, diaryDate, diaryText,
                       editMD, editMD, targetField<0>, targetField<1>, targetField<2>, targetField<3>};

bool fieldOpen() { return validPanel(PN) && LN >= 0; }

void setupField() {
  if (!validPanel(PN)) return;
  const Panel& p = kPanels[PN];
  int row = LN < 0 ? 0 : (LN > p.rows ? p.rows : LN);  // offsets never leave the panel
  Tx = p.x;
  Ty = p.y + p.step * row;
  LL = p.rows;
  LE = p.len;
  SB = rd * 2048L;
  switch (PN) {
    case 0: clearPanel(0); break;
    case 1: SB += 32L * row; LE = NL[row]; break;
    case 2: SB = 32L * row; break;
    case 3: SB = 32L * (16 * ((KH < 0 ? 0 : KH > 15 ? 15 : KH) + 1) + row); break;
    case 4: SB += 488; break;
    case 5: SB += 492; break;
    case 6: SB += 448 + 4L * row; break;
    case 7: SB += 512 + 64L * row; break;
    case 8: SB += 516 + 64L * row; break;
    case 9: SB = 8704 + 32L * row; break;
    case 10: SB += 1536 + 16L * row; break;
    default: break;
  }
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

int valSF() {
  switch (LN) {
    case 0: return isDigit(KA) ? 0 : -1;
    case 1: case 2: return accept(A9S(KA));
    case 3: return accept(fone(KA));
    default: return 0;
  }
}

int valNA() {
  switch (LN) {
    case 1: case 6: case 13: return accept(A9S(KA));
    case 7: case 8: return accept(fone(KA));
    default: return 0;
  }
}

static void typeChar() {
  if (KA < 32 || KA > 127) return;
  int ok = 0;
  switch (PN) {
    case 0: ok = valSF(); break;
    case 1: ok = valNA(); break;
    case 4: ok = isDigit(KA) ? 0 : -1; break;
    case 5: case 6: case 7: ok = accept(A9S(KA)); break;
    default: break;
  }
  if (ok < 0) return;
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
  if (CR == 1) {
    CR = 0;
    if (TB == 5) {
      if (PN >= 11 && PN <= 14) T5saveField(T5F);
      return;
    }
    if (PN == 0) {
      editPanel(0, 2);
      return;
    }
    // A diary field stays open, so its cursor is seen to move home.
    if (PN == 7 || PN == 8) {
      hEnd(0);
      return;
    }
    CP = 0;
  }
  switch (PN) {
    case 0: editPanel(0, 0); break;
    case 1: case 2: case 3: case 6: case 9: case 10: editPanel(PN, 2); break;
    case 4: case 5: editPanel(PN, 2); return;
    case 7: case 8: return;
    default: break;
  }
  if (up) LN = LN <= 0 ? LL : LN - 1;
  else LN = LN >= LL ? 0 : LN + 1;
  switch (PN) {
    case 0: case 1: case 2: case 3: case 6: case 9: case 10: editPanel(PN, 1); break;
    default: break;
  }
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
  const Panel& p = kPanels[panel];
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
  const Panel& p = kPanels[PN];
  if (on) {
    colour(kGood);
    text(p.insX, 70, "INSERT", 6);
  } else {
    colour(p.insErase);
    fill(p.insX, 60, 36, 11);
  }
  im = on ? 1 : 0;
}
