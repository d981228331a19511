#include "store/map.h"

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
  for (int i = 0; i < kCoast; ++i)
    for (int j = 0; j < 2; ++j) coastPoints[i][j] = static_cast<signed char>(b[kCoastAt + 2 * i + j]);
  for (int i = 0; i < kAreaPoints; ++i)
    for (int j = 0; j < 2; ++j) areaPoints[i][j] = static_cast<signed char>(b[kAreaPointsAt + 2 * i + j]);
  return true;
}
