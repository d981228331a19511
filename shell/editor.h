// The one-line field editor that all typing goes through: the editing state, the
// rules of the panel table, the key actions and the small drawing operations of an
// open field.
#pragma once

#include "store/layout.h"

extern int openPanel;              // panel of the open field, 0..14; -1 when none is open
extern int openRow;                // row of the open field within its panel; -1 when none
extern int lastOpenedRow;          // row last opened in the panel, for click handlers
extern int panelLastRow;           // highest row of the panel
extern int pendingEdit;            // pending edit: equals openPanel when the open field changed since read
extern int keyEditMode;            // key-editing mode of the PROFILE tab
extern char editBuffer[65];        // the edit buffer: up to 64 characters, NUL-terminated
extern int editLength;             // characters in editBuffer
extern int fieldLimit;             // maximum characters of the open field
extern int cursorPos;              // cursor position, 0..editLength
extern int insertMode;             // insert mode, one flag for the whole program
extern int returnPressed;          // set by Return just before moveRow
extern long fieldOffset;           // byte offset of the field in its file
extern int fieldX, fieldBaseline;  // x of the first character and text baseline of the open field
extern int fieldBoxWidth;          // width of the field's box: 6 * (fieldLimit + 1)

// What a panel's edit function is asked to do with the open row.
enum EditAction {
  kEditShow = 0,   // draw the stored text without a box: the row is left unsaved
  kEditOpen = 1,   // box, stored text and cursor: the row is open and nothing is pending
  kEditSave = 2,   // write the typed text when it changed, then draw it closed
  kEditRebox = 3,  // box and cursor again; nothing is read or written
};

// Which characters a field accepts: any, digits only, code characters (capitals, digits,
// space, '+', '-'; small letters become capitals) or phone characters (digits, space,
// '+', '-').
enum class CharRule { kAny, kDigits, kCode, kPhone };

// What Return does with the open row.
enum class ReturnRule {
  kLikeDown,    // the cursor goes home, then the row is saved and left as by Down
  kAct,         // the edit function's save (kEditSave) acts on the row; nothing else
  kCursorHome,  // the cursor is drawn at the start of the row; nothing else
};

// What Up and Down (and Return by kLikeDown) do with the open row.
enum class MoveRule {
  kShowMoveOpen,  // the row is redrawn unsaved (kEditShow), the next one opened (kEditOpen)
  kSaveMoveOpen,  // the row is saved (kEditSave), the next one opened (kEditOpen)
  kSaveStay,      // the row is saved and stays
  kStay,          // nothing happens at all
  kMoveOnly,      // nothing is saved and nothing opened, only the row number moves
};

// One row of the panel table, which the tabs give the editor at start-up (setPanelTable).
// `insX` < 0: no insert mode in the panel.
struct Panel {
  short rows;                // highest row (panelLastRow)
  short x, y, step;          // row-0 position and row pitch
  short len;                 // maximum length (fieldLimit) unless rowLen gives it per row
  short preset;              // editLength preset for fixed-length fields, -1 when read
  short cx, cy, cw, ch;      // rectangle cleared by clearPanel
  short insX;                // x of the INSERT indicator
  unsigned long insErase;    // colour that erases the indicator
  long (*offset)(int row);   // byte offset of a row in its file (fieldOffset); null: the slot of currentRecord
  const int* rowLen;         // maximum length of each row, or null
  CharRule chars;            // characters accepted, unless rowChars gives them per row
  const CharRule* rowChars;  // characters accepted in each row, or null
  ReturnRule onReturn;
  MoveRule onMove;
  bool clearOnSetup;                // setupField clears the panel first
  void (*edit)(EditAction action);  // the panel's edit function
};

// The panel table the editor works with: panels 0..count-1; openPanel indexes it.
void setPanelTable(const Panel* panels, int count);
const Panel* panelTable();  // the table given last (null before start-up)

bool fieldOpen();                // a field of some panel is open for typing
bool onOpenField(int x, int y);  // the point lies on the open field's box
void setupField();
void handleKey();

void escapeField();
void moveRow();
void moveCursor();
void backspace();
void deleteChar();
void toggleInsert();
void moveCursorTo(int position);
void showEditBuffer();
void paintCursor(int on);

int acceptCodeChar(int c);
int acceptPhoneChar(int c);

void clearPanel(int panel);
void showFieldText(unsigned long rgb);
void clearField();
void drawFieldBox();
void drawCursor();
void showInsertMode(int on);
