#include "tools/companions/text.h"

#include <iconv.h>

#include <algorithm>

#include "store/layout.h"

namespace {
bool isCode(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-';
}
bool isPhone(unsigned char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-'; }

// Runs of spaces made one, none at either end.
std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
}  // namespace

LineChars lineCharsFor(int line) {
  switch (line) {
    case 1:
    case 6:
    case 13: return LineChars::Code;
    case 7:
    case 8: return LineChars::Phone;
    default: return LineChars::Any;
  }
}

Converted toLine(std::string_view utf8, int line) { return toText(utf8, lineCharsFor(line), kLineLimits[line]); }

Converted toText(std::string_view utf8, LineChars kind, int limit) {
  Converted c;
  // ASCII is itself in every narrower set: only other text needs the conversion.
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  Narrowed narrowed =
      ascii ? Narrowed{std::string(utf8)}
            : narrowText(utf8, kind == LineChars::Any ? Narrowing::kUtf8ToLatin1 : Narrowing::kUtf8ToAscii);
  const std::string& raw = narrowed.text;
  long bad = narrowed.invalid;
  if (narrowed.standIns > 0) c.changes |= kTranslit;
  if (bad > 0) c.changes |= kDropped;
  bool dropped = false;
  for (unsigned char ch : raw) {
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {  // controls become spaces
      dropped |= ch != '\t' && ch != '\n' && ch != '\r';
      ch = ' ';
    } else if (ch == 0xA0) {
      ch = ' ';
    }
    if (kind == LineChars::Code && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if ((kind == LineChars::Code && !isCode(ch)) || (kind == LineChars::Phone && !isPhone(ch))) {
      dropped = true;
      continue;
    }
    c.text += static_cast<char>(ch);
  }
  // A value made only of accepted characters is kept as it is (an export gives back the
  // same line); spaces left where characters were dropped are made one.
  if (kind != LineChars::Any && (dropped || bad > 0)) c.text = squeeze(c.text);
  // An international number keeps its digits before its spaces: "+44 (0)20" drops the
  // trunk "0", and a number still too long loses its spaces and hyphens.
  if (kind == LineChars::Phone && c.text.size() > static_cast<size_t>(limit)) {
    std::string digits;
    std::string_view t = c.text;
    if (t[0] == '+' && utf8.find("(0)") != std::string_view::npos) {
      size_t trunk = std::string(utf8).find("(0)");
      std::string_view before = utf8.substr(0, trunk);
      size_t keep = 0;  // digits and "+" before the trunk prefix
      for (char ch : before) keep += (ch >= '0' && ch <= '9') || ch == '+';
      std::string out;
      size_t seen = 0;
      for (char ch : t) {
        bool digit = (ch >= '0' && ch <= '9') || ch == '+';
        if (digit && seen++ == keep && ch == '0') continue;
        out += ch;
      }
      c.text = squeeze(out);
      dropped = true;
    }
    if (c.text.size() > static_cast<size_t>(limit)) {
      for (char ch : c.text)
        if (ch != ' ' && ch != '-') digits += ch;
      c.text = digits;
      dropped = true;
    }
  }
  if (dropped) c.changes |= kDropped;
  if (static_cast<int>(c.text.size()) > limit) {
    c.text.resize(limit);
    if (kind != LineChars::Any) c.text = squeeze(c.text);
    c.changes |= kCut;
  }
  return c;
}

std::string deriveCode(std::string_view latin1) {
  std::string ascii;
  if (std::all_of(latin1.begin(), latin1.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
    ascii = latin1;
  else ascii = narrowText(latin1, Narrowing::kLatin1ToAscii).text;
  std::string code;
  for (unsigned char ch : ascii) {
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    code += isCode(ch) ? static_cast<char>(ch) : ' ';
  }
  code = squeeze(code);
  if (code.size() > 16) code = squeeze(code.substr(0, 16));
  return code;
}

bool validUtf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = s[i];
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (more < 0 || (more == 1 && c < 0xC2) || (more > 0 && i + more >= n)) return false;
    unsigned cp = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += more + 1;
  }
  return true;
}

bool charsetToUtf8(const char* charset, std::string_view s, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  long bad = 0;
  iconvAll(cd, s, out, &bad, '?');
  iconv_close(cd);
  return true;
}

std::string cp1252ToUtf8(std::string_view s) {
  std::string out;
  if (!charsetToUtf8("WINDOWS-1252", s, out)) out = latin1ToUtf8(s);
  return out;
}

Utf16Order utf16Order(std::string_view s, size_t* mark) {
  *mark = 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    *mark = 2;
    return Utf16Order::kLittleEndian;
  }
  if (s.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    *mark = 2;
    return Utf16Order::kBigEndian;
  }
  constexpr size_t kLooked = 512;               // bytes of the first line looked at
  size_t pairs = 0, lowZero = 0, highZero = 0;  // zero first or second byte of a pair
  for (size_t i = 0; i + 1 < s.size() && i < kLooked; i += 2) {
    ++pairs;
    highZero += byte(i) != 0 && byte(i + 1) == 0;
    lowZero += byte(i) == 0 && byte(i + 1) != 0;
    if ((byte(i) == '\n' && byte(i + 1) == 0) || (byte(i) == 0 && byte(i + 1) == '\n')) break;
  }
  if (pairs < 2) return Utf16Order::kNone;
  if (highZero == pairs) return Utf16Order::kLittleEndian;
  if (lowZero == pairs) return Utf16Order::kBigEndian;
  return Utf16Order::kNone;
}

std::string changeWords(unsigned changes) {
  std::string w;
  auto add = [&](const char* word) { w += w.empty() ? word : std::string(", ") + word; };
  if (changes & kTranslit) add("transliterated");
  if (changes & kDropped) add("characters dropped");
  if (changes & kCut) add("cut");
  return w;
}
