#include "store/dates.h"

#include <cstdio>
#include <cstring>

#include "store/record.h"

namespace {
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
  return kMonthDays[m - 1] + (m == 2 && leapYear(y) ? 1 : 0);
}

void dateText(int d, int m, int y, char* out) {
  if (y < 0 || y > 9999) y = 0;
  if (m < 0 || m > 12) m = 0;
  if (d < 0 || d > 31) d = 0;
  digits(d, 2, out);
  out[2] = ' ';
  std::memcpy(out + 3, kMonthNames[m], 3);
  out[6] = ' ';
  digits(y, 4, out + 7);
  out[kDateLen] = 0;
}

Date readDateText(const char* s, int n) {
  Date d;
  n = textLength(s, n);
  d.year = readNumber(s, n, 7, 10);
  if (d.year < 0 || d.year > 9999) d.year = 0;
  if (n >= 6) {  // a month text that matches no entry gives no month
    for (int m = 0; m <= 12; ++m) {
      if (std::memcmp(s + 3, kMonthNames[m], 3) == 0) {
        d.month = m;
        break;
      }
    }
  }
  d.day = readNumber(s, n, 0, 1);
  if (d.day < 0 || d.day > 31) d.day = 0;
  return d;
}

unsigned packDate(const Date& d) {
  return static_cast<unsigned>(d.year) << 16 | static_cast<unsigned>(d.month) << 8 | static_cast<unsigned>(d.day);
}

Date unpackDate(unsigned v) {
  return {static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v >> 16)};
}

unsigned packDateText(const char* s, int n) { return packDate(readDateText(s, n)); }

unsigned readDate(const Store& store, long at) {
  unsigned char b[4] = {};
  storeRead(store, StoreFile::kRecords, b, 4, at);  // a date cut off by the end of file reads as zeros
  return getBE32(b);
}

WriteResult writeDate(Store& store, long at, unsigned v) {
  unsigned char b[kDateBytes];
  putBE32(b, v);
  return writeRecordBytes(store, at, b, kDateBytes);
}
