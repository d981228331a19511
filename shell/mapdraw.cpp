#include "shell/mapdraw.h"

#include "shell/screen.h"
#include "store/map.h"

namespace {
// Map coordinates are pixels from this window point; the map fills the rectangle below.
constexpr int kOx = 440, kOy = 140;
constexpr int kMapX = 327, kMapY = 55, kMapW = 149, kMapH = 175;
constexpr int kRightmost = 27;  // area segments reaching further right are left out

struct Seg {
  short x1, y1, x2, y2;
};
constexpr Seg kInset[] = {  // the frame around the inset in the top right corner
    {435, 114, 470, 114},
    {435, 67, 470, 67},
    {435, 114, 435, 67},
    {470, 114, 470, 67}};
}  // namespace

void drawCoastline(const UkMap& map) {
  const auto& p = map.coastPoints;
  colour(kPanel);
  fill(kMapX, kMapY, kMapW, kMapH);
  colour(kGood);
  for (int k = 0; k < map.coastLineCount; ++k) {
    int to = map.coastLineEnds[k];
    line(kOx + p[to - 1][0], kOy + p[to - 1][1], kOx + p[to][0], kOy + p[to][1]);
  }
  colour(kLabel);
  for (const Seg& s : kInset) line(s.x1, s.y1, s.x2, s.y2);
}

// Outlines the area mapAreaOf finds for the code (M4 shows Manchester). Each pair j,
// j + 1 for even j below the point count is a segment, the last one of an odd count too.
void drawPostArea(const UkMap& map, int code) {
  int a = mapAreaOf(map, code);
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
