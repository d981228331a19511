// The generated store against the documented layout, read with the fixture helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
// Runs the generator as a separate program on an empty store, then checks the files byte by byte.
// The deleted list is read first, because the record and index checks both compare against it.
// Lines are read at fixed offsets, with the top bit of the length masked off since on the first
// line it marks deletion.
std::string lineAt(const std::string& nad, int r, int n) {
  size_t at = 2048L * r + 32 * n;
  return nad.substr(at + 1, static_cast<unsigned char>(nad[at]) & 0x7F);
}
}  // namespace

TEST(Generator, WritesASoundStore) {
  Workdir w;
  writeEmptyStore();
  std::string keys = readFile("db/contacts.keys");
  const int n = 3000;
  ASSERT_EQ(std::system((std::string(QB_GEN) + " " + std::to_string(n) + " " + w.root + " >/dev/null").c_str()), 0);
  std::string nad = readFile(kRecordPath), del = readFile(kDeletedPath);
  EXPECT_EQ(readFile("db/contacts.keys"), keys);
  ASSERT_EQ(be32At(nad, 0), n);
  // For 3,000 records this is 2048 * 3001 + 32769 = 6,178,817 bytes.
  EXPECT_EQ(nad.size(), 2048u * (n + 1) + 32769u);
  int dl = be32At(del, 0);
  EXPECT_GE(dl, 1);
  std::set<int> listed;
  for (int k = 1; k <= dl; ++k) listed.insert(be32At(del, 4 * k));
  std::set<std::string> areas;
  for (int r = 1; r <= n; ++r) {
    bool flagged = static_cast<unsigned char>(nad[2048L * r]) & 0x80;
    ASSERT_EQ(flagged, listed.count(r) == 1) << r;
    // Written out here instead of taken from the store's headers, so a changed limit there shows
    // up.
    const int limits[14] = {30, 16, 30, 30, 30, 30, 16, 16, 30, 30, 30, 30, 30, 16};
    for (int line = 0; line < 14; ++line) ASSERT_LE(lineAt(nad, r, line).size(), size_t(limits[line]));
    areas.insert(lineAt(nad, r, 6).substr(0, 2));
  }
  // Counts two-character prefixes, so a one-letter area counts once per leading district digit.
  EXPECT_GT(areas.size(), 100u);
  EXPECT_FALSE(listed.count(n));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::string ix = readFile(kIndexPaths[i]);
    int count = be32At(ix, 0);
    ASSERT_EQ(count, n - dl);
    EXPECT_EQ(ix.size(), 32u * (count + 1) + 512u);
    std::set<int> seen;
    std::pair<std::string, int> last;
    for (int e = 1; e <= count; ++e) {
      std::string key = ix.substr(32L * e, 16);
      int r = be32At(ix, 32L * e + 28);
      ASSERT_TRUE(r >= 1 && r <= n && !listed.count(r)) << e;
      seen.insert(r);
      FixtureRecord rec;
      for (int line = 0; line < 14; ++line) rec.lines.push_back(lineAt(nad, r, line));
      EXPECT_EQ(key, entryBytes(keyOf(rec, i), r).substr(0, 16)) << e;
      std::pair<std::string, int> here(key, r);  // ASCII keys: byte order is signed order
      EXPECT_LT(last, here) << e;                // equal keys in record order
      last = here;
    }
    // With every entry live and the count equal to n - dl, distinct numbers prove that each live
    // record is indexed exactly once.
    EXPECT_EQ(seen.size(), static_cast<size_t>(count));
  }
}
