#include "shell/mapdraw.h"

#include "shell/screen.h"
#include "store/map.h"

namespace {
// Map coordinates are pixels from this window point; the map fills the rectangle below.
constexpr int kOx = 440, kOy = 140;
constexpr int kMapX = 327, kMapY = 55, kMapW = 149, kMapH = 175;
constexpr int kPenUp = 120;     // coastline x from here up ends a stroke
constexpr int kRightmost = 27;  // area segments reaching further right are left out

struct Seg {
  short x1, y1, x2, y2;
};
constexpr Seg kInset[] = {  // the frame around the inset in the top right corner
    {435, 114, 470, 114},
    {435, 67, 470, 67},
    {435, 114, 435, 67},
    {470, 114, 470, 67}};

// The first area whose code is `code` (16 bits); -1 when none has it.
int areaOf(const UkMap& map, int code) {
  for (int a = 0; a < kAreas; ++a)
    if ((map.areaCodes[a] & 0xFFFF) == (code & 0xFFFF)) return a;
  return -1;
}
}  // namespace

void drawCoastline(const UkMap& map) {
  const auto& coastPoints = map.coastPoints;
  colour(kPanel);
  fill(kMapX, kMapY, kMapW, kMapH);
  colour(kGood);
  // A pen-up marker ends the stroke; the point after it starts the next one without a
  // line to it. A marker is never a line end, also not as the very first point.
  int from = -1;  // start of the current stroke's next line; -1 while the pen is up
  for (int i = 0; i < kCoast; ++i) {
    if (coastPoints[i][0] >= kPenUp) {
      from = -1;
      continue;
    }
    if (from >= 0)
      line(kOx + coastPoints[from][0], kOy + coastPoints[from][1], kOx + coastPoints[i][0], kOy + coastPoints[i][1]);
    from = i;
  }
  colour(kLabel);
  for (const Seg& s : kInset) line(s.x1, s.y1, s.x2, s.y2);
}

// Outlines the first area with the code. A one-letter post area is on the map as its
// district 1 (B1 for Birmingham), so a letter and a digit that have no area of their
// own are drawn as that letter's district 1: M4 shows Manchester. Each pair j, j + 1
// for even j below the point count is a segment, the last one of an odd count too.
void drawPostArea(const UkMap& map, int code) {
  int a = areaOf(map, code);
  int hi = code >> 8 & 0xFF, lo = code & 0xFF;
  if (a < 0 && hi >= 'A' && hi <= 'Z' && lo >= '0' && lo <= '9') a = areaOf(map, hi << 8 | '1');
  if (a < 0) return;
  colour(kBox);
  for (int j = 0; j < map.areaPointCounts[a]; j += 2) {
    int p = map.areaFirstPoints[a] + j;
    if (p < 0) continue;  // only points inside areaPoints are used
    if (p + 1 >= kAreaPoints) break;
    const signed char* u = map.areaPoints[p];
    const signed char* v = map.areaPoints[p + 1];
    if (u[0] <= kRightmost && v[0] <= kRightmost) line(kOx + u[0], kOy + u[1], kOx + v[0], kOy + v[1]);
  }
}
