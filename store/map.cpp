#include "store/map.h"

#include <cstring>

short PC[kAreas];
short PS[kAreas];
unsigned char PL[kAreas];
signed char CO[kCoast][2];
signed char PA[kAreaPoints][2];

bool readMap(FILE* f) {
  unsigned char b[kMapBytes];
  if (!f || std::fread(b, 1, kMapBytes, f) != static_cast<size_t>(kMapBytes)) return false;
  for (int i = 0; i < kAreas; ++i) {
    PC[i] = static_cast<short>(b[2 * i] << 8 | b[2 * i + 1]);
    PS[i] = static_cast<short>(b[kAreaFirstAt + 2 * i] << 8 | b[kAreaFirstAt + 2 * i + 1]);
    PL[i] = b[kAreaCountAt + i];
  }
  // The points are (x, y) pairs of signed bytes, as the arrays hold them.
  static_assert(sizeof CO == 2 * kCoast && sizeof PA == 2 * kAreaPoints, "pairs of bytes");
  std::memcpy(CO, b + kCoastAt, sizeof CO);
  std::memcpy(PA, b + kAreaPointsAt, sizeof PA);
  return true;
}
