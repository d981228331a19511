// The map's drawing: coastline strokes, the inset frame and the outline of one post area.
#include "shell/mapdraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/screen.h"
#include "store/map.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kOx = 440, kOy = 140;  // window point of map coordinate (0, 0)

UkMap map;  // what the tests draw, read by loadMap

bool loadMap() {
  std::string bytes = readFile("maps/uk.map");
  return readMap(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map);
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
  drawCoastline(map);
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
  drawCoastline(map);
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
  drawPostArea(map, ab);
  auto outline = linesIn(kBox);
  ASSERT_EQ(outline.size(), 2u);
  EXPECT_TRUE(hasLine(kBox, -10, 10, -9, 11));
  EXPECT_TRUE(hasLine(kBox, -6, 14, -5, 15));
  EXPECT_FALSE(hasLine(kBox, 0, 0, 5, 5));
  clearRecorded();
  drawPostArea(map, 'Z' << 8 | 'Z');
  EXPECT_TRUE(recorded.empty());
}

TEST(Map, OutlinePointsOutsideTheTableAreNeverRead) {
  Workdir w;
  MapImage m;
  m.area(0, 'A' << 8 | 'A', 2372, 8);    // runs past the last point of areaPoints
  m.area(1, 'B' << 8 | 'B', -2, 4);      // starts before the first
  m.area(2, 'C' << 8 | 'C', 0x7FFF, 2);  // far beyond
  m.write();
  ASSERT_TRUE(loadMap());
  for (auto [code, lines] :
       {std::pair{'A' << 8 | 'A', 2u}, std::pair{'B' << 8 | 'B', 1u}, std::pair{'C' << 8 | 'C', 0u}}) {
    SCOPED_TRACE(code);
    clearRecorded();
    drawPostArea(map, code);
    EXPECT_EQ(linesIn(kBox).size(), lines);
  }
}

// An odd point count still pairs its last point: with the point after it when that one
// lies inside areaPoints, and not at all when the area ends the table.
TEST(Map, OddPointCountDrawsItsLastPairToo) {
  struct Case {
    int first, points;
    std::vector<int> starts;
  };  // starts: first point of each line
  const Case cases[] = {{10, 3, {10, 12}}, {10, 1, {10}}, {2373, 3, {2373}}, {2375, 1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    SCOPED_TRACE(c.points);
    Workdir w;
    MapImage m;
    m.area(0, 'A' << 8 | 'B', c.first, c.points);
    for (int i = c.first; i < 2376 && i <= c.first + c.points; ++i) m.point(i, i % 50 - 40, i % 60 - 30);
    m.write();
    ASSERT_TRUE(loadMap());
    clearRecorded();
    drawPostArea(map, 'A' << 8 | 'B');
    ASSERT_EQ(linesIn(kBox).size(), c.starts.size());
    for (int p : c.starts)
      EXPECT_TRUE(hasLine(kBox, p % 50 - 40, p % 60 - 30, (p + 1) % 50 - 40, (p + 1) % 60 - 30)) << p;
  }
}

// Areas named by one letter are on the map as their district 1: a letter and a digit with
// no area of their own are drawn as that letter's district 1; an area of its own wins.
TEST(Map, LetterAndDigitWithoutTheirOwnAreaDrawTheLettersDistrictOne) {
  Workdir w;
  MapImage m;
  m.area(0, 'M' << 8 | '1', 0, 2);
  m.area(1, 'E' << 8 | '4', 2, 2);
  m.area(2, 'E' << 8 | '1', 4, 2);
  for (int i = 0; i < 6; ++i) m.point(i, -10 * i, i);
  m.write();
  ASSERT_TRUE(loadMap());
  struct Case {
    const char* code;
    int area;
  };  // area: the one drawn, -1 for none
  const Case cases[] = {{"M4", 0},  {"M1", 0},  {"M9", 0},  {"M0", 0}, {"E4", 1},  {"E5", 2},
                        {"MA", -1}, {"m4", -1}, {"Q4", -1}, {"M", -1}, {"4M", -1}, {"1M", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    clearRecorded();
    drawPostArea(map, static_cast<unsigned char>(c.code[0]) << 8 | static_cast<unsigned char>(c.code[1]));
    if (c.area < 0) {
      EXPECT_TRUE(recorded.empty());
      continue;
    }
    ASSERT_EQ(linesIn(kBox).size(), 1u);
    EXPECT_TRUE(hasLine(kBox, -20 * c.area, 2 * c.area, -20 * c.area - 10, 2 * c.area + 1));
  }
}
