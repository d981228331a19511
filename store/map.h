// The post-area map of the United Kingdom: the coastline and the outline of every post
// area, read once at start-up from "maps/uk.map".
#pragma once
#include <cstddef>

#include "store/layout.h"

constexpr int kCoastPenUp = 120;  // a coastline point's x from here up lifts the pen: the next one starts a stroke

struct UkMap {
  short areaCodes[kAreas] = {};                // post-area code: first character high byte, second low
  short areaFirstPoints[kAreas] = {};          // first outline point of each area in areaPoints
  unsigned char areaPointCounts[kAreas] = {};  // outline points of each area (pairs: segments)
  signed char coastPoints[kCoast][2] = {};     // coastline (x, y); x of 120 or more lifts the pen
  signed char areaPoints[kAreaPoints][2] = {};
  // The coastline as it is drawn, found once when the map is read: each line joins point
  // e - 1 to point e, for the ends e listed here in order. A pen-up marker is never a
  // line end, also not as the very first point; the point after it starts the next
  // stroke without a line to it.
  short coastLineEnds[kCoast] = {};
  int coastLineCount = 0;
};

// Fills the map from the bytes of a map file, its coastline's lines with it; false when
// they are fewer than kMapBytes (the map is then left as it was).
bool readMap(const unsigned char* bytes, size_t n, UkMap& map);

// The area a postal code's first two characters (`code`, 16 bits) are drawn as: the
// first area with that code, or for a letter and a digit that have no area of their own
// the letter's district 1, since a one-letter post area is on the map as its district 1
// (M4 is drawn as Manchester, M1). -1 when no area has it.
int mapAreaOf(const UkMap& map, int code);
