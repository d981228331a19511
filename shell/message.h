// The message line below the page and the zero-padded number formatter.
#pragma once
#include "shell/screen.h"

// The message line: 150 wide at the page's right, where no button is. A page whose
// buttons end above its foot (ADDRESS, MAINT) has it there, beside the foot; a page
// with a row of buttons along its foot (kButtonTop..) has it below that row, so that
// no button covers a message and no redraw of the buttons draws over one.
constexpr ScreenRect kMessageLine = {328, 366, 150, 15};
constexpr ScreenRect kMessageLineBelowButtons = {328, 383, 150, 15};
// Puts the line where the page about to be drawn has it; showCurrentTab calls it.
void placeMessageLine(bool belowButtons);
ScreenRect messageLine();  // where it is now

// Message numbers for showMessage; 0 only clears the line.
enum MessageId {
  kMsgNone = 0,
  kMsgExact = 1,                // "Exact match."
  kMsgNearest = 2,              // "Nearest match."
  kMsgPastLastEntry = 3,        // "Hit top of index."
  kMsgBeforeFirstEntry = 4,     // "Hit bottom of index."
  kMsgNoRecords = 5,            // "NO RECORDS FOUND"
  kMsgDeleted = 6,              // "Previous record deleted."
  kMsgCorrupt = 7,              // "INDEX CORRUPT: REBUILD"
  kMsgFull = 8,                 // "Store full."
  kMsgCannotStart = 9,          // "Set QUORBANEL_EDITOR.": the setting of a program that did not start
  kMsgNotWeb = 10,              // "Not an http(s) address."
  kMsgNotMail = 11,             // "Not one mail address."
  kMsgUncleanOk = 12,           // "Not closed cleanly: OK." the last run ended uncleanly, the check found nothing
  kMsgUncleanErrors = 13,       // "INDEX ERRORS: REBUILD" the check after an unclean end found errors
  kMsgUndone = 14,              // "Unfinished work undone." a cut-short journalled operation was put back
  kMsgRebuiltAtStart = 15,      // "Indexes rebuilt on start" a cut-short index update was finished by a rebuild
  kMsgEmptyStore = 16,          // "NEW: record 1 = sender." the store holds no record yet
  kMsgTrawlWrapped = 17,        // "Trawl wrapped round." a trawl went on past the last record (or the first)
  kMsgCharsChanged = 18,        // "Some characters changed." typed or pasted characters outside Latin-1
  kMsgJournalSetAside = 19,     // "Journal set aside." a journal not put back; the check found nothing
  kMsgJournalAsideErrors = 20,  // "JOURNAL ASIDE: REBUILD" the same, and the check found index errors
  kMsgUndoFailed = 21,          // "UNDO FAILED: READ-ONLY" a journal could not be put back: no writes
  kMsgSnapshotWaited = 22,      // "Waited for a snapshot." the start waited for a close-time snapshot
  kMsgSenderToFill = 23,        // "Record 1: fill in sender" record 1 still holds the placeholders of a new store
  kMsgNoWebSite = 24,           // "No web site." WEB SITE on an empty or placeholder Web Site line
  kMsgNoMailAddress = 25,       // "No email address." EMAIL on an empty or placeholder Email Addr. line
};

// Clears the message line and, for n in 1..25, draws message n in its colour; `setting`
// is the name message 9 gives.
void showMessage(int n, const char* setting = "");
// Clears the message line and draws the text in the colour, cut at the line's edge.
void showMessageText(const char* s, int n, unsigned long rgb);

// What a page says of an output file that was not written, from the errno of its
// failure: "NOT WRITTEN: DISK FULL", at most 23 characters.
const char* notWrittenText(int error);
// Shows it on the message line in red.
void showNotWritten(int error);

// Zero-padded decimal digits, NUL-terminated.
struct PaddedDigits {
  char text[12];
};
// `width` (at most 11) zero-padded decimal digits of value, keeping the last digits;
// 0 or less gives all zeros.
PaddedDigits zeroPadded(int value, int width);
