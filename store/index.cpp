#include "store/index.h"

#include "store/record.h"

FILE* FN = nullptr;
FILE* FP = nullptr;
FILE* FC = nullptr;
FILE* FX = nullptr;
FILE* FI[3] = {nullptr, nullptr, nullptr};
int IX = 0;
int NI = 0;

void getNI() { NI = static_cast<int>(fileLength(FN) / 32 - 1); }

void extendNI() {
  while (NI <= IX) {
    int before = NI;
    for (FILE* f : FI) appendZeros(f, 512);
    getNI();
    if (NI <= before) return;
  }
}
