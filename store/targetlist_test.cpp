#include "store/targetlist.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/filebytes.h"
#include "tests/support/workdir.h"

TEST(ListNumbers, TheCountWordAndTheFileLengthBothBoundWhatIsTaken) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<int> numbers;
    bool counted;
    int count;
    long held, stray;
  };
  const Case cases[] = {
      {"a sound list", be32(4) + be32(7) + be32(0) + be32(7), {7, 0, 7}, true, 4, 3, 0},
      {"an empty list", be32(1), {}, true, 1, 0, 0},
      {"numbers as stored", be32(3) + be32(0xFFFFFFFF) + be32(0x7FFFFFFF), {-1, 0x7FFFFFFF}, true, 3, 2, 0},
      {"count beyond the file", be32(100) + be32(2) + be32(1), {2, 1}, true, 100, 2, 0},
      {"largest count", be32(0x7FFFFFFF) + be32(5), {5}, true, 0x7FFFFFFF, 1, 0},
      {"count short of the file", be32(2) + be32(2) + be32(3), {2}, true, 2, 2, 0},
      {"count 1 before numbers", be32(1) + be32(2), {}, true, 1, 1, 0},
      {"count 0", be32(0) + be32(2), {}, true, 0, 1, 0},
      {"negative count", be32(0x80000000) + be32(2), {}, true, static_cast<int>(0x80000000), 1, 0},
      {"cut inside a number", be32(3) + be32(2) + std::string("\0\0", 2), {2}, true, 3, 1, 2},
      {"shorter than a count word", std::string("\0\0\0", 3), {}, false, 0, 0, 3},
      {"empty file", "", {}, false, 0, 0, 0},
  };
  MemoryWorkdir w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("geo/geolst0.dat", c.file);
    ListNumbers l = readListNumbers(filesFs(), "geo/geolst0.dat");
    EXPECT_EQ(l.numbers, c.numbers);
    EXPECT_EQ(l.counted, c.counted);
    EXPECT_EQ(l.count, c.count);
    EXPECT_EQ(l.held, c.held);
    EXPECT_EQ(l.stray, c.stray);
    EXPECT_EQ(l.error, 0);
  }
  EXPECT_EQ(readListNumbers(filesFs(), "geo/none.dat").error, ENOENT);
  ListNumbers dir = readListNumbers(filesFs(), "geo");
  EXPECT_EQ(dir.error, EISDIR);
  EXPECT_TRUE(dir.numbers.empty());
  // Past the reader's block of 65,536 numbers, every number is taken once and in order.
  std::string big = be32(70001);
  for (int r = 1; r <= 70000; ++r) big += be32(static_cast<uint32_t>(r));
  writeFile("key/keylst0.dat", big);
  ListNumbers l = readListNumbers(filesFs(), "key/keylst0.dat");
  ASSERT_EQ(l.numbers.size(), 70000u);
  for (int r = 1; r <= 70000; ++r)
    if (l.numbers[static_cast<size_t>(r - 1)] != r) FAIL() << "entry " << r << " is " << l.numbers[r - 1];
}

TEST(ListNumbers, IntersectionKeepsTheFirstListsOrderAndMultipliesEqualEntries) {
  struct Case {
    const char* name;
    std::vector<int> order, other, want;
  };
  const Case cases[] = {
      {"order of the first list", {5, 2, 9, 7, 8}, {8, 7, 2, 3}, {2, 7, 8}},
      {"entries of both multiply", {5, 2, 9, 2, 7, 8}, {8, 7, 2, 3, 2}, {2, 2, 2, 2, 7, 8}},
      {"nothing in common", {1, 2}, {3, 4}, {}},
      {"an empty list", {}, {1}, {}},
      {"numbers no store holds", {0, -1, 3, 1048576, 0x7FFFFFFF}, {0, -1, 3, 1048576, 0x7FFFFFFF}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> got;
    intersectLists(c.order, c.other, [&](int r) { got.push_back(r); });
    EXPECT_EQ(got, c.want);
  }
}
