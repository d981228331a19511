// Packed dates (year 16 bits, month 8, day 8, one big-endian 32-bit value) and their
// DD MMM YYYY texts.
#pragma once

struct Store;
struct WriteResult;

// A date as its parts: day 1..31, month 1..12 and year, or 0 for a part that is missing.
struct Date {
  int day = 0, month = 0, year = 0;
};

// The month table: index = month number, 0 = no month.
constexpr char kMonthNames[13][4] = {"MMM", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};  // days, JAN..DEC

constexpr int kDateLen = 11;  // characters of a date text

bool leapYear(int y);
// Days of month m (1..12) in year y; 0 for a month outside 1..12.
int monthDays(int m, int y);

// Writes the 11-character text of day d, month m, year y into out (12 bytes, NUL
// after); parts out of range (year 0..9999, month 0..12, day 0..31) become 0.
void dateText(int d, int m, int y, char* out);
// The date of the first n characters of a date text (a NUL also ends it); parts that are
// out of range or unreadable, and a month that matches no entry of kMonthNames, are 0.
Date readDateText(const char* s, int n);
unsigned packDate(const Date& d);             // year * 65536 + month * 256 + day
Date unpackDate(unsigned v);                  // the parts as stored, out of range as they may be
unsigned packDateText(const char* s, int n);  // packDate(readDateText(s, n))

// The packed date at byte `at` of the record file; bytes past its end read as zeros.
unsigned readDate(const Store& store, long at);
// Writes a packed date at byte `at` of the record file and syncs it.
WriteResult writeDate(Store& store, long at, unsigned v);
