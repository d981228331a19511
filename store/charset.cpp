#include "store/charset.h"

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
