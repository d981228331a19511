// Comma-separated text as RFC 4180 has it (or separated by semicolons or tabs, as
// spreadsheets of some locales write it): reading rows with the line each begins on,
// skipping malformed rows with a reason, and writing fields quoted.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct CsvRow {
  long line;  // physical line the row begins on (1 = first)
  std::vector<std::string> fields;
};

struct Problem {
  long line;
  std::string what;
};

// Splits a CSV text (byte-order mark already removed) into rows. A row with a stray
// quote, or with a quote that is never closed, is reported in `bad` and skipped; reading
// goes on with the next line after the row's first. A quoted field that runs over more
// than kMaxRowLines lines and is closed further on is never split into rows: its whole
// row is reported with its lines and skipped, and reading goes on after it. Blank lines
// give no row. Fields are separated by `delim`.
void readCsv(std::string_view text, std::vector<CsvRow>& rows, std::vector<Problem>& bad, char delim = ',');

// The separator of a file from its header line: whichever of comma, semicolon and tab
// occurs most often outside quotes in the first line that is not blank; a comma when
// none does.
char csvDelimiter(std::string_view text);
constexpr long kMaxRowLines = 100;

// How values are written: guarded for a spreadsheet, or as they are for a program that
// stores each cell as written (an address book, a mail merge).
enum class CsvValues { kGuarded, kAsTheyAre };
// Appends one field in double quotes, inner quotes doubled. Guarded, a value a
// spreadsheet would run as a formula, one beginning with "=", "+", "-", "@", a tab or a
// CR (after any apostrophes of its own), gets an apostrophe first, inside the quotes; a
// phone number "+44 20 7946 0000" ("+", then only digits, blanks, "-", "(", ")" and ".",
// with a blank, "-" or parenthesis among them) runs nothing and is written as it is.
void putCsvField(std::string& out, std::string_view field, CsvValues values = CsvValues::kGuarded);
// A field as read back: that apostrophe taken off again (only where the writer puts one),
// so that a value goes out and comes back the same. readCsv gives every field so.
std::string_view unguardedCsvField(std::string_view field);
// Appends a whole row: every field quoted, separated by commas, ended by CRLF.
void putCsvRow(std::string& out, const std::vector<std::string>& fields, CsvValues values = CsvValues::kGuarded);
