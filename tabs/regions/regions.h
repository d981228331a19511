// The REGIONS tab: named groups of post areas, the region sets of four targets and a
// working set, the share of records per region, and the page with its clicks.
#pragma once
#include "store/regionsfile.h"

void showRegionsPage();     // draws the page
void handleRegionsClick();  // a click on the page, at clickX, clickY

constexpr int kAllRegions = 0x3FFFF;

extern char regionText[kRegions][kLineMax + 1];  // each region's line text, zero-terminated
extern int regionTextLength[kRegions];           // length of each line; 0 for a row no line filled
extern int regionTarget;                         // current target: 0 the working set, 1..4 TARGET 1..4
extern int regionSets[5];                        // region set of target t: bit i selects region i
extern int regionShares[kRegions];               // percentage of live records in each region
extern int regionsLitButtons;                    // lit buttons: bit i lights button i of the row
constexpr int kRegionsListBit = 1, kRegionsShowAllBit = 2, kRegionsStatisBit = 64;  // LIST, SHOW ALL, STATIS

// Post-area codes of region i into codes (regionLineCodes); returns how many.
int regionCodes(int i, int codes[kCodesMax]);

void readRegionsFile();    // reads "geo/regions.txt" into regionText and regionTextLength (readRegionLines)
void readRegionTargets();  // reads "geo/geotargs.dat" into regionTarget and regionSets
int writeRegionTargets();  // writes regionTarget and regionSets to "geo/geotargs.dat"; 0, or the errno of its failure
void readRegionStats();    // reads "geo/stats.dat" into regionShares
void drawRegions();        // map, region rows and captions
void showRegionsButtons();  // the button row
void toggleRegionRow();     // toggles the region row under the click, then redraws
void regionsTarget(int t);  // TARGET button t, 1..4
void regionsShowAll();      // SHOW ALL
void regionsList();         // LIST: writes or empties the regional target list of regionTarget
void regionsStatis();       // STATIS: recomputes and writes the statistics
