// The post-area map of the United Kingdom: the coastline and the outline of every post
// area, read once at start-up from "maps/uk.map".
#pragma once
#include <cstddef>

#include "store/layout.h"

struct UkMap {
  short areaCodes[kAreas] = {};                // post-area code: first character high byte, second low
  short areaFirstPoints[kAreas] = {};          // first outline point of each area in areaPoints
  unsigned char areaPointCounts[kAreas] = {};  // outline points of each area (pairs: segments)
  signed char coastPoints[kCoast][2] = {};     // coastline (x, y); x of 120 or more lifts the pen
  signed char areaPoints[kAreaPoints][2] = {};
};

// Fills the map from the bytes of a map file; false when they are fewer than kMapBytes
// (the map is then left as it was).
bool readMap(const unsigned char* bytes, size_t n, UkMap& map);
