#include "tools/companions/report.h"

#include <cstdarg>
#include <vector>

namespace {
// The length of the UTF-8 sequence that begins at s[i], or 0 when none does.
size_t sequenceAt(std::string_view s, size_t i) {
  unsigned char c = s[i];
  size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  unsigned cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (d & 0x3F);
  }
  bool shortest = (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800) || (len == 4 && cp >= 0x10000);
  bool valid = shortest && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return valid ? len : 0;
}
}  // namespace

std::string printable(std::string_view s, bool keepLines) {
  std::string out;
  out.reserve(s.size());
  auto hex = [&](unsigned char c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      bool layout = keepLines && (c == '\t' || c == '\n' || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n'));
      if ((c < 0x20 || c == 0x7F) && !layout) hex(c);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = sequenceAt(s, i);
    if (len == 0) {
      hex(c);  // not UTF-8: the byte alone
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      hex(static_cast<unsigned char>(s[i + 1]));  // U+0080..U+009F, the C1 controls
      i += len;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

void reportLine(FILE* to, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> buf(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(buf.data(), buf.size(), format, again);
  va_end(again);
  std::string_view line(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
  bool ended = !line.empty() && line.back() == '\n';
  if (ended) line.remove_suffix(1);
  std::string out = printable(line);
  if (ended) out += '\n';
  std::fwrite(out.data(), 1, out.size(), to);
}
