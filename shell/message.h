// The message line below the page and the zero-padded number formatter.
#pragma once

// Message numbers for showMsg; 0 only clears the line.
enum Msg {
  kMsgNone = 0,
  kMsgExact = 1,      // "Exact match."
  kMsgNearest = 2,    // "Nearest match."
  kMsgTop = 3,        // "Hit top of index."
  kMsgBottom = 4,     // "Hit bottom of index."
  kMsgNoRecords = 5,  // "NO RECORDS FOUND"
  kMsgDeleted = 6,    // "Previous record deleted."
  kMsgCorrupt = 7,    // "INDEX CORRUPT: REBUILD"
  kMsgFull = 8,       // "Store full."
};

// Clears the message line and, for n in 1..8, draws message n in its colour.
void showMsg(int n);

// What a page says of an output file that was not written, from the errno of its
// failure: "NOT WRITTEN: DISK FULL", at most 23 characters.
const char* notWrittenText(int error);
// Shows it on the message line in red.
void showNotWritten(int error);

// `width` (at most 11) zero-padded decimal digits of value, keeping the last digits;
// 0 or less gives all zeros. The text lives in one static buffer until the next call.
const char* showInt(int value, int width);
