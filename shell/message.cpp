#include "shell/message.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "shell/buttons.h"
#include "shell/screen.h"

namespace {
// The line's rectangle and where its text starts in it. Text is cut a pixel short of
// the rectangle's right edge, where the page ends: what lies further is not cleared
// when another tab is drawn.
constexpr int kTextDx = 1, kTextDy = 12;
constexpr int kLineChars = 24;  // characters whose cells fit the line whole
static_assert(kMessageLineBelowButtons.y >= kButtonTop + kButtonH + 1 &&
                  kMessageLineBelowButtons.y + kMessageLineBelowButtons.h <= kPageHeight,
              "the line below a button row lies between the row and the window's edge");

ScreenRect place = kMessageLine;  // where the page shown has its line

struct Message {
  const char* text;
  unsigned long colour;
};
// "%s" stands for the setting that showMessage is given.
constexpr Message kMessages[] = {
    {"", kBlack},
    {"Exact match.", kGood},
    {"Nearest match.", kForm},
    {"Hit top of index.", kForm},
    {"Hit bottom of index.", kForm},
    {"NO RECORDS FOUND", kBad},
    {"Previous record deleted.", kForm},
    {"INDEX CORRUPT: REBUILD", kBad},
    {"Store full.", kBad},
    {"Set %s.", kBad},
    {"Not an http(s) address.", kBad},
    {"Not one mail address.", kBad},
    {"Not closed cleanly: OK.", kGood},
    {"INDEX ERRORS: REBUILD", kBad},
    {"Unfinished work undone.", kForm},
    {"Indexes rebuilt on start", kForm},
    {"NEW: record 1 = sender.", kForm},
    {"Trawl wrapped round.", kForm},
    {"Some characters changed.", kForm},
    {"Journal set aside.", kForm},
    {"JOURNAL ASIDE: REBUILD", kBad},
    {"UNDO FAILED: READ-ONLY", kBad},
    {"Waited for a snapshot.", kForm},
    {"Record 1: fill in sender", kForm},
    {"No web site.", kForm},
    {"No email address.", kForm},
};
static_assert(std::size(kMessages) == kMsgNoMailAddress + 1, "one row per message number");
constexpr int kMessageCount = static_cast<int>(std::size(kMessages));
static_assert(sizeof "Set QUORBANEL_BROWSER." - 1 <= kLineChars, "the longest setting's message fits the line");
static_assert(kTextDx + 6 * kLineChars <= kMessageLine.w - 1, "a whole message fits the line");

void clearLine() {
  colour(kBlack);
  fill(place.x, place.y, place.w, place.h);
}
}  // namespace

void placeMessageLine(bool belowButtons) { place = belowButtons ? kMessageLineBelowButtons : kMessageLine; }

ScreenRect messageLine() { return place; }

void showMessageText(const char* s, int n, unsigned long rgb) {
  clearLine();
  colour(rgb);
  textClipped(place.x + kTextDx, place.y + kTextDy, s, n, {place.x, place.y, place.w - 1, place.h});
}

void showMessage(int n, const char* setting) {
  if (n < 1 || n >= kMessageCount) {
    clearLine();
    return;
  }
  const Message& m = kMessages[n];
  std::string s = m.text;
  if (size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, setting ? setting : "");
  showMessageText(s.data(), static_cast<int>(s.size()), m.colour);
}

const char* notWrittenText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "NOT WRITTEN: DISK FULL";
    case EFBIG: return "NOT WRITTEN: TOO BIG";
    case ENOENT:
    case ENOTDIR: return "NOT WRITTEN: NO FOLDER";
    case EACCES:
    case EPERM: return "NOT WRITTEN: NO ACCESS";
    case EROFS: return "NOT WRITTEN: READ-ONLY";
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: return "NOT WRITTEN: NAME TAKEN";  // a folder holds the file's name
    default: return "NOT WRITTEN: I/O ERROR";
  }
}

void showNotWritten(int error) {
  const char* s = notWrittenText(error);
  showMessageText(s, static_cast<int>(std::strlen(s)), kBad);
}

PaddedDigits zeroPadded(int value, int width) {
  if (width > 11) width = 11;
  if (width < 0) width = 0;
  PaddedDigits d;
  for (int i = 0; i < width; ++i) d.text[i] = '0';
  d.text[width] = 0;
  for (int i = width - 1; value > 0 && i >= 0; --i) {
    d.text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return d;
}
