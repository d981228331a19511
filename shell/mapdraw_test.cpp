// The map's drawing: coastline strokes, the inset frame and the outline of one post area.
#include "shell/mapdraw.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "shell/screen.h"
#include "store/map.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kOx = 440, kOy = 140;  // window point of map coordinate (0, 0)

bool loadMap() {
  FILE* f = std::fopen("maps/uk.map", "rb");
  bool ok = readMap(f);
  if (f) std::fclose(f);
  return ok;
}

std::vector<Op> linesIn(unsigned long rgb) {
  std::vector<Op> out;
  for (const Op& op : recorded)
    if (op.kind == Op::Line && op.colour == rgb) out.push_back(op);
  return out;
}

bool hasLine(unsigned long rgb, int x1, int y1, int x2, int y2) {
  for (const Op& op : linesIn(rgb))
    if (op.x == kOx + x1 && op.y == kOy + y1 && op.w == kOx + x2 && op.h == kOy + y2) return true;
  return false;
}
}  // namespace

TEST(Map, PenUpMarkerSplitsTheCoastline) {
  Workdir w;
  MapImage m;
  for (int i = 0; i < 103; ++i) m.coast(i, i % 40 - 50, i % 30 - 10);
  m.coast(100, 120, 0);  // the marker: any x from 120 up
  m.write();
  ASSERT_TRUE(loadMap());
  clearRecorded();
  coastLine();
  EXPECT_TRUE(filled(327, 55, 149, 175, kPanel));
  auto coast = linesIn(kGood);
  EXPECT_EQ(coast.size(), 100u);  // 0-1 .. 98-99 and 101-102
  EXPECT_TRUE(hasLine(kGood, 98 % 40 - 50, 98 % 30 - 10, 99 % 40 - 50, 99 % 30 - 10));
  EXPECT_FALSE(hasLine(kGood, 99 % 40 - 50, 99 % 30 - 10, 101 % 40 - 50, 101 % 30 - 10));
  EXPECT_TRUE(hasLine(kGood, 101 % 40 - 50, 101 % 30 - 10, 102 % 40 - 50, 102 % 30 - 10));
  for (const Op& op : coast) EXPECT_LT(op.x, kOx + 120);  // no marker is ever a line end
  auto frame = linesIn(kLabel);
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame[0].x, 435);
  EXPECT_EQ(frame[0].y, 114);
  EXPECT_EQ(frame[0].w, 470);
  EXPECT_EQ(frame[0].h, 114);
}

TEST(Map, MarkersAtTheEndsDrawNoLineToThem) {
  Workdir w;
  MapImage m;
  for (int i = 0; i < 1000; ++i) m.coast(i, -10, i % 100 - 50);
  m.coast(0, 127, 0);    // the very first point lifts the pen
  m.coast(999, 121, 0);  // and the very last ends the drawing
  m.write();
  ASSERT_TRUE(loadMap());
  clearRecorded();
  coastLine();
  EXPECT_EQ(linesIn(kGood).size(), 997u);  // 1-2 .. 997-998
}

TEST(Map, PostAreaOutlinesTheFirstMatchingAreaOnly) {
  Workdir w;
  MapImage m;
  const int ab = 'A' << 8 | 'B';
  m.area(3, ab, 10, 6);  // three segments: 10-11, 12-13, 14-15
  m.area(4, ab, 20, 2);  // same code again: never drawn
  for (int i = 10; i < 16; ++i) m.point(i, i - 20, i);
  m.point(13, 28, 13);  // one end point beyond x 27: that segment only is left out
  m.point(20, 0, 0);
  m.point(21, 5, 5);
  m.write();
  ASSERT_TRUE(loadMap());
  clearRecorded();
  postArea(ab);
  auto outline = linesIn(kBox);
  ASSERT_EQ(outline.size(), 2u);
  EXPECT_TRUE(hasLine(kBox, -10, 10, -9, 11));
  EXPECT_TRUE(hasLine(kBox, -6, 14, -5, 15));
  EXPECT_FALSE(hasLine(kBox, 0, 0, 5, 5));
  clearRecorded();
  postArea('Z' << 8 | 'Z');
  EXPECT_TRUE(recorded.empty());
}

TEST(Map, OutlinePointsOutsideTheTableAreNeverRead) {
  Workdir w;
  MapImage m;
  m.area(0, 'A' << 8 | 'A', 2372, 8);    // runs past the last point of PA
  m.area(1, 'B' << 8 | 'B', -2, 4);      // starts before the first
  m.area(2, 'C' << 8 | 'C', 0x7FFF, 2);  // far beyond
  m.write();
  ASSERT_TRUE(loadMap());
  for (auto [code, lines] : {std::pair{'A' << 8 | 'A', 2u}, std::pair{'B' << 8 | 'B', 1u}, std::pair{'C' << 8 | 'C', 0u}}) {
    SCOPED_TRACE(code);
    clearRecorded();
    postArea(code);
    EXPECT_EQ(linesIn(kBox).size(), lines);
  }
}
