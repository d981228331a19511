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
  return true;
}
