// The regions file "geo/regions.txt": eighteen named groups of post areas, one line
// each, read by the REGIONS tab and by the companions that count records per region.
#pragma once
#include <string>

class StoreFs;

constexpr const char* kRegionsFile = "geo/regions.txt";
constexpr int kRegions = 18;          // rows of the regions file that are used
constexpr int kLineMax = 79;          // characters kept of a regions line
constexpr int kRegionNameWidth = 16;  // a line's name fills its first sixteen columns
constexpr int kCodesMax = 21;         // post-area codes a line can hold

// Reads the regions file at `path` into the text of each region's line (zero-terminated)
// and its length, 0 for a row no line filled; all rows are empty when the file is
// missing. A "#" anywhere makes its line a comment, empty lines are skipped, a line
// keeps its first 79 characters, and a last line without a line feed is not a region.
void readRegionLines(StoreFs& fs, const std::string& path, char (&text)[kRegions][kLineMax + 1],
                     int (&length)[kRegions]);

// The post-area codes of a region's line (first character high byte, second low) into
// codes; returns how many. A code cut off by the end of the line has 0 as its second byte.
int regionLineCodes(const char* text, int length, int codes[kCodesMax]);
