#include "shell/message.h"

#include <cerrno>
#include <cstring>

#include "shell/screen.h"

namespace {
struct Message { const char* text; unsigned long colour; };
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
};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

char intText[33];  // showInt's result, overwritten by every call
}  // namespace

void showMsg(int n) {
  colour(kBlack);
  fill(328, 366, 150, 15);
  if (n < 1 || n >= kMessageCount) return;
  const Message& m = kMessages[n];
  int len = 0;
  while (m.text[len]) ++len;
  colour(m.colour);
  text(329, 378, m.text, len);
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
  showMsg(kMsgNone);
  const char* s = notWrittenText(error);
  colour(kBad);
  text(329, 378, s, static_cast<int>(std::strlen(s)));
}

const char* showInt(int value, int width) {
  if (width > 11) width = 11;
  if (width < 0) width = 0;
  for (int i = 0; i < width; ++i) intText[i] = '0';
  intText[width] = 0;
  for (int i = width - 1; value > 0 && i >= 0; --i) {
    intText[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return intText;
}
