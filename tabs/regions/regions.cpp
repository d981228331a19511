#include "tabs/regions/regions.h"

#include <cstring>
#include <string>

#include "shell/buttons.h"
#include "shell/mapdraw.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"
#include "store/wholefiles.h"

char regionText[kRegions][kLineMax + 1];
int regionTextLength[kRegions];
int regionTarget = 0;
int regionSets[5];
int regionShares[kRegions];
int regionsLitButtons = 0;

namespace {
constexpr int kFirstCode = 16, kCodePitch = 3;  // codes start at column 16, one every 3
constexpr int kRowY = 70, kRowPitch = 16;       // baseline of region row 0, row pitch

constexpr Button kButtons[8] = {rowButton(0, "  LIST  "), rowButton(1, "SHOW ALL"), rowButton(2, "TARGET 1"),
                                rowButton(3, "TARGET 2"), rowButton(4, "TARGET 3"), rowButton(5, "TARGET 4"),
                                rowButton(6, " STATIS "), rowButton(7, "  HELP  ")};
constexpr void (*kActions[8])() = {regionsList,
                                   regionsShowAll,
                                   [] { regionsTarget(1); },
                                   [] { regionsTarget(2); },
                                   [] { regionsTarget(3); },
                                   [] { regionsTarget(4); },
                                   regionsStatis,
                                   tabHelp};

struct Caption {
  short x, y;
  const char* s;
};
constexpr Caption kCaptions[] = {
    {340, 294, "Generate target lists"}, {340, 310, "of names & addresses"}, {340, 326, "for specific regions."}};
}  // namespace

int regionCodes(int i, int codes[kCodesMax]) {
  if (i < 0 || i >= kRegions) return 0;
  int n = 0;
  for (int c = kFirstCode; c < regionTextLength[i] && n < kCodesMax; c += kCodePitch) {
    unsigned hi = static_cast<unsigned char>(regionText[i][c]);
    unsigned lo = c + 1 < regionTextLength[i] ? static_cast<unsigned char>(regionText[i][c + 1]) : 0;
    codes[n++] = static_cast<int>(hi << 8 | lo);
  }
  return n;
}

// A "#" anywhere makes its line a comment; empty lines are skipped; a line keeps its
// first 79 characters; a last line without a line feed is not a region.
void readRegionsFile() {
  std::memset(regionText, 0, sizeof regionText);
  std::memset(regionTextLength, 0, sizeof regionTextLength);
  std::string bytes;
  readWholeFile(openStore->fs, openStore->path("geo/regions.txt"), bytes);
  int n = 0, col = 0;
  bool comment = false;
  for (size_t at = 0; n < kRegions && at < bytes.size(); ++at) {
    int c = static_cast<unsigned char>(bytes[at]);
    if (comment) {
      if (c == '\n') comment = false, col = 0;
    } else if (c == '#') {
      comment = true;
      std::memset(regionText[n], 0, sizeof regionText[n]);
    } else if (c == '\n') {
      if (col > 0) regionTextLength[n++] = col;
      col = 0;
    } else if (col < kLineMax) {
      regionText[n][col++] = static_cast<char>(c);
    }
  }
  if (n < kRegions) std::memset(regionText[n], 0, sizeof regionText[n]);  // an unfinished last line
}

void readRegionTargets() {
  unsigned char b[24];
  regionTarget = 0;
  std::memset(regionSets, 0, sizeof regionSets);
  if (readWhole(openStore->fs, openStore->path("geo/geotargs.dat"), b, sizeof b) < sizeof b)
    return;  // missing or short: empty
  regionTarget = static_cast<int>(getBE32(b));
  if (regionTarget < 0 || regionTarget > 4) regionTarget = 0;
  for (int t = 0; t < 5; ++t) regionSets[t] = static_cast<int>(getBE32(b + 4 + 4 * t)) & kAllRegions;
}

void readRegionStats() {
  unsigned char b[4 * kRegions];
  std::memset(regionShares, 0, sizeof regionShares);
  if (readWhole(openStore->fs, openStore->path("geo/stats.dat"), b, sizeof b) < sizeof b)
    return;  // missing or short: zeros
  for (int i = 0; i < kRegions; ++i) {
    int v = static_cast<int>(getBE32(b + 4 * i));
    regionShares[i] = v >= 0 && v <= 99 ? v : 0;  // a percentage out of range shows as 0
  }
}

void drawRegions() {
  drawCoastline(postAreaMap);
  colour(kBlack);
  fill(24, 61, 11, 281);
  int set = regionSets[regionTarget];
  unsigned long c = kLabel;
  for (int i = 0; i < kRegions; ++i) {
    c = set >> i & 1 ? kBox : kLabel;
    if (set >> i & 1) {
      int codes[kCodesMax];
      int n = regionCodes(i, codes);
      for (int j = 0; j < n; ++j) drawPostArea(postAreaMap, codes[j]);
    }
    char s[16];
    std::snprintf(s, sizeof s, "%2i", regionShares[i]);
    colour(c);
    text(24, kRowY + kRowPitch * i, s, 2);
    text(44, kRowY + kRowPitch * i, regionText[i], regionTextLength[i]);
  }
  colour(c);  // the captions take the colour of the last row
  for (const Caption& k : kCaptions) text(k.x, k.y, k.s, static_cast<int>(std::strlen(k.s)));
}

void showRegionsButtons() { drawButtons(kButtons, 8, static_cast<unsigned>(regionsLitButtons)); }

void toggleRegionRow() {
  for (int i = 0; i < kRegions; ++i) {
    if (clickY > 60 + kRowPitch * i && clickY <= 75 + kRowPitch * i) {
      regionSets[regionTarget] ^= 1 << i;
      break;
    }
  }
  drawRegions();
}

void regionsShowAll() {
  if (regionsLitButtons & kRegionsShowAllBit) {
    regionsLitButtons &= ~(kRegionsShowAllBit | kRegionsListBit);
    regionSets[regionTarget] = 0;
  } else {
    regionsLitButtons = (regionsLitButtons & ~kRegionsListBit) | kRegionsShowAllBit;
    regionSets[regionTarget] = kAllRegions;
  }
  toggleRegionRow();
}

void regionsTarget(int t) {
  if (t < 1 || t > 4) return;
  int bit = 1 << (t + 1);
  if (regionsLitButtons & bit) {
    regionsLitButtons &= kRegionsStatisBit;
    regionTarget = 0;
  } else {
    regionsLitButtons = (regionsLitButtons & (kRegionsShowAllBit | kRegionsStatisBit)) | bit;
    regionTarget = t;
  }
  drawRegions();
}

void showRegionsPage() {
  if (regionTarget < 1 || regionTarget > 4) {
    regionTarget = 0;
    readRegionStats();
    drawRegions();
  } else {
    regionsTarget(regionTarget);
  }
  showRegionsButtons();
}

void handleRegionsClick() {
  if (clickX >= 44 && clickX <= 139 && clickY >= 61 && clickY <= 343) {
    toggleRegionRow();
    regionsLitButtons &= ~kRegionsShowAllBit;
  } else {
    int b = rowButtonAt(kButtons, clickX, clickY);
    if (b < 0) return;
    kActions[b]();
  }
  showRegionsButtons();
}
