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

// The physical lines of a text, one at a time, from wherever the text comes (a string,
// a file decoded as it is read), with the place each begins, so that a reader can go
// back to a line and read on from there again. Lines end at LF, CRLF, or a CR on its own.
struct TextLine {
  long number = 0;   // 1 = the first line
  long at = 0;       // where it begins, as the source counts it (seek goes back to it)
  std::string text;  // UTF-8, with its line end when it has one
};
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual bool next(TextLine& line) = 0;        // the next line; false after the last
  virtual long tell() const = 0;                // where the next line begins
  virtual void seek(long at, long number) = 0;  // the next line is the one that begins at `at`
};
// The lines of a text in memory.
class TextLines final : public LineSource {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  bool next(TextLine& line) override;
  long tell() const override { return static_cast<long>(at_); }
  void seek(long at, long number) override {
    at_ = static_cast<size_t>(at);
    number_ = number;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
  long number_ = 1;
};

// Reads the rows of a CSV text (byte-order mark already removed) one at a time, holding
// no more of it than the row being read. A row with a stray quote, or with a quote that
// is never closed, is reported in `bad` and skipped; reading goes on with the next line
// after the row's first. A quoted field that runs over more than kMaxRowLines lines and
// is closed further on is never split into rows: its whole row is reported with its
// lines and skipped, and reading goes on after it. Blank lines give no row. Fields are
// separated by `delim`. The rows skipped are added to `bad` as they are met, so that
// they come in the order of their lines.
class CsvReader {
 public:
  CsvReader(LineSource& lines, char delim = ',');
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;
  // The next row; false once the text is read.
  bool next(CsvRow& row, std::vector<Problem>& bad);

 private:
  struct State;
  State* s_;
};

// All the rows of a text at once, as CsvReader reads them.
void readCsv(std::string_view text, std::vector<CsvRow>& rows, std::vector<Problem>& bad, char delim = ',');

// The separator of a file from its header line: whichever of comma, semicolon and tab
// occurs most often outside quotes in the first line that is not blank; a comma when
// none does. The source is read from its start and put back there.
char csvDelimiter(LineSource& lines);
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
