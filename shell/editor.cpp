#include "shell/editor.h"

#include <X11/keysym.h>

#include <cstring>

#include "shell/screen.h"
#include "shell/shell.h"
#include "store/layout.h"

static_assert(sizeof Editor::buffer > kDiaryTextMax, "the longest field must fit the edit buffer");

namespace {
bool validPanel(const Editor& ed, int p) { return p >= 0 && p < static_cast<int>(ed.panels.size()); }

bool insertAllowed(const Editor& ed) { return validPanel(ed, ed.openPanel) && ed.panels[ed.openPanel].insertX >= 0; }

void editPanel(AppState& app, int p, EditAction action) {
  if (validPanel(app.editor, p) && app.editor.panels[p].edit) app.editor.panels[p].edit(app, action);
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

bool opensNextRow(MoveRule m) { return m == MoveRule::kShowMoveOpen || m == MoveRule::kSaveMoveOpen; }

void paintCursor(Editor& ed, bool on) {
  if (on) {
    if (ed.cursor > ed.length) ed.cursor = ed.length;
    colour(kGood);
  } else {
    colour(kPanel);
  }
  int x = ed.fieldX - 1 + 6 * ed.cursor;
  line(x, ed.fieldBaseline - 11, x, ed.fieldBaseline + 1);
}

void showEditBuffer(Editor& ed) {
  colour(kPanel);
  fill(ed.fieldX - 2, ed.fieldBaseline - 11, 6 * ed.limit + 2, 13);
  colour(kText);
  text(ed.fieldX, ed.fieldBaseline, ed.buffer, ed.length);
  paintCursor(ed, true);
}

void moveCursorTo(Editor& ed, int position) {
  paintCursor(ed, false);
  ed.cursor = position;
  paintCursor(ed, true);
}

// The character the rule accepts for the key: the key itself, or the capital a code field
// turns a small letter into; -1 when it is refused.
int acceptChar(CharRule rule, int key) {
  switch (rule) {
    case CharRule::kAny: return key;
    case CharRule::kDigits: return isDigit(key) ? key : -1;
    case CharRule::kCode: return acceptCodeChar(key);
    case CharRule::kPhone: return acceptPhoneChar(key);
  }
  return -1;
}

// A character the editor can type: printable ASCII and the Latin-1 letters and signs,
// each stored as its one byte.
bool typeable(int c) { return (c >= 32 && c <= 126) || (c >= 160 && c <= 255); }

bool holdsPlaceholder(const Editor& ed) {
  return ed.openPanel >= 0 && ed.placeholderPanel == ed.openPanel && ed.placeholderRow == ed.openRow;
}

void endPlaceholder(Editor& ed) { ed.placeholderPanel = ed.placeholderRow = -1; }

void typeChar(Editor& ed, int key) {
  if (!typeable(key)) return;
  const Panel& p = ed.panels[ed.openPanel];  // handleKey passes only keys for an open field
  int c = acceptChar(p.rowCharRules && ed.openRow <= p.lastRow ? p.rowCharRules[ed.openRow] : p.chars, key);
  if (c < 0) return;
  if (holdsPlaceholder(ed)) {  // the character takes the placeholder's place
    endPlaceholder(ed);
    std::memset(ed.buffer, 0, sizeof ed.buffer);
    ed.length = ed.cursor = 0;
  }
  if (ed.limit > 64) ed.limit = 64;
  if (ed.length > ed.limit) ed.length = ed.limit;
  if (ed.length < 0) ed.length = 0;
  if (ed.cursor > ed.length) ed.cursor = ed.length;
  if (ed.cursor < 0) ed.cursor = 0;
  if (ed.insertMode && insertAllowed(ed)) {
    if (ed.length < ed.limit) {
      std::memmove(ed.buffer + ed.cursor + 1, ed.buffer + ed.cursor, ed.length - ed.cursor + 1);
      ++ed.length;
    } else {
      showInsertMode(ed, false);
    }
  }
  if (ed.cursor < ed.limit) {
    ed.buffer[ed.cursor] = static_cast<char>(c);
    if (ed.cursor >= ed.length) {
      ed.buffer[ed.cursor + 1] = 0;
      ++ed.length;
    }
    ++ed.cursor;
    showEditBuffer(ed);
  }
  ed.pendingEdit = ed.openPanel;
}

void escapeField(AppState& app) {
  Editor& ed = app.editor;
  if (!validPanel(ed, ed.openPanel)) return;
  showInsertMode(ed, false);
  editPanel(app, ed.openPanel, kEditShow);
  ed.pendingEdit = -1;
  ed.openPanel = -1;
}

// Up, Down, or Return (byReturn), by the open panel's ReturnRule and MoveRule.
void moveRow(AppState& app, bool up, bool byReturn) {
  Editor& ed = app.editor;
  showInsertMode(ed, false);
  MoveRule move = validPanel(ed, ed.openPanel) ? ed.panels[ed.openPanel].onMove : MoveRule::kMoveOnly;
  if (byReturn) {
    ReturnRule rule = validPanel(ed, ed.openPanel) ? ed.panels[ed.openPanel].onReturn : ReturnRule::kLikeDown;
    if (rule == ReturnRule::kAct) {
      editPanel(app, ed.openPanel, kEditSave);
      return;
    }
    // A diary field stays open, so its cursor is seen to move home.
    if (rule == ReturnRule::kCursorHome) {
      moveCursorTo(ed, 0);
      return;
    }
    ed.cursor = 0;
  }
  switch (move) {
    case MoveRule::kShowMoveOpen: editPanel(app, ed.openPanel, kEditShow); break;
    case MoveRule::kSaveMoveOpen:
      editPanel(app, ed.openPanel, kEditSave);
      if (saveFailed(ed)) return;  // the row stays open with what was typed
      break;
    case MoveRule::kSaveStay: editPanel(app, ed.openPanel, kEditSave); return;
    case MoveRule::kStay: return;
    case MoveRule::kMoveOnly: break;
  }
  if (up) ed.openRow = ed.openRow <= 0 ? ed.lastRow : ed.openRow - 1;
  else ed.openRow = ed.openRow >= ed.lastRow ? 0 : ed.openRow + 1;
  if (validPanel(ed, ed.openPanel) && opensNextRow(ed.panels[ed.openPanel].onMove))
    editPanel(app, ed.openPanel, kEditOpen);
  ed.lastOpenedRow = ed.openRow;
}

void moveCursor(Editor& ed, bool left) {
  showInsertMode(ed, false);
  paintCursor(ed, false);
  if (left) ed.cursor = ed.cursor <= 0 ? ed.length : ed.cursor - 1;
  else ed.cursor = ed.cursor + 1 > ed.length ? 0 : ed.cursor + 1;
  paintCursor(ed, true);
}

void backspace(Editor& ed) {
  ed.pendingEdit = ed.openPanel;
  if (ed.cursor > 0 && ed.cursor <= ed.length) {
    std::memmove(ed.buffer + ed.cursor - 1, ed.buffer + ed.cursor, ed.length - ed.cursor + 1);
    --ed.cursor;
    --ed.length;
    ed.buffer[ed.length] = 0;
    showEditBuffer(ed);
  }
}

void deleteChar(Editor& ed) {
  ed.pendingEdit = ed.openPanel;
  if (ed.cursor >= 0 && ed.cursor < ed.length) {
    std::memmove(ed.buffer + ed.cursor, ed.buffer + ed.cursor + 1, ed.length - ed.cursor);
    --ed.length;
    ed.buffer[ed.length] = 0;
    showEditBuffer(ed);
  }
}

void toggleInsert(Editor& ed) {
  if (insertAllowed(ed)) showInsertMode(ed, !ed.insertMode);
}
}  // namespace

bool fieldOpen(const Editor& ed) { return validPanel(ed, ed.openPanel) && ed.openRow >= 0; }

bool saveFailed(const Editor& ed) { return fieldOpen(ed) && ed.pendingEdit == ed.openPanel; }

bool onOpenField(const Editor& ed, int x, int y) {
  return fieldOpen(ed) && x >= ed.fieldX - 3 && x < ed.fieldX - 3 + ed.boxWidth && y >= ed.fieldBaseline - 12 &&
         y < ed.fieldBaseline + 4;
}

void setupField(AppState& app) {
  Editor& ed = app.editor;
  if (!validPanel(ed, ed.openPanel)) return;
  const Panel& p = ed.panels[ed.openPanel];
  int row = ed.openRow < 0 ? 0 : (ed.openRow > p.lastRow ? p.lastRow : ed.openRow);  // offsets never leave the panel
  ed.fieldX = p.x;
  ed.fieldBaseline = p.y + p.step * row;
  ed.lastRow = p.lastRow;
  ed.limit = p.rowLengths ? p.rowLengths[row] : p.length;
  ed.fieldOffset = p.rowOffset ? p.rowOffset(app, row) : recordAt(app.record);
  if (p.clearOnSetup) clearPanel(ed, ed.openPanel);
  if (p.presetLength >= 0) ed.length = p.presetLength;
  ed.boxWidth = 6 * (ed.limit + 1);
}

int acceptCodeChar(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if ((c >= 'A' && c <= 'Z') || isDigit(c) || c == ' ' || c == '+' || c == '-') return c;
  return -1;
}

int acceptPhoneChar(int c) { return isDigit(c) || c == ' ' || c == '+' || c == '-' ? c : -1; }

void handleKey(AppState& app, int key) {
  Editor& ed = app.editor;
  if (!fieldOpen(ed)) return;   // no field: keys neither act nor draw
  if (key < 32 || key > 255) {  // an editing key: the placeholder is typed into from now on
    switch (key) {
      case XK_BackSpace:
      case XK_Delete:
      case XK_Home:
      case XK_End:
      case XK_Left:
      case XK_Right: endPlaceholder(ed); break;
      default: break;
    }
  }
  switch (key) {
    case XK_Escape: escapeField(app); break;
    case XK_BackSpace: backspace(ed); break;
    case XK_Return:
    case XK_KP_Enter: moveRow(app, false, true); break;
    case XK_Up: moveRow(app, true, false); break;
    case XK_Down: moveRow(app, false, false); break;
    case XK_Tab:
    case XK_ISO_Left_Tab:  // as Down and Up, in a panel where they save the row and open the next
      if (ed.panels[ed.openPanel].onMove == MoveRule::kSaveMoveOpen) moveRow(app, key == XK_ISO_Left_Tab, false);
      break;
    case XK_Shift_L:
    case XK_Shift_R: break;
    case XK_Home: moveCursorTo(ed, 0); break;
    case XK_End: moveCursorTo(ed, ed.length); break;
    case XK_Left: moveCursor(ed, true); break;
    case XK_Right: moveCursor(ed, false); break;
    case XK_Insert: toggleInsert(ed); break;
    case XK_Delete: deleteChar(ed); break;
    default: typeChar(ed, key); break;
  }
}

void emptyOpenField(Editor& ed) {
  if (!fieldOpen(ed)) return;
  endPlaceholder(ed);
  showInsertMode(ed, false);
  paintCursor(ed, false);
  std::memset(ed.buffer, 0, sizeof ed.buffer);
  ed.length = ed.cursor = 0;
  showEditBuffer(ed);
  ed.pendingEdit = ed.openPanel;
}

bool isPlaceholderText(std::string_view text, std::string_view placeholder) {
  bool blank = text.find_first_not_of(std::string_view(" ", 1)) == std::string_view::npos;
  bool zeros = text.find_first_not_of(std::string_view("0\0", 2)) == std::string_view::npos;
  return blank || zeros || (!placeholder.empty() && text == placeholder);
}

void offerPlaceholder(Editor& ed, std::string_view placeholder) {
  std::string_view text(ed.buffer, static_cast<size_t>(ed.length < 0 ? 0 : ed.length > 64 ? 64 : ed.length));
  if (isPlaceholderText(text, placeholder)) {
    ed.placeholderPanel = ed.openPanel;
    ed.placeholderRow = ed.openRow;
  } else {
    endPlaceholder(ed);
  }
}

void clearPanel(const Editor& ed, int panel) {
  if (!validPanel(ed, panel)) return;
  const Panel& p = ed.panels[panel];
  colour(kPanel);
  fill(p.clearX, p.clearY, p.clearW, p.clearH);
}

void showFieldText(const Editor& ed, unsigned long rgb) {
  colour(rgb);
  text(ed.fieldX, ed.fieldBaseline, ed.buffer, ed.length < 0 ? 0 : ed.length > 64 ? 64 : ed.length);
}

void clearField(const Editor& ed) {
  colour(kPanel);
  fill(ed.fieldX - 3, ed.fieldBaseline - 12, ed.boxWidth, 16);
}

void drawFieldBox(const Editor& ed) {
  colour(kBox);
  box(ed.fieldX - 3, ed.fieldBaseline - 12, ed.boxWidth - 2, 15);
}

void drawCursor(Editor& ed) { paintCursor(ed, true); }

void showInsertMode(Editor& ed, bool on) {
  if (!insertAllowed(ed)) return;
  const Panel& p = ed.panels[ed.openPanel];
  if (on) {
    colour(kGood);
    text(p.insertX, 70, "INSERT", 6);
  } else {
    colour(p.insertErase);
    fill(p.insertX, 60, 36, 11);
  }
  ed.insertMode = on;
}
