// The REGIONS tab: named groups of post areas, the region sets of four targets and a
// working set, the share of records per region, and the page with its clicks.
#pragma once

#include "shell/shell.h"
#include "store/regionsfile.h"

constexpr int kAllRegions = 0x3FFFF;

// The REGIONS tab's own page state: the regions file as read at start-up, the region
// sets and the shares.
struct RegionsPage {
  char lines[kRegions][kLineMax + 1] = {};  // each region's line text, zero-terminated
  int lineLength[kRegions] = {};            // length of each line; 0 for a row no line filled
  int target = 0;                           // current target: 0 the working set, 1..4 TARGET 1..4
  int sets[5] = {};                         // region set of target t: bit i selects region i
  int shares[kRegions] = {};                // percentage of live records in each region
  int litButtons = 0;                       // lit buttons: bit i lights button i of the row
};
constexpr int kRegionsListBit = 1, kRegionsShowAllBit = 2, kRegionsStatisBit = 64;  // LIST, SHOW ALL, STATIS

void showRegionsPage(AppState& app, RegionsPage& page);     // draws the page
void handleRegionsClick(AppState& app, RegionsPage& page);  // a click on the page, at app.clickX, app.clickY

// Post-area codes of region i into codes (regionLineCodes); returns how many.
int regionCodes(const RegionsPage& page, int i, int codes[kCodesMax]);

void readRegionsFile(const Store& store,
                     RegionsPage& page);  // reads "geo/regions.txt" into lines and lineLength (readRegionLines)
void readRegionTargets(const Store& store, RegionsPage& page);  // reads "geo/geotargs.dat" into target and sets
// Writes target and sets to "geo/geotargs.dat"; 0, or the errno of its failure.
int writeRegionTargets(Store& store, const RegionsPage& page);
void readRegionStats(const Store& store, RegionsPage& page);  // reads "geo/stats.dat" into shares
void drawRegions(const UkMap& map, const RegionsPage& page);  // map, region rows and captions
void showRegionsButtons(const RegionsPage& page);             // the button row
void toggleRegionRow(AppState& app, RegionsPage& page);       // toggles the region row under the click, then redraws
void selectRegionTarget(AppState& app, RegionsPage& page, int t);  // TARGET button t, 1..4
void toggleAllRegions(AppState& app, RegionsPage& page);           // SHOW ALL
void regionsList(AppState& app,
                 RegionsPage& page);  // LIST: writes or empties the regional target list of the current target
void writeRegionStats(AppState& app, RegionsPage& page);  // STATIS: recomputes and writes the statistics
std::span<const KeyedButton> regionsButtons();            // the REGIONS buttons as the keyboard presses them
