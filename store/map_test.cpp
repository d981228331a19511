// The map file's layout: each array read from its offset.
#include "store/map.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/address_fixtures.h"
#include "tests/support/workdir.h"

namespace {
bool loadMap() {
  FILE* f = std::fopen("maps/uk.map", "rb");
  bool ok = readMap(f);
  if (f) std::fclose(f);
  return ok;
}
}  // namespace

TEST(Map, ReadsEachArrayFromItsOffset) {
  Workdir w;
  MapImage m;
  m.area(0, 'A' << 8 | 'B', 300, 4);
  m.area(119, 'Z' << 8 | 'E', 2370, 6);
  m.coast(0, -113, 89);
  m.coast(999, 35, -85);
  m.point(0, -1, 2);
  m.point(2375, 27, -3);
  m.write();
  ASSERT_TRUE(loadMap());
  EXPECT_EQ(areaCodes[0], 'A' << 8 | 'B');
  EXPECT_EQ(areaFirstPoints[0], 300);
  EXPECT_EQ(areaPointCounts[0], 4);
  EXPECT_EQ(areaCodes[119], 'Z' << 8 | 'E');
  EXPECT_EQ(areaFirstPoints[119], 2370);
  EXPECT_EQ(areaPointCounts[119], 6);
  EXPECT_EQ(coastPoints[0][0], -113);
  EXPECT_EQ(coastPoints[0][1], 89);
  EXPECT_EQ(coastPoints[999][0], 35);
  EXPECT_EQ(coastPoints[999][1], -85);
  EXPECT_EQ(areaPoints[0][0], -1);
  EXPECT_EQ(areaPoints[0][1], 2);
  EXPECT_EQ(areaPoints[2375][0], 27);
  EXPECT_EQ(areaPoints[2375][1], -3);
}

TEST(Map, ShortFileIsRefused) {
  Workdir w;
  MapImage m;
  m.bytes.resize(7351);
  m.write();
  EXPECT_FALSE(loadMap());
}
