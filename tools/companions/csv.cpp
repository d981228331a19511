#include "tools/companions/csv.h"

#include <csv.h>

#include <algorithm>
#include <memory>

namespace {
struct Reader {
  std::vector<CsvRow>* rows;
  CsvRow row;            // the row being read
  bool passing = false;  // the row is an over-long one being read past, not kept
  bool passed = false;   // such a row has just ended
};

void onField(void* s, size_t n, void* data) {
  auto* r = static_cast<Reader*>(data);
  if (!r->passing) r->row.fields.emplace_back(unguardedCsvField(std::string_view(static_cast<const char*>(s), n)));
}

void onRow(int, void* data) {
  auto* r = static_cast<Reader*>(data);
  if (r->passing) {
    r->passing = false;
    r->passed = true;
  } else {
    r->rows->push_back(std::move(r->row));
  }
  r->row = CsvRow{};
}

// Where each quoted field that opens at the start of a line closes again, from the
// parity of the quotes before each line: a row that begins on line a is outside quotes
// at the end of line e when as many quotes, mod 2, lie before line a as before line
// e + 1. Worked out once, and only for a file that has a row of more than kMaxRowLines.
struct QuoteParity {
  std::vector<unsigned char> before;  // quotes before line i, mod 2 (i = 0 .. lines)
  std::vector<long> nextEnd[2];       // first e >= i whose end has parity v, or -1

  QuoteParity(std::string_view text, const std::vector<size_t>& starts, long lines) : before(lines + 1, 0) {
    for (long i = 0; i < lines; ++i) {
      unsigned char p = before[i];
      for (size_t k = starts[i]; k < starts[i + 1]; ++k) p ^= text[k] == '"';
      before[i + 1] = p;
    }
    for (int v = 0; v < 2; ++v) {
      nextEnd[v].assign(lines + 1, -1);
      for (long i = lines - 1; i >= 0; --i) nextEnd[v][i] = before[i + 1] == v ? i : nextEnd[v][i + 1];
    }
  }
  // The line on whose end the quotes of a row begun on line `first` are closed, looking
  // from line `from` on; -1 when they never are.
  long closing(long first, long from) const { return nextEnd[before[first]][from]; }
};
std::string overLong(long first, long last) {
  return "a quoted field runs over lines " + std::to_string(first + 1) + " to " + std::to_string(last + 1) +
         ", more than the " + std::to_string(kMaxRowLines) + " a row may take";
}

// An over-long row read past to its end on line `last`: skipped whole, with its lines.
void passedOver(Reader& r, std::vector<Problem>& bad, long first, long last) {
  r.passed = false;
  bad.push_back({first + 1, overLong(first, last)});
}
}  // namespace

void readCsv(std::string_view text, std::vector<CsvRow>& rows, std::vector<Problem>& bad, char delim) {
  // Physical lines end at LF, CRLF, or a CR on its own.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      starts.push_back(i + 1);
  if (starts.back() != text.size()) starts.push_back(text.size());
  long lines = static_cast<long>(starts.size()) - 1;
  std::unique_ptr<QuoteParity> parity;

  Reader r{&rows, {}};
  long line = 0;  // next line to feed, counted from 0
  while (line < lines) {
    csv_parser p;
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_delim(&p, static_cast<unsigned char>(delim));
    long first = line;  // line the current row began on
    bool failed = false;
    for (; line < lines && !failed; ++line) {
      if (p.pstate == 0) {  // between rows: the next row begins here at the earliest
        first = line;
        r.row.line = first + 1;
      }
      size_t len = starts[line + 1] - starts[line];
      failed = csv_parse(&p, text.data() + starts[line], len, onField, onRow, &r) != len;
      if (r.passed) passedOver(r, bad, first, line);
      if (failed || r.passing || p.pstate == 0 || line + 1 - first < kMaxRowLines) continue;
      // A quoted field longer than a row may be: when its quotes close further on, the
      // whole row is read past and skipped, never split into rows; when they never do,
      // the quote is taken for a stray one, as below.
      if (!parity) parity = std::make_unique<QuoteParity>(text, starts, lines);
      if (parity->closing(first, line + 1) < 0) failed = true;
      else r.passing = true;
    }
    if (!failed) failed = csv_fini(&p, onField, onRow, &r) != 0;
    if (r.passed) passedOver(r, bad, first, lines - 1);  // the last row, with no line end
    csv_free(&p);
    if (!failed) break;
    if (r.passing) {
      // The field's quotes closed, but not as a field ends: the row is skipped up to the
      // line where that went wrong, and reading goes on after it.
      r.passing = false;
      r.row = CsvRow{};
      bad.push_back({first + 1, overLong(first, line - 1) + ", and is not closed as a field"});
      continue;
    }
    bad.push_back({first + 1, "unbalanced quotes"});
    r.row = CsvRow{};
    line = first + 1;
  }
}

char csvDelimiter(std::string_view text) {
  size_t at = text.find_first_not_of("\r\n");
  if (at == std::string_view::npos) return ',';
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (; at < text.size() && (quoted || (text[at] != '\n' && text[at] != '\r')); ++at) {
    char c = text[at];
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == ',') ++commas;
    else if (c == ';') ++semicolons;
    else if (c == '\t') ++tabs;
  }
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

namespace {
// Whether a spreadsheet would take the value for a formula: it begins (after any
// apostrophes, so that the guard below can be told from a value's own) with one of the
// characters that start one.
bool formulaLike(std::string_view v) {
  size_t at = v.find_first_not_of('\'');
  return at != std::string_view::npos && std::string_view("=+-@\t\r").find(v[at]) != std::string_view::npos;
}

// A phone number in the international form, "+44 20 7946 0000": "+", then digits and
// the marks of a phone number, one mark at least. No formula of such characters calls a
// function or reaches a cell, and a spreadsheet keeps it as text; "+441632960000", which
// it would take for the number 441632960000, stays guarded.
bool phoneNumber(std::string_view v) {
  return v.size() > 1 && v[0] == '+' && v.find_first_of("0123456789") != std::string_view::npos &&
         v.find_first_of(" -()", 1) != std::string_view::npos &&
         v.find_first_not_of("0123456789 -().", 1) == std::string_view::npos;
}
}  // namespace

std::string_view unguardedCsvField(std::string_view field) {
  return !field.empty() && field[0] == '\'' && formulaLike(field) ? field.substr(1) : field;
}

void putCsvField(std::string& out, std::string_view field, CsvValues values) {
  out += '"';
  if (values == CsvValues::kGuarded && formulaLike(field) && !phoneNumber(field)) out += '\'';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void putCsvRow(std::string& out, const std::vector<std::string>& fields, CsvValues values) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    putCsvField(out, fields[i], values);
  }
  out += "\r\n";
}
