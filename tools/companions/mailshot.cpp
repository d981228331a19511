#include "tools/companions/mailshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
constexpr char kMailshotHeader[] = "# MAILSHOT LIST GEO ";

// The other outputs of the LETTERS tab, which a user may give by mistake.
struct OtherOutput {
  const char* header;
  const char* what;
};
constexpr OtherOutput kOtherOutputs[] = {{"# MAILING CSV LIST GEO ", "a mailing CSV list (PMAIL)"},
                                         {"# EMAIL CSV LIST GEO ", "an e-mail CSV list (EMAIL)"},
                                         {"# PHONE LIST GEO ", "a phone list (PHONE)"}};

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Takes bytes up to and including the next `delim` (or to the end) into out, the bytes
// read ahead first. False when nothing was left.
bool takeUntil(Mailshot& m, char delim, std::string& out) {
  out.clear();
  if (!m.ahead.empty()) {
    size_t at = m.ahead.find(delim);
    if (at != std::string::npos) {
      out = m.ahead.substr(0, at + 1);
      m.ahead.erase(0, at + 1);
      return true;
    }
    out.swap(m.ahead);
  }
  ssize_t n = getdelim(&m.buf, &m.cap, delim, m.f);
  if (n > 0) out.append(m.buf, static_cast<size_t>(n));
  return !out.empty();
}

void chop(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool blank(const std::string& s) { return s.find_first_not_of(" \r\n\f") == std::string::npos; }

// The next form feed's worth of a merged file, split into lines; empty pages are passed over.
bool nextPage(Mailshot& m, std::vector<std::string>& lines) {
  std::string page;
  do {
    if (!takeUntil(m, '\f', page)) return false;
  } while (blank(page));
  if (page.back() == '\f') page.pop_back();
  lines.clear();
  size_t from = 0;
  while (from < page.size()) {
    size_t end = page.find('\n', from);
    if (end == std::string::npos) end = page.size();
    lines.push_back(page.substr(from, end - from));
    chop(lines.back());
    from = end + 1;
  }
  return true;
}
}  // namespace

std::string mailshotOpen(Mailshot& m, const char* path) {
  mailshotClose(m);
  m.f = std::fopen(path, "rb");
  if (!m.f) return std::string("cannot read ") + path + ": " + std::strerror(errno);
  struct stat st;
  if (fstat(fileno(m.f), &st) != 0 || S_ISDIR(st.st_mode)) {
    mailshotClose(m);
    return std::string(path) + " is a directory, not a mailshot";
  }
  m.size = static_cast<long>(st.st_size);
  // The header line is short; a longer first line is read only as far as needed.
  char head[64] = {};
  if (!std::fgets(head, sizeof head, m.f)) {
    bool failed = std::ferror(m.f);
    mailshotClose(m);
    return std::string(path) + (failed ? ": cannot be read" : " is empty, not a mailshot");
  }
  std::string problem;
  if (!startsWith(head, kMailshotHeader)) {
    problem = std::string(path) + " is not a mailshot: its first line does not begin \"" + kMailshotHeader + "\"";
    for (const OtherOutput& o : kOtherOutputs)
      if (startsWith(head, o.header)) problem = std::string(path) + " is " + o.what + ", not a mailshot (BMAIL)";
  }
  if (problem.empty() && std::sscanf(head + std::strlen(kMailshotHeader), "%d KEY %d", &m.region, &m.profile) != 2)
    m.region = m.profile = -1;
  std::string rest = head;
  while (problem.empty() && (rest.empty() || rest.back() != '\n') && std::fgets(head, sizeof head, m.f)) rest = head;
  std::string first, date;
  if (problem.empty() && takeUntil(m, '\n', first)) {
    takeUntil(m, '\n', date);
    m.ahead = first + date;
    chop(first);
    chop(date);
    if (!first.empty())
      problem = std::string(path) +
                " is not a mailshot: the line after its header is not the empty line an entry begins with";
    m.kind = date.empty() ? MailshotKind::Addresses : MailshotKind::Letters;
  }
  if (problem.empty() && std::ferror(m.f)) problem = std::string(path) + ": cannot be read";
  if (!problem.empty()) mailshotClose(m);
  return problem;
}

void mailshotClose(Mailshot& m) {
  if (m.f) std::fclose(m.f);
  std::free(m.buf);
  m = Mailshot{};
}

long mailshotRead(const Mailshot& m) { return m.f ? std::ftell(m.f) - static_cast<long>(m.ahead.size()) : 0; }

bool mailshotFailed(const Mailshot& m) { return m.f && std::ferror(m.f); }

bool nextAddress(Mailshot& m, std::vector<std::string>& lines) {
  lines.clear();
  if (m.kind == MailshotKind::Letters) {
    std::vector<std::string> letter;
    while (lines.empty() && nextPage(m, letter))
      for (int i = kLetterBlockLine; i < kLetterBlockLine + kLetterBlockLines && i < static_cast<int>(letter.size());
           ++i)
        if (!letter[i].empty()) lines.push_back(letter[i]);
    return !lines.empty();
  }
  if (m.kind != MailshotKind::Addresses) return false;
  std::string line;
  while (takeUntil(m, '\n', line)) {
    chop(line);
    if (!line.empty()) lines.push_back(line);
    else if (!lines.empty()) break;
  }
  return !lines.empty();
}

bool nextLetter(Mailshot& m, std::vector<std::string>& lines) {
  return m.kind == MailshotKind::Letters && nextPage(m, lines);
}

std::string withoutMarks(const std::string& line) {
  size_t end = line.size();
  auto blanksBefore = [&](size_t at) {  // where the blanks before byte `at` begin
    while (at > 0 && line[at - 1] == ' ') --at;
    return at;
  };
  // " #X" last, then " (text)" before it or alone, each with a blank before it.
  if (end >= 3 && line[end - 3] == ' ' && line[end - 2] == '#' && line[end - 1] != ' ') end = blanksBefore(end - 2);
  if (end >= 2 && line[end - 1] == ')') {
    size_t open = line.find_last_of("()", end - 2);
    if (open != std::string::npos && open > 0 && line[open] == '(' && line[open - 1] == ' ') end = blanksBefore(open);
  }
  return end == 0 ? line : line.substr(0, end);  // a line of marks alone stays whole
}
