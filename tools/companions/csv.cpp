#include "tools/companions/csv.h"

#include <csv.h>

#include <algorithm>
#include <deque>
#include <limits>

bool TextLines::next(TextLine& line) {
  if (at_ >= text_.size()) return false;
  size_t end = text_.find_first_of("\r\n", at_);
  end = end == std::string_view::npos                                            ? text_.size()
        : text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? end + 2
                                                                                 : end + 1;
  line.number = number_++;
  line.at = static_cast<long>(at_);
  line.text.assign(text_.substr(at_, end - at_));
  at_ = end;
  return true;
}

namespace {
long quotes(const std::string& s) { return static_cast<long>(std::count(s.begin(), s.end(), '"')); }

std::string overLong(long first, long last) {
  return "a quoted field runs over lines " + std::to_string(first) + " to " + std::to_string(last) +
         ", more than the " + std::to_string(kMaxRowLines) + " a row may take";
}
}  // namespace

// The reading goes a line at a time through libcsv, which keeps the state of a row from
// one line to the next. The lines from the first line of the row being read on are kept
// (a row that fails is read again from the line after its first); the rows read wait in
// `rows` until they are asked for.
struct CsvReader::State {
  LineSource& src;
  char delim;
  std::deque<TextLine> window;  // lines first.. of the text, read and not yet dropped
  long line = 1;                // the next line to feed
  long first = 1;               // the line the row being read began on
  long lastLine = 0;            // the last line of the text, once the source has ended
  bool ended = false;           // the source has no more lines
  bool inRun = false, failed = false, finished = false;
  // Every line from here on holds an even number of quotes, as a look to the end found.
  long evenFrom = std::numeric_limits<long>::max();
  csv_parser p{};
  // What the parser's callbacks fill.
  std::deque<CsvRow> rows;
  CsvRow row;            // the row being read
  size_t width = 0;      // fields of the last row read
  bool passing = false;  // the row is an over-long one being read past, not kept
  bool passed = false;   // such a row has just ended

  State(LineSource& l, char d) : src(l), delim(d) {}

  // Line n of the text, read when it is the next one; null past the end.
  const TextLine* at(long n) {
    while (!ended && (window.empty() || window.back().number < n)) {
      TextLine t;
      if (!src.next(t)) {
        ended = true;
        break;
      }
      lastLine = t.number;
      window.push_back(std::move(t));
    }
    if (window.empty() || n < window.front().number || n > window.back().number) return nullptr;
    return &window[static_cast<size_t>(n - window.front().number)];
  }
  void dropBefore(long n) {
    while (!window.empty() && window.front().number < n) window.pop_front();
  }

  static void onField(void* s, size_t n, void* data) {
    auto* r = static_cast<State*>(data);
    if (!r->passing) r->row.fields.emplace_back(unguardedCsvField(std::string_view(static_cast<const char*>(s), n)));
  }
  static void onRow(int, void* data) {
    auto* r = static_cast<State*>(data);
    if (r->passing) {
      r->passing = false;
      r->passed = true;
    } else {
      r->width = r->row.fields.size();
      r->rows.push_back(std::move(r->row));
    }
    r->row = CsvRow{};
    r->row.fields.reserve(r->width);  // the next row is most likely as wide
  }
  // An over-long row read past to its end on line `last`: skipped whole, with its lines.
  void passedOver(std::vector<Problem>& bad, long last) {
    passed = false;
    bad.push_back({first, overLong(first, last)});
  }

  // The line on whose end the quotes of the row begun on `first` are closed, looking
  // from line `from` on (when as many quotes, mod 2, lie in lines first..e as make an
  // even number); -1 when they never are. The lines after the ones kept are looked
  // through without being kept, and read again when the reading gets there.
  long closing(long from) {
    long odd = 0;
    for (long n = first; n < from; ++n) odd ^= quotes(at(n)->text) & 1;
    if (from >= evenFrom) return odd == 0 ? from : -1;
    for (const TextLine& t : window)
      if (t.number >= from && (odd ^= quotes(t.text) & 1) == 0) return t.number;
    if (!ended) {
      long back = src.tell(), backNumber = window.back().number + 1;
      for (TextLine t; src.next(t);)
        if ((odd ^= quotes(t.text) & 1) == 0) {
          src.seek(back, backNumber);
          return t.number;
        }
      src.seek(back, backNumber);
    }
    // Line `from` left the quotes open and every line after it holds an even number.
    evenFrom = from + 1;
    return -1;
  }

  // One step of the reading: a line fed to the parser, or the end of a run of the
  // parser (at the end of the text, or where a row failed).
  void step(std::vector<Problem>& bad) {
    if (!inRun) {
      if (!at(line)) {
        finished = true;
        return;
      }
      csv_init(&p, CSV_STRICT | CSV_STRICT_FINI);
      csv_set_delim(&p, static_cast<unsigned char>(delim));
      first = line;
      failed = false;
      inRun = true;
    }
    if (const TextLine* t = failed ? nullptr : at(line)) {
      if (p.pstate == 0) {  // between rows: the next row begins here at the earliest
        first = line;
        row.line = first;
        dropBefore(first);
        t = at(line);
      }
      size_t len = t->text.size();
      failed = csv_parse(&p, t->text.data(), len, onField, onRow, this) != len;
      if (passed) passedOver(bad, line);
      if (!failed && !passing && p.pstate != 0 && line + 1 - first >= kMaxRowLines) {
        // A quoted field longer than a row may be: when its quotes close further on, the
        // whole row is read past and skipped, never split into rows; when they never do,
        // the quote is taken for a stray one, as below.
        if (closing(line + 1) < 0) failed = true;
        else passing = true;
      }
      ++line;
      return;
    }
    if (!failed) failed = csv_fini(&p, onField, onRow, this) != 0;
    if (passed) passedOver(bad, lastLine);  // the last row, with no line end
    csv_free(&p);
    inRun = false;
    if (!failed) {
      finished = true;
      return;
    }
    if (passing) {
      // The field's quotes closed, but not as a field ends: the row is skipped up to the
      // line where that went wrong, and reading goes on after it.
      passing = false;
      row = CsvRow{};
      bad.push_back({first, overLong(first, line - 1) + ", and is not closed as a field"});
      return;
    }
    bad.push_back({first, "unbalanced quotes"});
    row = CsvRow{};
    line = first + 1;
  }
};

CsvReader::CsvReader(LineSource& lines, char delim) : s_(new State(lines, delim)) {}

CsvReader::~CsvReader() {
  if (s_->inRun) csv_free(&s_->p);
  delete s_;
}

bool CsvReader::next(CsvRow& row, std::vector<Problem>& bad) {
  for (;;) {
    if (!s_->rows.empty()) {
      row = std::move(s_->rows.front());
      s_->rows.pop_front();
      return true;
    }
    if (s_->finished) return false;
    s_->step(bad);
  }
}

void readCsv(std::string_view text, std::vector<CsvRow>& rows, std::vector<Problem>& bad, char delim) {
  TextLines lines(text);
  CsvReader reader(lines, delim);
  for (CsvRow row; reader.next(row, bad);) rows.push_back(std::move(row));
}

char csvDelimiter(LineSource& lines) {
  lines.seek(0, 1);
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false, begun = false;
  for (TextLine t; lines.next(t);) {
    size_t at = 0;
    if (!begun) {  // blank lines before the header
      at = t.text.find_first_not_of("\r\n");
      if (at == std::string::npos) continue;
      begun = true;
    }
    bool ended = false;
    for (; at < t.text.size(); ++at) {
      char c = t.text[at];
      if (!quoted && (c == '\n' || c == '\r')) {
        ended = true;
        break;
      }
      if (c == '"') quoted = !quoted;
      else if (quoted) continue;
      else if (c == ',') ++commas;
      else if (c == ';') ++semicolons;
      else if (c == '\t') ++tabs;
    }
    if (ended) break;
  }
  lines.seek(0, 1);
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

char csvDelimiter(std::string_view text) {
  TextLines lines(text);
  return csvDelimiter(lines);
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
