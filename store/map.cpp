#include "store/map.h"

#include <cstring>

short areaCodes[kAreas];
short areaFirstPoints[kAreas];
unsigned char areaPointCounts[kAreas];
signed char coastPoints[kCoast][2];
signed char areaPoints[kAreaPoints][2];

bool readMap(FILE* f) {
  unsigned char b[kMapBytes];
  if (!f || std::fread(b, 1, kMapBytes, f) != static_cast<size_t>(kMapBytes)) return false;
  for (int i = 0; i < kAreas; ++i) {
    areaCodes[i] = static_cast<short>(b[2 * i] << 8 | b[2 * i + 1]);
    areaFirstPoints[i] = static_cast<short>(b[kAreaFirstAt + 2 * i] << 8 | b[kAreaFirstAt + 2 * i + 1]);
    areaPointCounts[i] = b[kAreaCountAt + i];
  }
  // The points are (x, y) pairs of signed bytes, as the arrays hold them.
  static_assert(sizeof coastPoints == 2 * kCoast && sizeof areaPoints == 2 * kAreaPoints, "pairs of bytes");
  std::memcpy(coastPoints, b + kCoastAt, sizeof coastPoints);
  std::memcpy(areaPoints, b + kAreaPointsAt, sizeof areaPoints);
  return true;
}

int mapAreaOf(int code) {
  auto first = [](int c) {
    for (int a = 0; a < kAreas; ++a)
      if ((areaCodes[a] & 0xFFFF) == (c & 0xFFFF)) return a;
    return -1;
  };
  int a = first(code);
  int hi = code >> 8 & 0xFF, lo = code & 0xFF;
  if (a < 0 && hi >= 'A' && hi <= 'Z' && lo >= '0' && lo <= '9') a = first(hi << 8 | '1');
  return a;
}
