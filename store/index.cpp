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

char SF[33];
int lS = 0;
char XE[17];
int ix = 0;
int SR = 0;
int HL = 0;

void EDtoSF() {}
void prFone() {}
int StrCmp(const char*, const char*) { return 0; }
void getIndexEntry() {}
int getRecNum() { return 0; }
void shiftUp(int, int) {}
void shiftDn(int, int) {}
void search() {}
int idxRec() { return 0; }
void shiftIX(int) {}
void readKey(int) {}
