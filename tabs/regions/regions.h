// The REGIONS tab: named groups of post areas, the region sets of four targets and a
// working set, the share of records per region, and the page with its clicks.
#pragma once

void T4show();  // draws the page
void MT4();     // a click on the page, at mX, mY

constexpr int kRegions = 18;   // rows of the regions file that are used
constexpr int kLineMax = 79;   // characters kept of a regions line
constexpr int kAllRegions = 0x3FFFF;

extern char RG[kRegions][kLineMax + 1];  // each region's line text, zero-terminated
extern int rg[kRegions];   // length of each line; 0 for a row no line filled
extern int T4T;            // current target: 0 the working set, 1..4 TARGET 1..4
extern int T4R[5];         // region set of target t: bit i selects region i
extern int T4S[kRegions];  // percentage of live records in each region
extern int T4B;            // lit buttons: bit i lights button i of the row
constexpr int kRegionsListBit = 1, kRegionsShowAllBit = 2, kRegionsStatisBit = 64;  // LIST, SHOW ALL, STATIS

// Post-area codes of region i (first character high byte, second low) into codes;
// returns how many. A code cut off by the end of the line has 0 as its second byte.
constexpr int kCodesMax = 21;
int regionCodes(int i, int codes[kCodesMax]);

void T4load();      // reads "geo/regions.txt" into RG and rg
void T4get();       // reads "geo/geotargs.dat" into T4T and T4R
int T4put();        // writes T4T and T4R to "geo/geotargs.dat"; 0, or the errno of its failure
void T4getStats();  // reads "geo/stats.dat" into T4S
void T4data();      // map, region rows and captions
void T4buts();      // the button row
void T4sel();       // toggles the region row under the click, then redraws
void T4but(int t);  // TARGET button t, 1..4
void T4but1();      // SHOW ALL
void T4but0();      // LIST: writes or empties the regional target list of T4T
void T4but6();      // STATIS: recomputes and writes the statistics
