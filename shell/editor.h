// The one-line field editor that all typing goes through: the Editor that holds the
// open field, the rules of the panel table, the key actions and the small drawing
// operations of an open field.
#pragma once

#include <span>
#include <string_view>

#include "store/dates.h"

struct AppState;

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

// One row of the panel table, which the tabs give the editor at start-up (registerTabs).
// `insertX` < 0: no insert mode in the panel.
struct Panel {
  short lastRow;                         // highest row (Editor::lastRow)
  short x, y, step;                      // row-0 position and row pitch
  short length;                          // maximum length (Editor::limit) unless rowLengths gives it per row
  short presetLength;                    // Editor::length preset for fixed-length fields, -1 when read
  short clearX, clearY, clearW, clearH;  // rectangle cleared by clearPanel
  short insertX;                         // x of the INSERT indicator
  unsigned long insertErase;             // colour that erases the indicator
  long (*rowOffset)(const AppState& app,
                    int row);    // byte offset of a row in its file; null: the current record's slot
  const int* rowLengths;         // maximum length of each row, or null
  CharRule chars;                // characters accepted, unless rowCharRules gives them per row
  const CharRule* rowCharRules;  // characters accepted in each row, or null
  ReturnRule onReturn;
  MoveRule onMove;
  bool clearOnSetup;                               // setupField clears the panel first
  void (*edit)(AppState& app, EditAction action);  // the panel's edit function
};

// The field editor: which field is open, what has been typed into it and where it is
// drawn. setupField describes the open row of the open panel from the panel table.
struct Editor {
  std::span<const Panel> panels;      // the panel table; openPanel indexes it
  int openPanel = 0;                  // panel of the open field, 0..14; -1 when none is open
  int openRow = -1;                   // row of the open field within its panel; -1 when none
  int lastOpenedRow = -1;             // row last opened in the panel, for click handlers
  int lastRow = 0;                    // highest row of the panel
  int pendingEdit = -1;               // equals openPanel when the open field changed since it was read
  char buffer[65] = {};               // the edit buffer: up to 64 characters, NUL-terminated
  int length = 0;                     // characters in buffer
  int limit = 0;                      // maximum characters of the open field
  int cursor = 0;                     // cursor position, 0..length
  bool insertMode = false;            // one flag for the whole program
  long fieldOffset = 0;               // byte offset of the field in its file
  int fieldX = 0, fieldBaseline = 0;  // x of the first character and text baseline of the open field
  int boxWidth = 0;                   // width of the field's box: 6 * (limit + 1)
  Date date;                          // the date of the date field loaded last, or of the date about to be saved
  // The field (panel and row) whose text is a placeholder that the first character
  // typed replaces whole; -1 for none. A cursor or deleting key ends it.
  int placeholderPanel = -1, placeholderRow = -1;
};

bool fieldOpen(const Editor& ed);  // a field of some panel is open for typing
// After an edit function's kEditSave: the save failed and the field stayed open, its edit
// still pending (shell/fields.h, keepOpenIfFailed).
bool saveFailed(const Editor& ed);
bool onOpenField(const Editor& ed, int x, int y);  // the point lies on the open field's box
// Describes the open row of the open panel: position, length, offset in its file.
void setupField(AppState& app);
// Acts on one key (a keysym, or a Latin-1 character) for the open field.
void handleKey(AppState& app, int key);
// Empties the open field (Ctrl+U): nothing is left of its text, and it counts as changed.
void emptyOpenField(Editor& ed);
// Whether a field's text is only a placeholder: empty, all blanks, all zeros (zero bytes
// included), or exactly `placeholder`.
bool isPlaceholderText(std::string_view text, std::string_view placeholder = {});
// Called by an edit function that has just opened and loaded its field: when the text
// is a placeholder (isPlaceholderText), the first character typed replaces it instead
// of typing into it.
void offerPlaceholder(Editor& ed, std::string_view placeholder = {});

// The character as a code field takes it (small letters become capitals), or -1.
int acceptCodeChar(int c);
// The character as a phone field takes it, or -1.
int acceptPhoneChar(int c);

void clearPanel(const Editor& ed, int panel);
void showFieldText(const Editor& ed, unsigned long rgb);
void clearField(const Editor& ed);
void drawFieldBox(const Editor& ed);
void drawCursor(Editor& ed);
void showInsertMode(Editor& ed, bool on);
