#include "store/map.h"

#include <cstring>

bool readMap(const unsigned char* b, size_t n, UkMap& map) {
  if (n < static_cast<size_t>(kMapBytes)) return false;
  for (int i = 0; i < kAreas; ++i) {
    map.areaCodes[i] = static_cast<short>(b[2 * i] << 8 | b[2 * i + 1]);
    map.areaFirstPoints[i] = static_cast<short>(b[kAreaFirstAt + 2 * i] << 8 | b[kAreaFirstAt + 2 * i + 1]);
    map.areaPointCounts[i] = b[kAreaCountAt + i];
  }
  // The points are (x, y) pairs of signed bytes, as the arrays hold them.
  static_assert(sizeof map.coastPoints == 2 * kCoast && sizeof map.areaPoints == 2 * kAreaPoints, "pairs of bytes");
  std::memcpy(map.coastPoints, b + kCoastAt, sizeof map.coastPoints);
  std::memcpy(map.areaPoints, b + kAreaPointsAt, sizeof map.areaPoints);
  int lines = 0;
  bool penDown = false;  // the point before was no marker
  for (int i = 0; i < kCoast; ++i) {
    bool point = static_cast<signed char>(b[kCoastAt + 2 * i]) < kCoastPenUp;
    if (point && penDown) map.coastLineEnds[lines++] = static_cast<short>(i);
    penDown = point;
  }
  map.coastLineCount = lines;
  return true;
}

int mapAreaOf(const UkMap& map, int code) {
  auto first = [&map](int c) {
    for (int a = 0; a < kAreas; ++a)
      if ((map.areaCodes[a] & 0xFFFF) == (c & 0xFFFF)) return a;
    return -1;
  };
  int a = first(code);
  int hi = code >> 8 & 0xFF, lo = code & 0xFF;
  if (a < 0 && hi >= 'A' && hi <= 'Z' && lo >= '0' && lo <= '9') a = first(hi << 8 | '1');
  return a;
}
