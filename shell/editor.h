// The one-line field editor that all typing goes through: the editing state, the
// panel table, the key actions and the small drawing operations of an open field.
#pragma once

extern int PN;      // panel of the open field, 0..14; -1 when none is open
extern int LN;      // row of the open field within its panel; -1 when none
extern int ln;      // row last opened in the panel, for click handlers
extern int LL;      // highest row of the panel
extern int PE;      // pending edit: equals PN when the open field changed since read
extern int KE;      // key-editing mode of the PROFILE tab
extern char ED[65]; // the edit buffer: up to 64 characters, NUL-terminated
extern int lE;      // characters in ED
extern int LE;      // maximum characters of the open field
extern int CP;      // cursor position, 0..lE
extern int im;      // insert mode, one flag for the whole program
extern int CR;      // set by Return just before updn
extern long SB;     // byte offset of the field in its file
extern int Tx, Ty;  // x of the first character and text baseline of the open field
extern int EB;      // width of the field's box: 6 * (LE + 1)

// Limits of the fourteen name lines.
constexpr int NL[14] = {30, 16, 30, 30, 30, 30, 16, 16, 30, 30, 30, 30, 30, 16};

// One row of the panel table. `insX` < 0: no insert mode in the panel.
struct Panel {
  short rows;                // highest row (LL)
  short x, y, step;          // row-0 position and row pitch
  short len;                 // maximum length (LE); panel 1 takes NL per row
  short preset;              // lE preset for fixed-length fields, -1 when read
  short cx, cy, cw, ch;      // rectangle cleared by clearPanel
  short insX;                // x of the INSERT indicator
  unsigned long insErase;    // colour that erases the indicator
};
extern const Panel kPanels[15];

// Edit function of each panel, called with an edit action: 0 show, 1 open, 2 save,
// 3 re-box. Panels 7 and 8 share the diary's, 9 and 10 the data tab's; 11..14 only
// redraw their TARGETS field.
extern void (*EF[15])(int action);

bool fieldOpen();  // a field of some panel is open for typing
void setupField();
void KEH();

void escape();
void updn();
void lfrt();
void bkSp();
void Del();
void ins();
void hEnd(int position);
void showED();
void doCursor(int on);

int valSF();
int valNA();
int A9S(int c);
int fone(int c);

void clearPanel(int panel);
void showLine(unsigned long rgb);
void drawFld();
void drawBox();
void drawCur();
void insMsg(int on);
