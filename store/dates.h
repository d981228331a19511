// Packed dates (year 16 bits, month 8, day 8, one big-endian 32-bit value) and their
// DD MMM YYYY texts.
#pragma once

extern int dateDay, dateMonth, dateYear;  // day, month and year of the date converted last (unclamped after reading)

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
// Encodes the first n characters of a date text (a NUL also ends it), setting dateDay, dateMonth,
// dateYear; parts that are out of range or unreadable, and a month that matches no entry of
// kMonthNames, become 0. Returns dateYear * 65536 + dateMonth * 256 + dateDay.
unsigned packDateText(const char* s, int n);

// The packed date at byte `at` of the record file; bytes past its end read as zeros.
unsigned readDate(long at);
// Writes a packed date at byte `at` of the record file and flushes it.
void writeDate(long at, unsigned v);
