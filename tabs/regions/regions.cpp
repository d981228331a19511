#include "tabs/regions/regions.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "shell/buttons.h"
#include "shell/mapdraw.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/record.h"
#include "store/wholefiles.h"

namespace {
constexpr int kRowY = 70, kRowPitch = 16;          // baseline of region row 0, row pitch
constexpr int kCellAscent = 11, kCellDescent = 2;  // a text cell above and below its baseline

constexpr Button kButtons[] = {rowButton(0, "  LIST  "), rowButton(1, "SHOW ALL"), rowButton(2, "TARGET 1"),
                               rowButton(3, "TARGET 2"), rowButton(4, "TARGET 3"), rowButton(5, "TARGET 4"),
                               rowButton(6, " STATIS "), rowButton(7, "  HELP  ")};
constexpr void (*kActions[std::size(kButtons)])(AppState&, RegionsPage&) = {
    [](AppState& app, RegionsPage& page) { regionsList(app, page); },
    toggleAllRegions,
    [](AppState& app, RegionsPage& page) { selectRegionTarget(app, page, 1); },
    [](AppState& app, RegionsPage& page) { selectRegionTarget(app, page, 2); },
    [](AppState& app, RegionsPage& page) { selectRegionTarget(app, page, 3); },
    [](AppState& app, RegionsPage& page) { selectRegionTarget(app, page, 4); },
    [](AppState& app, RegionsPage& page) { writeRegionStats(app, page); },
    [](AppState& app, RegionsPage&) { openTabHelp(app); }};

struct Caption {
  short x, y;
  const char* s;
};
constexpr Caption kCaptions[] = {
    {340, 294, "Generate target lists"}, {340, 310, "of names & addresses"}, {340, 326, "for specific regions."}};
}  // namespace

int regionCodes(const RegionsPage& page, int i, int codes[kCodesMax]) {
  if (i < 0 || i >= kRegions) return 0;
  return regionLineCodes(page.lines[i], page.lineLength[i], codes);
}

void readRegionsFile(const Store& store, RegionsPage& page) {
  readRegionLines(store.fs, store.path(kRegionsFile), page.lines, page.lineLength);
}

void readRegionTargets(const Store& store, RegionsPage& page) {
  unsigned char b[24];
  page.target = 0;
  std::memset(page.sets, 0, sizeof page.sets);
  if (readWhole(store.fs, store.path("geo/geotargs.dat"), b, sizeof b) < sizeof b) return;  // missing or short: empty
  page.target = static_cast<int>(getBE32(b));
  if (page.target < 0 || page.target > 4) page.target = 0;
  for (int t = 0; t < 5; ++t) page.sets[t] = static_cast<int>(getBE32(b + 4 + 4 * t)) & kAllRegions;
}

void readRegionStats(const Store& store, RegionsPage& page) {
  unsigned char b[4 * kRegions];
  std::memset(page.shares, 0, sizeof page.shares);
  if (readWhole(store.fs, store.path("geo/stats.dat"), b, sizeof b) < sizeof b) return;  // missing or short: zeros
  for (int i = 0; i < kRegions; ++i) {
    int v = static_cast<int>(getBE32(b + 4 * i));
    page.shares[i] = v >= 0 && v <= 99 ? v : 0;  // a percentage out of range shows as 0
  }
}

void drawRegions(const UkMap& map, const RegionsPage& page) {
  drawCoastline(map);
  // The shares are cleared cell by cell, two characters wide, from 11 above each
  // baseline to 2 below it: what the fonts of every scale draw of a digit, so that a new
  // share never lands on strokes of the old one.
  colour(kBlack);
  fill(24, kRowY - kCellAscent, 12, kRowPitch * (kRegions - 1) + kCellAscent + kCellDescent);
  int set = page.sets[page.target];
  unsigned long c = kLabel;
  for (int i = 0; i < kRegions; ++i) {
    c = set >> i & 1 ? kBox : kLabel;
    if (set >> i & 1) {
      int codes[kCodesMax];
      int n = regionCodes(page, i, codes);
      for (int j = 0; j < n; ++j) drawPostArea(map, codes[j]);
    }
    char s[16];
    std::snprintf(s, sizeof s, "%2i", page.shares[i]);
    colour(c);
    text(24, kRowY + kRowPitch * i, s, 2);
    text(44, kRowY + kRowPitch * i, page.lines[i], page.lineLength[i]);
  }
  colour(c);  // the captions take the colour of the last row
  for (const Caption& k : kCaptions) text(k.x, k.y, k.s, static_cast<int>(std::strlen(k.s)));
}

void showRegionsButtons(const RegionsPage& page) { drawButtons(kButtons, static_cast<unsigned>(page.litButtons)); }

void toggleRegionRow(AppState& app, RegionsPage& page) {
  for (int i = 0; i < kRegions; ++i) {
    if (app.clickY > 60 + kRowPitch * i && app.clickY <= 75 + kRowPitch * i) {
      page.sets[page.target] ^= 1 << i;
      break;
    }
  }
  drawRegions(app.postAreaMap, page);
}

void toggleAllRegions(AppState& app, RegionsPage& page) {
  if (page.litButtons & kRegionsShowAllBit) {
    page.litButtons &= ~(kRegionsShowAllBit | kRegionsListBit);
    page.sets[page.target] = 0;
  } else {
    page.litButtons = (page.litButtons & ~kRegionsListBit) | kRegionsShowAllBit;
    page.sets[page.target] = kAllRegions;
  }
  toggleRegionRow(app, page);
}

void selectRegionTarget(AppState& app, RegionsPage& page, int t) {
  if (t < 1 || t > 4) return;
  int bit = 1 << (t + 1);
  if (page.litButtons & bit) {
    page.litButtons &= kRegionsStatisBit;
    page.target = 0;
  } else {
    page.litButtons = (page.litButtons & (kRegionsShowAllBit | kRegionsStatisBit)) | bit;
    page.target = t;
  }
  drawRegions(app.postAreaMap, page);
}

void showRegionsPage(AppState& app, RegionsPage& page) {
  if (page.target < 1 || page.target > 4) {
    page.target = 0;
    readRegionStats(*app.store, page);
    drawRegions(app.postAreaMap, page);
  } else {
    selectRegionTarget(app, page, page.target);
  }
  showRegionsButtons(page);
}

void handleRegionsClick(AppState& app, RegionsPage& page) {
  if (app.clickX >= 44 && app.clickX <= 139 && app.clickY >= 61 && app.clickY <= 343) {
    toggleRegionRow(app, page);
    page.litButtons &= ~kRegionsShowAllBit;
  } else {
    int b = rowButtonAt(kButtons, app.clickX, app.clickY);
    if (b < 0) return;
    kActions[b](app, page);
  }
  showRegionsButtons(page);
}

std::span<const KeyedButton> regionsButtons() {
  static const std::vector<KeyedButton> keyed = keyedButtons(kButtons);
  return keyed;
}
