#include "tabs/regions/regions.h"

#include <cstring>

#include "shell/buttons.h"
#include "shell/mapdraw.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"
#include "store/wholefiles.h"

char RG[kRegions][kLineMax + 1];
int rg[kRegions];
int T4T = 0;
int T4R[5];
int T4S[kRegions];
int T4B = 0;

namespace {
constexpr int kFirstCode = 16, kCodePitch = 3;  // codes start at column 16, one every 3
constexpr int kRowY = 70, kRowPitch = 16;       // baseline of region row 0, row pitch

constexpr Button kButtons[8] = {
    rowButton(0, "  LIST  "), rowButton(1, "SHOW ALL"), rowButton(2, "TARGET 1"), rowButton(3, "TARGET 2"),
    rowButton(4, "TARGET 3"), rowButton(5, "TARGET 4"), rowButton(6, " STATIS "), rowButton(7, "  HELP  ")};
constexpr void (*kActions[8])() = {T4but0, T4but1, [] { T4but(1); }, [] { T4but(2); },
                                   [] { T4but(3); }, [] { T4but(4); }, T4but6, tabHelp};

struct Caption { short x, y; const char* s; };
constexpr Caption kCaptions[] = {
    {340, 294, "Generate target lists"}, {340, 310, "of names & addresses"}, {340, 326, "for specific regions."}};
}  // namespace

int regionCodes(int i, int codes[kCodesMax]) {
  if (i < 0 || i >= kRegions) return 0;
  int n = 0;
  for (int c = kFirstCode; c < rg[i] && n < kCodesMax; c += kCodePitch) {
    unsigned hi = static_cast<unsigned char>(RG[i][c]);
    unsigned lo = c + 1 < rg[i] ? static_cast<unsigned char>(RG[i][c + 1]) : 0;
    codes[n++] = static_cast<int>(hi << 8 | lo);
  }
  return n;
}

// A "#" anywhere makes its line a comment; empty lines are skipped; a line keeps its
// first 79 characters; a last line without a line feed is not a region.
void T4load() {
  std::memset(RG, 0, sizeof RG);
  std::memset(rg, 0, sizeof rg);
  FILE* f = std::fopen("geo/regions.txt", "rb");
  if (!f) return;
  int n = 0, col = 0;
  bool comment = false;
  for (int c; n < kRegions && (c = std::fgetc(f)) != EOF;) {
    if (comment) {
      if (c == '\n') comment = false, col = 0;
    } else if (c == '#') {
      comment = true;
      std::memset(RG[n], 0, sizeof RG[n]);
    } else if (c == '\n') {
      if (col > 0) rg[n++] = col;
      col = 0;
    } else if (col < kLineMax) {
      RG[n][col++] = static_cast<char>(c);
    }
  }
  std::fclose(f);
  if (n < kRegions) std::memset(RG[n], 0, sizeof RG[n]);  // an unfinished last line
}

void T4get() {
  unsigned char b[24];
  T4T = 0;
  std::memset(T4R, 0, sizeof T4R);
  if (readWhole("geo/geotargs.dat", b, sizeof b) < sizeof b) return;  // missing or short: empty
  T4T = static_cast<int>(getBE32(b));
  if (T4T < 0 || T4T > 4) T4T = 0;
  for (int t = 0; t < 5; ++t) T4R[t] = static_cast<int>(getBE32(b + 4 + 4 * t)) & kAllRegions;
}

void T4getStats() {
  unsigned char b[4 * kRegions];
  std::memset(T4S, 0, sizeof T4S);
  if (readWhole("geo/stats.dat", b, sizeof b) < sizeof b) return;  // missing or short: zeros
  for (int i = 0; i < kRegions; ++i) {
    int v = static_cast<int>(getBE32(b + 4 * i));
    T4S[i] = v >= 0 && v <= 99 ? v : 0;  // a percentage out of range shows as 0
  }
}

void T4data() {
  drawCoastline();
  colour(kBlack);
  fill(24, 61, 11, 281);
  int set = T4R[T4T];
  unsigned long c = kLabel;
  for (int i = 0; i < kRegions; ++i) {
    c = set >> i & 1 ? kBox : kLabel;
    if (set >> i & 1) {
      int codes[kCodesMax];
      int n = regionCodes(i, codes);
      for (int j = 0; j < n; ++j) drawPostArea(codes[j]);
    }
    char s[16];
    std::snprintf(s, sizeof s, "%2i", T4S[i]);
    colour(c);
    text(24, kRowY + kRowPitch * i, s, 2);
    text(44, kRowY + kRowPitch * i, RG[i], rg[i]);
  }
  colour(c);  // the captions take the colour of the last row
  for (const Caption& k : kCaptions) text(k.x, k.y, k.s, static_cast<int>(std::strlen(k.s)));
}

void T4buts() { drawButtons(kButtons, 8, static_cast<unsigned>(T4B)); }

void T4sel() {
  for (int i = 0; i < kRegions; ++i) {
    if (clickY > 60 + kRowPitch * i && clickY <= 75 + kRowPitch * i) {
      T4R[T4T] ^= 1 << i;
      break;
    }
  }
  T4data();
}

void T4but1() {
  if (T4B & kRegionsShowAllBit) {
    T4B &= ~(kRegionsShowAllBit | kRegionsListBit);
    T4R[T4T] = 0;
  } else {
    T4B = (T4B & ~kRegionsListBit) | kRegionsShowAllBit;
    T4R[T4T] = kAllRegions;
  }
  T4sel();
}

void T4but(int t) {
  if (t < 1 || t > 4) return;
  int bit = 1 << (t + 1);
  if (T4B & bit) {
    T4B &= kRegionsStatisBit;
    T4T = 0;
  } else {
    T4B = (T4B & (kRegionsShowAllBit | kRegionsStatisBit)) | bit;
    T4T = t;
  }
  T4data();
}

void T4show() {
  if (T4T < 1 || T4T > 4) {
    T4T = 0;
    T4getStats();
    T4data();
  } else {
    T4but(T4T);
  }
  T4buts();
}

void MT4() {
  if (clickX >= 44 && clickX <= 139 && clickY >= 61 && clickY <= 343) {
    T4sel();
    T4B &= ~kRegionsShowAllBit;
  } else {
    int b = rowButtonAt(kButtons, clickX, clickY);
    if (b < 0) return;
    kActions[b]();
  }
  T4buts();
}
