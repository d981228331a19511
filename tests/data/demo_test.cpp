// The demo store that quorbanel-init --demo writes: read byte by byte against the
// documented layouts, then checked and rebuilt by the MAINT tab's operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tabs/maint/maint.h"
#include "tests/support/data_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"
#include "tools/demo.h"

namespace fs = std::filesystem;

namespace {
int be16At(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]);
}
std::string textAt(const std::string& s, size_t at, int mask = 0xFF) {
  return s.substr(at + 1, static_cast<unsigned char>(s[at]) & mask);
}

// Runs quorbanel-init with the arguments; its exit status.
int init(const std::string& args) {
  int rc = std::system((std::string(QB_INIT) + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The demo's records as fixtures: name lines and deleted flags.
std::vector<FixtureRecord> records(const std::string& nad) {
  std::vector<FixtureRecord> out;
  for (int r = 1; r <= be32At(nad, 0); ++r) {
    FixtureRecord f;
    for (int n = 0; n < 14; ++n) f.lines.push_back(textAt(nad, 2048L * r + 32 * n, n == 0 ? 0x7F : 0xFF));
    f.deleted = static_cast<unsigned char>(nad[2048L * r]) & 0x80;
    out.push_back(f);
  }
  return out;
}

// A date of the demo: a real day within about eight years of today.
bool validDate(int packed, bool zeroAllowed) {
  if (packed == 0) return zeroAllowed;
  std::time_t now = std::time(nullptr);
  int year = std::localtime(&now)->tm_year + 1900;
  int y = packed >> 16, m = packed >> 8 & 0xFF, d = packed & 0xFF;
  return y >= year - 9 && y <= year + 2 && m >= 1 && m <= 12 && d >= 1 && d <= 28;
}

struct Demo {
  Workdir w;
  std::string dir = w.path("demo");
  Demo() { EXPECT_EQ(init("--demo " + dir), 0); }
  std::string file(const std::string& rel) const { return readFile(dir + "/" + rel); }
};
}  // namespace

TEST(DemoStore, RecordsIndexesAndDeletedListInTheDocumentedLayout) {
  Demo demo;
  std::string nad = demo.file("db/contacts.nad");
  int n = be32At(nad, 0);
  EXPECT_GE(n, 190);
  EXPECT_LE(n, 210);
  // Sized as the program's growth leaves a store of n records: blocks of 16 slots
  // (and a spare byte) after the header slot, 16 entries to an index block, 16 numbers
  // to a deleted-list block, always with room for one more.
  size_t blocks = (n + 15) / 16;
  ASSERT_EQ(nad.size(), 2048 + 32769 * blocks);
  std::vector<FixtureRecord> recs = records(nad);
  static constexpr size_t kLimit[14] = {30, 16, 30, 30, 30, 30, 16, 16, 30, 30, 30, 30, 30, 16};
  std::set<std::string> codes, posts;
  for (int r = 1; r <= n; ++r) {
    SCOPED_TRACE(r);
    const FixtureRecord& f = recs[r - 1];
    for (int k = 0; k < 14; ++k) EXPECT_LE(f.lines[k].size(), kLimit[k]);
    EXPECT_FALSE(f.lines[0].empty());
    EXPECT_TRUE(codes.insert(f.lines[1]).second) << "search codes are unique";
    EXPECT_TRUE(posts.insert(f.lines[6]).second);
    EXPECT_NE(f.lines[6].find(' '), std::string::npos) << f.lines[6];
    for (char c : f.lines[1] + f.lines[6] + f.lines[13])  // code characters only
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '+') << c;
  }
  // Record 1 is the sender: a plain contact name and a job title to sign the letters.
  EXPECT_FALSE(recs[0].deleted);
  EXPECT_FALSE(recs[0].lines[11].empty());
  EXPECT_EQ(recs[0].lines[11].find_first_of("(#"), std::string::npos);
  EXPECT_FALSE(recs[0].lines[12].empty());
  // The indexes and the deleted list are what the documented layout gives for these records.
  const char* ix[3] = {"db/contacts.name", "db/contacts.post", "db/contacts.fone"};
  int live = 0;
  for (const FixtureRecord& f : recs) live += !f.deleted;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(demo.file(ix[i]), indexBytes(recs, i, static_cast<int>(16 * blocks) - live)) << ix[i];
  std::string del = be32(0);
  int dl = 0;
  for (int r = 1; r <= n; ++r)
    if (recs[r - 1].deleted) del += be32(static_cast<uint32_t>(r)), ++dl;
  EXPECT_GE(dl, 1);
  EXPECT_LT(dl, 10);
  EXPECT_FALSE(recs[n - 1].deleted) << "only slots below the last record are listed";
  std::string spare(4 * (16 * ((dl + 15) / 16) - dl), '\0');
  EXPECT_EQ(demo.file("db/contacts.del"), be32(static_cast<uint32_t>(dl)) + del.substr(4) + spare);
}

TEST(DemoStore, RecordsSpreadOverEveryRegion) {
  Demo demo;
  std::vector<FixtureRecord> recs = records(demo.file("db/contacts.nad"));
  auto regions = regionLines(demo.file("geo/regions.txt"));
  ASSERT_EQ(regions.size(), 18u);
  for (auto& [name, codes] : regions) {
    int live = 0;
    for (const FixtureRecord& f : recs)
      for (const std::string& c : codes) live += !f.deleted && f.lines[6].substr(0, 2) == c;
    EXPECT_GE(live, 3) << name;
  }
}

TEST(DemoStore, KeysProfilesDiariesDataAndOneTargetProfile) {
  Demo demo;
  std::string keys = demo.file("db/contacts.keys");
  ASSERT_EQ(keys.size(), 9216u);
  int named = 0;
  for (int k = 0; k < 16; ++k) named += static_cast<unsigned char>(keys[32 * k]) > 0;
  EXPECT_GE(named, 8);
  std::string nad = demo.file("db/contacts.nad");
  int n = be32At(nad, 0), diaries = 0, data = 0, dated = 0;
  for (int r = 1; r <= n; ++r) {
    SCOPED_TRACE(r);
    size_t slot = 2048L * r;
    EXPECT_TRUE(validDate(be32At(nad, slot + 448), false)) << "first contact";
    EXPECT_TRUE(validDate(be32At(nad, slot + 452), true));
    dated += be32At(nad, slot + 452) != 0;
    // Every value set belongs to a named value of a named key.
    for (int k = 0; k < 16; ++k) {
      int word = be16At(nad, slot + 456 + 2 * k);
      for (int v = 0; v < 16; ++v)
        if (word >> v & 1) {
          EXPECT_GT(static_cast<unsigned char>(keys[32 * k]), 0) << "key " << k;
          EXPECT_GT(static_cast<unsigned char>(keys[32 * (v + 16 * k + 16)]), 0) << "key " << k << " value " << v;
        }
    }
    EXPECT_GE(be32At(nad, slot + 488), 0);
    EXPECT_LE(be32At(nad, slot + 488), 99999);
    int entries = 0;
    while (entries < 16 && nad[slot + 516 + 64 * entries] != 0) {
      EXPECT_LE(static_cast<unsigned char>(nad[slot + 516 + 64 * entries]), 59);
      EXPECT_TRUE(validDate(be32At(nad, slot + 512 + 64 * entries), false));
      ++entries;
    }
    diaries += entries > 0;
    for (int d = 0; d < 16; ++d) {
      EXPECT_LE(static_cast<unsigned char>(nad[slot + 1536 + 16 * d]), 15);
      data += nad[slot + 1536 + 16 * d] != 0;
    }
  }
  EXPECT_GE(diaries, n / 5);
  EXPECT_GE(dated, n / 5);
  EXPECT_GE(data, n);
  for (int r = 0; r < 16; ++r) {
    if (keys[8704 + 32 * r] == 0) continue;
    EXPECT_LE(static_cast<unsigned char>(keys[8704 + 32 * r]), 25);
  }
  EXPECT_GT(keys[8704], 0) << "the DATA tab has labels";
  // Target profile 1 is saved: value sets and a start date; the others are empty.
  std::string t1 = demo.file("key/keytarg1.dat");
  ASSERT_EQ(t1.size(), 111u);
  int sets = 0;
  for (int k = 0; k < 16; ++k) sets += be32At(t1, 4 * k) != 0;
  EXPECT_GE(sets, 1);
  std::time_t now = std::time(nullptr);
  EXPECT_EQ(t1.substr(89, 11), "01 JAN " + std::to_string(std::localtime(&now)->tm_year + 1900 - 3));
  std::string empty = std::string(64, '\0') + std::string(47, ' ');
  for (int p : {0, 2, 3, 4}) EXPECT_EQ(demo.file("key/keytarg" + std::to_string(p) + ".dat"), empty) << p;
}

TEST(DemoStore, PassesTheIntegrityCheckAndEqualsARebuild) {
  AppState& app = shellApp();
  Demo demo;
  fs::current_path(demo.dir);
  startShell();
  const char* files[5] = {"db/contacts.nad", "db/contacts.name", "db/contacts.post", "db/contacts.fone",
                          "db/contacts.del"};
  std::string before[5];
  for (int f = 0; f < 5; ++f) before[f] = readFile(files[f]);
  int ix = be32At(readFile("db/contacts.name"), 0);
  runIntegrityCheck(app);
  std::string ok = std::to_string(ix) + " entries OK.\n";
  EXPECT_EQ(readFile("reports/idxerr.txt"),
            "Namecodes Index: " + ok + "Postcodes Index: " + ok + "Phone Nos Index: " + ok);
  runRebuild(app);
  for (int f = 0; f < 5; ++f) {
    std::string after = readFile(files[f]);
    size_t at = std::mismatch(after.begin(), after.end(), before[f].begin(), before[f].end()).first - after.begin();
    EXPECT_TRUE(after == before[f]) << files[f] << ": " << after.size() << " bytes after, " << before[f].size()
                                    << " before, first difference at " << at;
  }
}

TEST(DemoStore, SameOnEveryRunAndNeverWrittenOverAStore) {
  Demo demo;
  std::string second = demo.w.path("again");
  ASSERT_EQ(init("--demo " + second), 0);
  for (const char* f : {"db/contacts.nad", "db/contacts.name", "db/contacts.post", "db/contacts.fone",
                        "db/contacts.del", "db/contacts.keys", "key/keytarg1.dat"})
    EXPECT_EQ(readFile(second + "/" + f), demo.file(f)) << f;
  // A directory that holds a store is refused and left as it was.
  std::string plain = demo.w.path("plain");
  ASSERT_EQ(init(plain), 0);
  std::string nad = readFile(plain + "/db/contacts.nad");
  EXPECT_EQ(init("--demo " + plain), 1);
  EXPECT_EQ(readFile(plain + "/db/contacts.nad"), nad);
  EXPECT_EQ(be32At(nad, 0), 1);  // a new store: record 1, the sender
}

// Made in two different months, the demo holds the same businesses: only the dates
// move, and they keep their places around the month it was made in: first contacts
// and diary notes before it, reviews after it.
TEST(DemoStore, OnlyTheDatesFollowTheMonthItIsMadeIn) {
  auto files = [](int y, int m) {
    std::map<std::string, std::string> f;
    for (auto& [rel, bytes] : demoFiles(y, m)) f[rel] = bytes;
    return f;
  };
  auto a = files(2026, 12), b = files(2031, 5);
  for (const char* ix : {"db/contacts.name", "db/contacts.post", "db/contacts.fone", "db/contacts.del"})
    EXPECT_EQ(a[ix], b[ix]) << ix;
  const std::string& nad = b["db/contacts.nad"];
  ASSERT_EQ(a["db/contacts.nad"].size(), nad.size());
  int n = be32At(nad, 0), notes = 0;
  const int made = 2031 << 16 | 5 << 8;
  for (int r = 1; r <= n; ++r) {
    SCOPED_TRACE(r);
    size_t slot = 2048L * r;
    EXPECT_EQ(a["db/contacts.nad"].substr(slot, 448), nad.substr(slot, 448)) << "name lines";
    EXPECT_LT(be32At(nad, slot + 448), made);
    int review = be32At(nad, slot + 452);
    if (review != 0) {
      EXPECT_GT(review, made + 31);
    }
    for (int e = 0; e < 16 && nad[slot + 516 + 64 * e]; ++e, ++notes)
      EXPECT_LT(be32At(nad, slot + 512 + 64 * e), made);
  }
  EXPECT_GT(notes, n / 2);
}
