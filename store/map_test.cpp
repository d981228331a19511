// The map file's layout: each array read from its offset.
#include "store/map.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/workdir.h"

namespace {
bool loadMap(UkMap& map) {
  std::string bytes = readFile("maps/uk.map");
  return readMap(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map);
}
}  // namespace

TEST(Map, ReadsEachArrayFromItsOffset) {
  MemoryWorkdir w;
  MapImage m;
  m.area(0, 'A' << 8 | 'B', 300, 4);
  m.area(119, 'Z' << 8 | 'E', 2370, 6);
  m.coast(0, -113, 89);
  m.coast(999, 35, -85);
  m.point(0, -1, 2);
  m.point(2375, 27, -3);
  m.write();
  UkMap map;
  ASSERT_TRUE(loadMap(map));
  EXPECT_EQ(map.areaCodes[0], 'A' << 8 | 'B');
  EXPECT_EQ(map.areaFirstPoints[0], 300);
  EXPECT_EQ(map.areaPointCounts[0], 4);
  EXPECT_EQ(map.areaCodes[119], 'Z' << 8 | 'E');
  EXPECT_EQ(map.areaFirstPoints[119], 2370);
  EXPECT_EQ(map.areaPointCounts[119], 6);
  EXPECT_EQ(map.coastPoints[0][0], -113);
  EXPECT_EQ(map.coastPoints[0][1], 89);
  EXPECT_EQ(map.coastPoints[999][0], 35);
  EXPECT_EQ(map.coastPoints[999][1], -85);
  EXPECT_EQ(map.areaPoints[0][0], -1);
  EXPECT_EQ(map.areaPoints[0][1], 2);
  EXPECT_EQ(map.areaPoints[2375][0], 27);
  EXPECT_EQ(map.areaPoints[2375][1], -3);
}

TEST(Map, ShortFileIsRefused) {
  MemoryWorkdir w;
  MapImage m;
  m.bytes.resize(7351);
  m.write();
  UkMap map;
  EXPECT_FALSE(loadMap(map));
}

// The coastline's lines join each point to the one before it, but for a pen-up marker
// (x of 120 or more), which is no line end: the point after it starts a stroke.
TEST(Map, TheCoastlineLinesLeaveThePenUpMarkersOut) {
  MemoryWorkdir w;
  MapImage m;
  for (int i = 0; i < kCoast; ++i) m.coast(i, i % 100 - 50, 0);
  for (int i : {0, 5, 6, 999}) m.coast(i, 120 + i % 8, 0);
  m.write();
  UkMap map;
  ASSERT_TRUE(loadMap(map));
  ASSERT_EQ(map.coastLineCount, 3 + 991);  // 1-2, 2-3, 3-4, then 7-8 to 997-998
  EXPECT_EQ(map.coastLineEnds[0], 2);      // from point 1
  EXPECT_EQ(map.coastLineEnds[2], 4);
  EXPECT_EQ(map.coastLineEnds[3], 8);  // from point 7
  EXPECT_EQ(map.coastLineEnds[993], 998);
}
