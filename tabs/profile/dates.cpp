#include "tabs/profile/dates.h"

#include <cstdio>
#include <cstring>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"
#include "tabs/profile/profile.h"

int rD = 0, rM = 0, rY = 0;
int ET = 0;

namespace {
constexpr int kEtX = 375, kEtW = 105;  // elapsed-time text start and area width
constexpr int kEtCap = 999999;        // longer spans are shown as 0 days

// Two or four zero-padded digits of v at out, keeping the low digits.
void digits(int v, int width, char* out) {
  for (int i = width - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
}

// Reads characters from..to of s (stopping at position n or a NUL) as a decimal
// number: leading blanks skipped, an optional sign, digits up to the first non-digit.
int readNumber(const char* s, int n, int from, int to) {
  if (to >= n) to = n - 1;
  int i = from;
  while (i <= to && s[i] == ' ') ++i;
  bool minus = false;
  if (i <= to && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
  int v = 0;
  for (; i <= to && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return minus ? -v : v;
}

int textLength(const char* s, int n) {
  int len = 0;
  while (len < n && s[len]) ++len;
  return len;
}
}  // namespace

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthDays(int m, int y) {
  if (m < 1 || m > 12) return 0;
  return dm[m - 1] + (m == 2 && leapYear(y) ? 1 : 0);
}

void dateText(int d, int m, int y, char* out) {
  if (y < 0 || y > 9999) y = 0;
  if (m < 0 || m > 12) m = 0;
  if (d < 0 || d > 31) d = 0;
  digits(d, 2, out);
  out[2] = ' ';
  std::memcpy(out + 3, MO[m], 3);
  out[6] = ' ';
  digits(y, 4, out + 7);
  out[kDateLen] = 0;
}

unsigned packText(const char* s, int n) {
  n = textLength(s, n);
  rY = readNumber(s, n, 7, 10);
  if (rY < 0 || rY > 9999) rY = 0;
  rM = 0;  // a month text that matches no entry gives no month
  if (n >= 6) {
    for (int m = 0; m <= 12; ++m) {
      if (std::memcmp(s + 3, MO[m], 3) == 0) {
        rM = m;
        break;
      }
    }
  }
  rD = readNumber(s, n, 0, 1);
  if (rD < 0 || rD > 31) rD = 0;
  return static_cast<unsigned>(rY) << 16 | static_cast<unsigned>(rM) << 8 | static_cast<unsigned>(rD);
}

void unpackDate(int d, int m, int y) {
  dateText(d, m, y, ED);
  lE = kDateLen;
}

unsigned packDate() { return packText(ED, lE); }

void getDate() {
  unsigned char b[4] = {};
  if (FR && std::fseek(FR, SB, SEEK_SET) == 0) {
    size_t got = std::fread(b, 1, 4, FR);
    if (got < 4) std::memset(b + got, 0, 4 - got);  // a date cut off by the end of file reads as zeros
  }
  rY = b[0] << 8 | b[1];
  rM = b[2];
  rD = b[3];
  unpackDate(rD, rM, rY);
}

void putDate() {
  if (PE != PN) return;
  unsigned v = packDate();
  if (haveRecord() && std::fseek(FR, SB, SEEK_SET) == 0) {
    putInt(static_cast<int>(v), FR);
    flushStore(FR);
  }
  PE = -1;
}

int getET() {
  if (rY < 999 || rY > 9999 || rM < 1 || rM > 12 || rD < 1 || rD > 31) return -1;
  ET = 0;
  long d1 = rY * 65536L + rM * 256L + rD;
  long d2 = sY * 65536L + sM * 256L + sD;
  if (d1 == d2) return 0;
  bool future = d1 > d2;
  int a = future ? sD : rD, m = future ? sM : rM, y = future ? sY : rY;
  int b = future ? rD : sD, n = future ? rM : sM, z = future ? rY : sY;
  long et = -a;
  for (;;) {
    if (m == n && y == z) {
      et += b;
      break;
    }
    et += monthDays(m, y);
    if (++m > 12) {
      m = 1;
      ++y;
    }
    if (et > kEtCap || y > 10000) {  // y > 10000 only when today itself is no valid date
      et = 0;
      break;
    }
  }
  ET = static_cast<int>(future ? -et : et);
  return 0;
}

int etText(char* out, bool* future) {
  *future = false;
  if (getET() < 0) return -1;
  int days = ET;
  if (days < 0) {
    days = -days;
    *future = true;
  }
  double months = days / 30.4375;
  int n;
  if (days <= 89) n = std::snprintf(out, 16, "%5i days", days);
  else if (months < 25.0) n = std::snprintf(out, 16, "> %2i months", static_cast<int>(months));
  else n = std::snprintf(out, 16, "> %2i years", static_cast<int>(months / 12));
  return n < 0 ? 0 : n > 15 ? 15 : n;
}

void showET() {
  colour(kPanel);
  fill(kEtX - 4, Ty - 12, kEtW, 15);
  colour(kText);
  char t[16];
  bool future;
  int n = etText(t, &future);
  if (n < 0) {
    text(kEtX, Ty, "?????", 5);
    return;
  }
  text(kEtX, Ty, t, n);
  const char* word = future ? "hence" : "ago";
  text(kEtX + 6 + 6 * n, Ty, word, static_cast<int>(std::strlen(word)));
}

void editDT(int action) {
  if (LN < 0) return;
  PN = 6;
  setupTyped(action);
  drawFld();
  switch (action) {
    case 0: getDate(); break;
    case 1:
      drawBox();
      getDate();
      drawCur();
      PE = -1;  // just read: nothing pending
      break;
    case 2: putDate(); break;
    case 3: drawBox(); drawCur(); break;
    default: break;
  }
  showLine(kText);
  showET();
}
