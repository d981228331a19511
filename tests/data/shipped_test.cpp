// The shipped default data: the map's layout and budgets, the regions against the
// map's areas, the letters' page fit. Files are read as bytes in their documented
// layouts, without the production code.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/data_fixtures.h"
#include "tests/support/filebytes.h"

namespace {
const std::string kData = QB_DATA_DIR;

struct MapFile {
  std::string b;
  explicit MapFile(const std::string& path) : b(readFile(path)) {}
  int code(int i) const { return (b[2 * i] & 0xFF) << 8 | (b[2 * i + 1] & 0xFF); }
  std::string name(int i) const { return b.substr(2 * i, 2); }
  int start(int i) const { return static_cast<short>((b[240 + 2 * i] & 0xFF) << 8 | (b[241 + 2 * i] & 0xFF)); }
  int count(int i) const { return b[480 + i] & 0xFF; }
  int cx(int i) const { return static_cast<signed char>(b[600 + 2 * i]); }
  int cy(int i) const { return static_cast<signed char>(b[601 + 2 * i]); }
  int ax(int i) const { return static_cast<signed char>(b[2600 + 2 * i]); }
  int ay(int i) const { return static_cast<signed char>(b[2601 + 2 * i]); }
};

struct Box {
  int x0 = 999, y0 = 999, x1 = -999, y1 = -999;
  void add(int x, int y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
  bool holds(int x, int y, int slack = 0) const {
    return x >= x0 - slack && x <= x1 + slack && y >= y0 - slack && y <= y1 + slack;
  }
};

// Coastline strokes: runs of points between pen-up markers (x of 120 or more).
std::vector<std::vector<std::pair<int, int>>> strokes(const MapFile& m) {
  std::vector<std::vector<std::pair<int, int>>> out(1);
  for (int i = 0; i < 1000; ++i) {
    if (m.cx(i) >= 120) {
      if (!out.back().empty()) out.emplace_back();
    } else {
      out.back().push_back({m.cx(i), m.cy(i)});
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

int areaOf(const MapFile& m, const std::string& code) {
  for (int i = 0; i < 120; ++i)
    if (m.name(i) == code) return i;
  return -1;
}

Box outlineBox(const MapFile& m, int a) {
  Box b;
  for (int j = 0; j < m.count(a); ++j) b.add(m.ax(m.start(a) + j), m.ay(m.start(a) + j));
  return b;
}
}  // namespace

TEST(ShippedMap, LayoutAndBudgets) {
  MapFile m(kData + "/uk.map");
  ASSERT_EQ(m.b.size(), 7352u);
  std::set<int> codes;
  int next = 0;
  for (int i = 0; i < 120; ++i) {
    SCOPED_TRACE(m.name(i));
    std::string n = m.name(i);
    EXPECT_TRUE(n[0] >= 'A' && n[0] <= 'Z');
    EXPECT_TRUE((n[1] >= 'A' && n[1] <= 'Z') || n[1] == '1');  // one-letter areas by district 1
    EXPECT_TRUE(codes.insert(m.code(i)).second) << "code twice";
    EXPECT_EQ(m.start(i), next) << "areas follow each other in PA";
    EXPECT_EQ(m.count(i) % 2, 0);
    EXPECT_GE(m.count(i), 2);
    next = m.start(i) + m.count(i);
  }
  EXPECT_LE(next, 2376);
  for (int p = 0; p < next; ++p) {
    EXPECT_LE(m.ax(p), 27) << "point " << p << " would be left out by the display";
    EXPECT_GE(m.ax(p), -113);
    EXPECT_GE(m.ay(p), -85);
    EXPECT_LE(m.ay(p), 89);
  }
  std::set<std::string> oneLetter;
  for (int i = 0; i < 120; ++i)
    if (m.name(i)[1] == '1') oneLetter.insert(m.name(i));
  EXPECT_EQ(oneLetter, (std::set<std::string>{"B1", "E1", "G1", "L1", "M1", "N1", "S1", "W1"}));
}

// Every area is outlined by closed rings: each end point is shared by an even number
// of its segments, and at least one segment has length.
TEST(ShippedMap, EveryAreaHasAClosedOutline) {
  MapFile m(kData + "/uk.map");
  ASSERT_EQ(m.b.size(), 7352u);
  for (int a = 0; a < 120; ++a) {
    SCOPED_TRACE(m.name(a));
    std::map<std::pair<int, int>, int> ends;
    bool length = false;
    for (int j = 0; j + 1 < m.count(a); j += 2) {
      int p = m.start(a) + j;
      ++ends[{m.ax(p), m.ay(p)}];
      ++ends[{m.ax(p + 1), m.ay(p + 1)}];
      length = length || m.ax(p) != m.ax(p + 1) || m.ay(p) != m.ay(p + 1);
    }
    EXPECT_TRUE(length);
    for (auto& [pt, n] : ends) EXPECT_EQ(n % 2, 0) << "open end at " << pt.first << "," << pt.second;
  }
}

TEST(ShippedMap, CoastlineFitsTheMapAndTheInsetHoldsOnlyTheIsles) {
  MapFile m(kData + "/uk.map");
  ASSERT_EQ(m.b.size(), 7352u);
  EXPECT_LT(m.cx(0), 120) << "the coastline starts with a point";
  auto ss = strokes(m);
  ASSERT_GE(ss.size(), 3u);
  // The inset frame (435, 67)-(470, 114) in window coordinates.
  auto inInset = [](int x, int y) { return x > -5 && x < 30 && y > -73 && y < -26; };
  int insetStrokes = 0;
  size_t longest = 0;
  for (auto& s : ss) {
    EXPECT_GE(s.size(), 2u);
    longest = std::max(longest, s.size());
    int in = 0;
    for (auto [x, y] : s) {
      EXPECT_TRUE(x >= -113 && x <= 35 && y >= -85 && y <= 89) << x << "," << y;
      in += inInset(x, y);
    }
    EXPECT_TRUE(in == 0 || in == static_cast<int>(s.size())) << "a stroke crosses the inset frame";
    insetStrokes += in > 0;
  }
  EXPECT_GE(insetStrokes, 2) << "Orkney and Shetland";
  EXPECT_GE(longest, 300u) << "Great Britain's coast in one stroke";
}

// The outlines of the areas of five cities lie where the cities are: each holds the
// city's point (where the builder put the town) and no other of the five does.
TEST(ShippedMap, CityAreasAreOutlinedInTheRightPlace) {
  MapFile m(kData + "/uk.map");
  ASSERT_EQ(m.b.size(), 7352u);
  struct City {
    const char* code;
    int x, y;
  };
  const City cities[] = {{"SW", 3, 60}, {"G1", -45, -28}, {"BT", -65, -4}, {"CF", -34, 60}, {"AB", -21, -54}};
  for (const City& c : cities) {
    SCOPED_TRACE(c.code);
    int a = areaOf(m, c.code);
    ASSERT_GE(a, 0);
    Box b = outlineBox(m, a);
    EXPECT_TRUE(b.holds(c.x, c.y, 1));
    for (const City& o : cities) {
      if (&o == &c) continue;
      EXPECT_FALSE(b.holds(o.x, o.y)) << o.code;
    }
  }
  // And the five in their places relative to each other.
  Box ab = outlineBox(m, areaOf(m, "AB")), g = outlineBox(m, areaOf(m, "G1")), bt = outlineBox(m, areaOf(m, "BT"));
  Box cf = outlineBox(m, areaOf(m, "CF")), sw = outlineBox(m, areaOf(m, "SW"));
  EXPECT_LT(ab.y1, g.y0);   // Aberdeen north of Glasgow
  EXPECT_GT(ab.x0, g.x1);   // and east of it
  EXPECT_LT(bt.x1, g.x0);   // Belfast west of Glasgow
  EXPECT_GT(cf.y0, bt.y1);  // Cardiff south of Belfast
  EXPECT_GT(sw.x0, cf.x1);  // London east of Cardiff
}

// Every map area in exactly one region, and a one-letter area (on the map as its district
// 1) by all nine districts, so that the first two characters of every postal code name
// exactly one region.
TEST(ShippedRegions, EighteenRegionsHoldEveryPostAreaExactlyOnce) {
  std::string text = readFile(kData + "/regions.txt");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "a last line without a line feed would be ignored";
  auto regions = regionLines(text);
  ASSERT_EQ(regions.size(), 18u);
  MapFile m(kData + "/uk.map");
  ASSERT_EQ(m.b.size(), 7352u);
  std::map<std::string, int> seen;
  for (size_t r = 0; r < regions.size(); ++r) {
    auto& [name, codes] = regions[r];
    SCOPED_TRACE(name);
    EXPECT_NE(name[0], ' ');
    EXPECT_EQ(name.substr(14), "  ") << "two blanks between the name and the first code";
    EXPECT_FALSE(codes.empty());
    for (const std::string& c : codes) ++seen[c];
    // Rows 0 to 10 share their height with the map (x 327 on): lines stop before it;
    // rows 14 to 16 stop two blank columns before the captions at x 340, which are
    // drawn in the same colour; the rest stop inside the page that a tab switch
    // clears (up to x 476), or a piece of them would stay on the next tab.
    size_t len = 16 + 3 * codes.size() - 1;
    size_t room = r <= 10 ? (327 - 44) / 6 : (r >= 14 && r <= 16) ? (340 - 44) / 6 - 2 : (24 + 453 - 44) / 6;
    EXPECT_LE(len, room);
  }
  for (int a = 0; a < 120; ++a) EXPECT_EQ(seen[m.name(a)], 1) << m.name(a);
  std::set<std::string> offMap;
  for (auto& [c, n] : seen) {
    EXPECT_EQ(n, 1) << c;
    if (areaOf(m, c) < 0) offMap.insert(c);
  }
  // Off the map: West Central London, the Crown dependencies, and districts 2 to 9 of
  // the one-letter areas.
  std::set<std::string> want = {"WC", "GY", "IM", "JE"};
  for (char letter : std::string("BEGLMNSW")) {
    EXPECT_GE(areaOf(m, std::string(1, letter) + "1"), 0) << letter;
    for (char d = '2'; d <= '9'; ++d) want.insert(std::string{letter, d});
  }
  EXPECT_EQ(offMap, want);
  EXPECT_EQ(seen.size(), 124u + 8 * 8);
}

// Each letter fits one page once merged: the merge adds 25 lines around a text of n
// lines and (38 - n) / 2 more above a short one; a page holds 66 lines of 72 columns.
TEST(ShippedLetters, FiveLettersEachFitOnePage) {
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    std::string t = readFile(kData + "/letters/Letter" + std::to_string(n) + ".txt");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '\n');
    int lines = static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    int page = 25 + lines + (lines <= 37 ? (38 - lines) / 2 : 0);
    EXPECT_LE(page, 66);
    std::istringstream in(t);
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_LE(line.size(), 72u) << line;
      for (char ch : line) EXPECT_TRUE(ch >= ' ' && ch <= '~') << "plain printable ASCII only: " << line;
    }
  }
}

// The help page: one anchor per tab (the HELP buttons open them), every picture it shows
// shipped beside it, and nothing fetched from elsewhere, so that it works from file://.
TEST(ShippedHelp, AnchorsPicturesAndNothingFromOutside) {
  std::string page = readFile(kData + "/help/qrbn.html");
  ASSERT_FALSE(page.empty());
  for (const char* a : {"nad", "profile", "diary", "data", "regions", "targets", "letters", "maint", "companions"}) {
    EXPECT_NE(page.find(std::string("id=\"") + a + "\""), std::string::npos) << a;
    EXPECT_NE(page.find(std::string("href=\"#") + a + "\""), std::string::npos) << a;
  }
  // A term ends where its description or the next term begins: text between them (a
  // comma joining two terms) would stand on a line of its own.
  for (size_t at = page.find("</dt>"); at != std::string::npos; at = page.find("</dt>", at + 1)) {
    std::string between = page.substr(at + 5, page.find('<', at + 5) - at - 5);
    EXPECT_EQ(between.find_first_not_of(" \n"), std::string::npos)
        << "after the term ending at " << at << ": " << between;
  }
  int pictures = 0;
  for (size_t at = page.find("src=\""); at != std::string::npos; at = page.find("src=\"", at + 1)) {
    std::string src = page.substr(at + 5, page.find('"', at + 5) - at - 5);
    EXPECT_EQ(src.find('/'), std::string::npos) << src << ": pictures lie beside the page";
    std::string png = readFile(kData + "/help/" + src);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << src;
    ++pictures;
  }
  EXPECT_EQ(pictures, 9);
  // The pictures for screens of twice the density lie beside the page too.
  int dense = 0;
  for (size_t at = page.find("srcset=\""); at != std::string::npos; at = page.find("srcset=\"", at + 1), ++dense) {
    std::string src = page.substr(at + 8, page.find(' ', at + 8) - at - 8);
    EXPECT_EQ(readFile(kData + "/help/" + src).substr(0, 8), "\x89PNG\r\n\x1a\n") << src;
  }
  EXPECT_EQ(dense, 2);
  for (const char* outside : {"http:", "https:", "//", "@import"}) {
    size_t at = page.find(outside);
    // "//" may only appear inside the text, never in an address.
    if (std::string(outside) == "//") at = page.find("=\"//");
    EXPECT_EQ(at, std::string::npos) << outside;
  }
}
