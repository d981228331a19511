#include "shell/editor.h"

#include <X11/keysym.h>

#include <cstring>

#include "shell/screen.h"
#include "shell/shell.h"
#include "store/layout.h"

int openPanel = 0;
int openRow = -1;
int lastOpenedRow = -1;
int panelLastRow = 0;
int pendingEdit = -1;
int keyEditMode = -1;
char editBuffer[65];
int editLength = 0;
int fieldLimit = 0;
int cursorPos = 0;
int insertMode = 0;
int returnPressed = 0;
long fieldOffset = 0;
int fieldX = 0, fieldBaseline = 0;
int fieldBoxWidth = 0;

static_assert(sizeof editBuffer > kDiaryTextMax, "the longest field must fit the edit buffer");

namespace {
const Panel* panels = nullptr;  // the panel table given at start-up
int panelCount = 0;

bool validPanel(int p) { return p >= 0 && p < panelCount; }

bool insertAllowed() { return validPanel(openPanel) && panels[openPanel].insX >= 0; }

void editPanel(int p, EditAction action) {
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

bool fieldOpen() { return validPanel(openPanel) && openRow >= 0; }

bool onOpenField(int x, int y) {
  return fieldOpen() && x >= fieldX - 3 && x < fieldX - 3 + fieldBoxWidth && y >= fieldBaseline - 12 &&
         y < fieldBaseline + 4;
}

void setupField() {
  if (!validPanel(openPanel)) return;
  const Panel& p = panels[openPanel];
  int row = openRow < 0 ? 0 : (openRow > p.rows ? p.rows : openRow);  // offsets never leave the panel
  fieldX = p.x;
  fieldBaseline = p.y + p.step * row;
  panelLastRow = p.rows;
  fieldLimit = p.rowLen ? p.rowLen[row] : p.len;
  fieldOffset = p.offset ? p.offset(row) : recordAt(currentRecord);
  if (p.clearOnSetup) clearPanel(openPanel);
  if (p.preset >= 0) editLength = p.preset;
  fieldBoxWidth = 6 * (fieldLimit + 1);
}

int acceptCodeChar(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if ((c >= 'A' && c <= 'Z') || isDigit(c) || c == ' ' || c == '+' || c == '-') return c;
  return -1;
}

int acceptPhoneChar(int c) { return isDigit(c) || c == ' ' || c == '+' || c == '-' ? c : -1; }

// Stores an accepted character back in pressedKey; -1 refuses it.
static int accept(int c) {
  if (c < 0) return -1;
  pressedKey = c;
  return 0;
}

// Whether the keysym pressedKey is a character the rule accepts; a small letter that a code
// field turns into a capital is stored back in pressedKey.
static bool acceptChar(CharRule rule) {
  switch (rule) {
    case CharRule::kAny: return true;
    case CharRule::kDigits: return isDigit(pressedKey);
    case CharRule::kCode: return accept(acceptCodeChar(pressedKey)) == 0;
    case CharRule::kPhone: return accept(acceptPhoneChar(pressedKey)) == 0;
  }
  return false;
}

// A character the editor can type: printable ASCII and the Latin-1 letters and signs,
// each stored as its one byte.
static bool typeable(int c) { return (c >= 32 && c <= 126) || (c >= 160 && c <= 255); }

static void typeChar() {
  if (!typeable(pressedKey)) return;
  const Panel& p = panels[openPanel];  // handleKey passes only keys for an open field
  if (!acceptChar(p.rowChars && openRow <= p.rows ? p.rowChars[openRow] : p.chars)) return;
  if (fieldLimit > 64) fieldLimit = 64;
  if (editLength > fieldLimit) editLength = fieldLimit;
  if (editLength < 0) editLength = 0;
  if (cursorPos > editLength) cursorPos = editLength;
  if (cursorPos < 0) cursorPos = 0;
  if (insertMode && insertAllowed()) {
    if (editLength < fieldLimit) {
      std::memmove(editBuffer + cursorPos + 1, editBuffer + cursorPos, editLength - cursorPos + 1);
      ++editLength;
    } else {
      showInsertMode(0);
    }
  }
  if (cursorPos < fieldLimit) {
    editBuffer[cursorPos] = static_cast<char>(pressedKey);
    if (cursorPos >= editLength) {
      editBuffer[cursorPos + 1] = 0;
      ++editLength;
    }
    ++cursorPos;
    showEditBuffer();
  }
  pendingEdit = openPanel;
}

void handleKey() {
  if (!fieldOpen()) return;  // no field: keys neither act nor draw
  switch (pressedKey) {
    case XK_Escape: escapeField(); break;
    case XK_BackSpace: backspace(); break;
    case XK_Return:
    case XK_KP_Enter:
      returnPressed = 1;
      moveRow();
      break;
    case XK_Up:
    case XK_Down: moveRow(); break;
    case XK_Shift_L:
    case XK_Shift_R: break;
    case XK_Home: moveCursorTo(0); break;
    case XK_End: moveCursorTo(editLength); break;
    case XK_Left:
    case XK_Right: moveCursor(); break;
    case XK_Insert: toggleInsert(); break;
    case XK_Delete: deleteChar(); break;
    default: typeChar(); break;
  }
}

void escapeField() {
  if (!validPanel(openPanel)) return;
  showInsertMode(0);
  editPanel(openPanel, kEditShow);
  pendingEdit = -1;
  openPanel = -1;
}

void moveRow() {
  showInsertMode(0);
  bool up = pressedKey == XK_Up;
  MoveRule move = validPanel(openPanel) ? panels[openPanel].onMove : MoveRule::kMoveOnly;
  if (returnPressed == 1) {
    returnPressed = 0;
    ReturnRule rule = validPanel(openPanel) ? panels[openPanel].onReturn : ReturnRule::kLikeDown;
    if (rule == ReturnRule::kAct) {
      editPanel(openPanel, kEditSave);
      return;
    }
    // A diary field stays open, so its cursor is seen to move home.
    if (rule == ReturnRule::kCursorHome) {
      moveCursorTo(0);
      return;
    }
    cursorPos = 0;
  }
  switch (move) {
    case MoveRule::kShowMoveOpen: editPanel(openPanel, kEditShow); break;
    case MoveRule::kSaveMoveOpen: editPanel(openPanel, kEditSave); break;
    case MoveRule::kSaveStay: editPanel(openPanel, kEditSave); return;
    case MoveRule::kStay: return;
    case MoveRule::kMoveOnly: break;
  }
  if (up) openRow = openRow <= 0 ? panelLastRow : openRow - 1;
  else openRow = openRow >= panelLastRow ? 0 : openRow + 1;
  if (validPanel(openPanel) && opensNextRow(panels[openPanel].onMove)) editPanel(openPanel, kEditOpen);
  lastOpenedRow = openRow;
}

void moveCursor() {
  showInsertMode(0);
  paintCursor(0);
  if (pressedKey == XK_Left) cursorPos = cursorPos <= 0 ? editLength : cursorPos - 1;
  else cursorPos = cursorPos + 1 > editLength ? 0 : cursorPos + 1;
  paintCursor(1);
}

void moveCursorTo(int position) {
  paintCursor(0);
  cursorPos = position;
  paintCursor(1);
}

void backspace() {
  pendingEdit = openPanel;
  if (cursorPos > 0 && cursorPos <= editLength) {
    std::memmove(editBuffer + cursorPos - 1, editBuffer + cursorPos, editLength - cursorPos + 1);
    --cursorPos;
    --editLength;
    editBuffer[editLength] = 0;
    showEditBuffer();
  }
}

void deleteChar() {
  pendingEdit = openPanel;
  if (cursorPos >= 0 && cursorPos < editLength) {
    std::memmove(editBuffer + cursorPos, editBuffer + cursorPos + 1, editLength - cursorPos);
    --editLength;
    editBuffer[editLength] = 0;
    showEditBuffer();
  }
}

void toggleInsert() {
  if (insertAllowed()) showInsertMode(!insertMode);
}

void showEditBuffer() {
  colour(kPanel);
  fill(fieldX - 2, fieldBaseline - 11, 6 * fieldLimit + 2, 13);
  colour(kText);
  text(fieldX, fieldBaseline, editBuffer, editLength);
  paintCursor(1);
}

void paintCursor(int on) {
  if (on) {
    if (cursorPos > editLength) cursorPos = editLength;
    colour(kGood);
  } else {
    colour(kPanel);
  }
  int x = fieldX - 1 + 6 * cursorPos;
  line(x, fieldBaseline - 11, x, fieldBaseline + 1);
}

void clearPanel(int panel) {
  if (!validPanel(panel)) return;
  const Panel& p = panels[panel];
  colour(kPanel);
  fill(p.cx, p.cy, p.cw, p.ch);
}

void showFieldText(unsigned long rgb) {
  colour(rgb);
  text(fieldX, fieldBaseline, editBuffer, editLength < 0 ? 0 : editLength > 64 ? 64 : editLength);
}

void clearField() {
  colour(kPanel);
  fill(fieldX - 3, fieldBaseline - 12, fieldBoxWidth, 16);
}

void drawFieldBox() {
  colour(kBox);
  box(fieldX - 3, fieldBaseline - 12, fieldBoxWidth - 2, 15);
}

void drawCursor() { paintCursor(1); }

void showInsertMode(int on) {
  if (!insertAllowed()) return;
  const Panel& p = panels[openPanel];
  if (on) {
    colour(kGood);
    text(p.insX, 70, "INSERT", 6);
  } else {
    colour(p.insErase);
    fill(p.insX, 60, 36, 11);
  }
  insertMode = on ? 1 : 0;
}
