#include "store/rebuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "store/index.h"

// The rebuild's sort and the check order keys through sortEntryOf; that order must be the
// one compareKeys gives over whole keys, and sortEntryKey must give the key back, cut at its end.
TEST(SortOrder, AgreesWithWholeKeyComparison) {
  const unsigned char alphabet[] = {0x00, 0x01, ' ', '+', '0', '9', 'A', 'Z', 0x7F, 0x80, 0xC3, 0xFF};
  std::mt19937 rng(11);
  for (int t = 0; t < 20000; ++t) {
    unsigned char a[16], b[16];
    for (int i = 0; i < 16; ++i) {
      a[i] = alphabet[rng() % sizeof alphabet];
      b[i] = rng() % 3 ? a[i] : alphabet[rng() % sizeof alphabet];  // long common prefixes
    }
    SortEntry x = sortEntryOf(a, 1), y = sortEntryOf(b, 1);
    int want = compareKeys(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), 16);
    int got = x.hi != y.hi ? (x.hi < y.hi ? -1 : 1) : x.lo != y.lo ? (x.lo < y.lo ? -1 : 1) : 0;
    ASSERT_EQ(got, want) << t;
    unsigned char back[16];
    sortEntryKey(x, back);
    size_t end = strnlen(reinterpret_cast<const char*>(a), 16);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(back), 16),
              std::string(reinterpret_cast<char*>(a), end) + std::string(16 - end, '\0'));
  }
  EXPECT_TRUE(sortEntryOf(reinterpret_cast<const unsigned char*>("SAME\0\0\0\0\0\0\0\0\0\0\0"), 1) <
              sortEntryOf(reinterpret_cast<const unsigned char*>("SAME\0\0\0\0\0\0\0\0\0\0\0"), 2));
}
