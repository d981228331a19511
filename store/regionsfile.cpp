#include "store/regionsfile.h"

#include <cstring>

#include "store/wholefiles.h"

namespace {
constexpr int kFirstCode = 16, kCodePitch = 3;  // codes start at column 16, one every 3
}  // namespace

void readRegionLines(StoreFs& fs, const std::string& path, char (&text)[kRegions][kLineMax + 1],
                     int (&length)[kRegions]) {
  std::memset(text, 0, sizeof text);
  std::memset(length, 0, sizeof length);
  std::string bytes;
  if (!readWholeFile(fs, path, bytes)) return;
  int n = 0, col = 0;
  bool comment = false;
  for (size_t at = 0; n < kRegions && at < bytes.size(); ++at) {
    int c = static_cast<unsigned char>(bytes[at]);
    if (comment) {
      if (c == '\n') comment = false, col = 0;
    } else if (c == '#') {
      comment = true;
      std::memset(text[n], 0, sizeof text[n]);
    } else if (c == '\n') {
      if (col > 0) length[n++] = col;
      col = 0;
    } else if (col < kLineMax) {
      text[n][col++] = static_cast<char>(c);
    }
  }
  if (n < kRegions) std::memset(text[n], 0, sizeof text[n]);  // an unfinished last line
}

int regionLineCodes(const char* text, int length, int codes[kCodesMax]) {
  int n = 0;
  for (int c = kFirstCode; c < length && n < kCodesMax; c += kCodePitch) {
    unsigned hi = static_cast<unsigned char>(text[c]);
    unsigned lo = c + 1 < length ? static_cast<unsigned char>(text[c + 1]) : 0;
    codes[n++] = static_cast<int>(hi << 8 | lo);
  }
  return n;
}
