#include "store/map.h"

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
  for (int i = 0; i < kCoast; ++i)
    for (int j = 0; j < 2; ++j) CO[i][j] = static_cast<signed char>(b[kCoastAt + 2 * i + j]);
  for (int i = 0; i < kAreaPoints; ++i)
    for (int j = 0; j < 2; ++j) PA[i][j] = static_cast<signed char>(b[kAreaPointsAt + 2 * i + j]);
  return true;
}
