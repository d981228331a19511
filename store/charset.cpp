#include "store/charset.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>

std::string latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  size_t ascii = 0;  // the start of the run of ASCII characters, copied as they are
  for (size_t i = 0; i < latin1.size(); ++i) {
    auto c = static_cast<unsigned char>(latin1[i]);
    if (c < 0x80) continue;
    out.append(latin1, ascii, i - ascii);
    ascii = i + 1;
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  out.append(latin1, ascii, latin1.size() - ascii);
  return out;
}

std::vector<int> utf8CodePoints(std::string_view utf8) {
  std::vector<int> codes;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= utf8.size()) {  // not a lead byte, or cut short
      codes.push_back(-1);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits: for 0xE2, extra is 2, the mask 0x0F and the
    // starting value 2.
    int code = extra ? c & (0x3F >> extra) : c;
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(utf8[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      code = code << 6 | (d & 0x3F);
    }
    // Overlong forms would let a byte such as '/' pass as another character.
    static constexpr int kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || code < kLeast[extra] || code > 0x10FFFF) {
      codes.push_back(-1);
      ++i;
      continue;
    }
    codes.push_back(code);
    i += static_cast<size_t>(extra) + 1;
  }
  return codes;
}

namespace {
// Our own stand-ins, taken before the locale's table: what it would spell otherwise
// ("o" for ő, "--" for an em dash) is further from the character than these.
struct OwnStandIn {
  int code;
  const char* utf8;
};
constexpr OwnStandIn kOwnStandIns[] = {
    {0x150, "\xC3\x96"}, {0x151, "\xC3\xB6"}, {0x170, "\xC3\x9C"}, {0x171, "\xC3\xBC"},  // Ő ő Ű ű
    {0x2010, "-"},       {0x2011, "-"},       {0x2012, "-"},       {0x2013, "-"},        // hyphens, en dash
    {0x2014, "-"},       {0x2015, "-"},       {0x2212, "-"},                             // em dash, bar, minus
};

const char* ownStandIn(int code) {
  for (const OwnStandIn& s : kOwnStandIns)
    if (s.code == code) return s.utf8;
  return nullptr;
}

// UTF-8 of a code point.
std::string utf8Of(int c) {
  std::string o;
  if (c < 0x80) {
    o += static_cast<char>(c);
  } else if (c < 0x800) {
    o += static_cast<char>(0xC0 | c >> 6);
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    o += static_cast<char>(0xE0 | c >> 12);
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    o += static_cast<char>(0xF0 | c >> 18);
    o += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

// The text with our own stand-ins in place; how many it replaced.
long putOwnStandIns(std::string_view utf8, std::string& out) {
  out.clear();
  long n = 0;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len > 1 && i + len <= utf8.size()) {
      std::vector<int> code = utf8CodePoints(utf8.substr(i, len));
      if (const char* own = code.size() == 1 ? ownStandIn(code[0]) : nullptr) {
        out += own;
        ++n;
        i += len;
        continue;
      }
    }
    out += utf8[i++];
  }
  return n;
}

// The C.UTF-8 locale, whose transliteration table the conversions use, made current
// for this thread while one runs: the program's own locale (the input method's) is left
// as it is.
struct TranslitLocale {
  locale_t mine = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t before = mine ? uselocale(mine) : static_cast<locale_t>(0);
  ~TranslitLocale() {
    if (!mine) return;
    uselocale(before);
    freelocale(mine);
  }
};

iconv_t converterFor(Narrowing how) {
  static iconv_t toLatin1 = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
  static iconv_t toAscii = iconv_open("ASCII//TRANSLIT", "UTF-8");
  static iconv_t latin1ToAscii = iconv_open("ASCII//TRANSLIT", "ISO-8859-1");
  return how == Narrowing::kUtf8ToLatin1 ? toLatin1 : how == Narrowing::kUtf8ToAscii ? toAscii : latin1ToAscii;
}
}  // namespace

long iconvAll(void* handle, std::string_view in, std::string& out, long* bad, char repl) {
  out.clear();
  auto cd = static_cast<iconv_t>(handle);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  long irreversible = 0;
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1)) {
      irreversible += static_cast<long>(r);
      continue;
    }
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a sequence cut off at the end): skip one byte.
    ++*bad;
    if (repl) out += repl;
    ++src;
    --left;
  }
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<size_t>(dst - buf));
  return irreversible;
}

Narrowed narrowText(std::string_view in, Narrowing how) {
  Narrowed n;
  std::string own;
  if (how != Narrowing::kLatin1ToAscii) {
    n.standIns = putOwnStandIns(in, own);
    in = own;
  }
  TranslitLocale locale;
  n.standIns += iconvAll(converterFor(how), in, n.text, &n.invalid);
  return n;
}

std::string latin1StandIn(int code) {
  if (code >= 0 && code <= 0xFF) return std::string(1, static_cast<char>(code));
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return "";
  Narrowed n = narrowText(utf8Of(code), Narrowing::kUtf8ToLatin1);
  return n.invalid || n.text == "?" ? "" : n.text;  // "?" is the table's word for none
}
