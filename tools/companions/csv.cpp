#include "tools/companions/csv.h"

#include <csv.h>

namespace {
struct Reader {
  std::vector<CsvRow>* rows;
  CsvRow row;  // the row being read
};

void onField(void* s, size_t n, void* data) {
  auto* r = static_cast<Reader*>(data);
  r->row.fields.emplace_back(static_cast<const char*>(s), n);
}

void onRow(int, void* data) {
  auto* r = static_cast<Reader*>(data);
  r->rows->push_back(std::move(r->row));
  r->row = CsvRow{};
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
      failed = csv_parse(&p, text.data() + starts[line], len, onField, onRow, &r) != len ||
               (p.pstate != 0 && line + 1 - first >= kMaxRowLines);
    }
    if (!failed) failed = csv_fini(&p, onField, onRow, &r) != 0;
    csv_free(&p);
    if (!failed) break;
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

void putCsvField(std::string& out, std::string_view field) {
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void putCsvRow(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    putCsvField(out, fields[i]);
  }
  out += "\r\n";
}
