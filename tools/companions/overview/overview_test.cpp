// quorbanel-overview on small hand-written stores: what the page holds of each record and
// of all of them, the lists, the refusals, and the browser. The page in a real browser is
// tests/browser/overview_browser_test.py.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/filebytes.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"
#include "tools/companions/overview/overview.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace fs = std::filesystem;

namespace {
// A record: its company, postal code, phone, mobile, e-mail and contact lines, and its
// profile bytes.
struct Rec {
  std::string company, post, phone, mobile, email, contact;
  std::vector<std::pair<int, uint16_t>> words;
  uint32_t sic = 0, first = 0;
  bool deleted = false;
};

Rec lines(const std::string& company, const std::string& post, const std::string& email = "",
          const std::string& contact = "") {
  Rec r;
  r.company = company, r.post = post, r.email = email, r.contact = contact;
  return r;
}

uint32_t day(int y, int m, int d) { return static_cast<uint32_t>(y << 16 | m << 8 | d); }

// The store of these records (numbered from 1), their profile bytes written into the slots.
void writeRecs(const std::vector<Rec>& recs) {
  std::vector<FixtureRecord> fs;
  for (const Rec& r : recs) {
    std::vector<std::string> l(14);
    l[0] = r.company, l[6] = r.post, l[7] = r.phone, l[8] = r.mobile, l[9] = r.email, l[11] = r.contact;
    fs.push_back({l, r.deleted});
  }
  writeStore(fs);
  for (size_t i = 0; i < recs.size(); ++i) {
    long at = 2048L * static_cast<long>(i + 1);
    writeAt(kRecordPath, at + 448, be32(recs[i].first));
    for (auto [k, w] : recs[i].words) writeAt(kRecordPath, at + 456 + 2 * k, be16(w));
    writeAt(kRecordPath, at + 488, be32(recs[i].sic));
  }
}

// A keys file with these key names and value names.
void writeKeys(const std::vector<std::pair<std::string, std::vector<std::string>>>& keys) {
  std::string b(9216, '\0');
  for (size_t k = 0; k < keys.size(); ++k) {
    b.replace(32 * k, keys[k].first.size() + 1, lenText(keys[k].first));
    for (size_t v = 0; v < keys[k].second.size(); ++v)
      b.replace(512 * (k + 1) + 32 * v, keys[k].second[v].size() + 1, lenText(keys[k].second[v]));
  }
  writeFile("db/contacts.keys", b);
}

// The store read as the page reads it, and the page's counts.
OverviewCounts countsOf(const std::vector<Listed>& lists = {}) {
  OverviewSource source;
  EXPECT_EQ(openOverviewStore(testFs(), ".", source), "");
  OverviewStore s = readOverviewStore(source);
  std::string html;
  OverviewPage page(s, {"store", "now", {}, "n"}, html);
  readOverviewRecords(source, lists, [&](const OverviewRecord& r) { page.add(r); });
  source.store.reset();
  page.finish();
  return page.counts();
}

// The record numbers of the page's rows, in their order: each row opens its block or
// follows the row before, and begins with the number (the fixtures' texts hold no "[").
std::vector<int> rowNumbers(const std::string& html) {
  std::vector<int> numbers;
  size_t from = html.find("class=\"qb-rows\">"), to = html.find("id=\"qb-summary\"");
  for (size_t at = html.find('[', from); at < to; at = html.find('[', at + 1)) {
    bool starts = html[at - 1] == '[' || (html[at - 1] == ',' && html[at - 2] == ']');
    if (starts && std::isdigit(static_cast<unsigned char>(html[at + 1]))) numbers.push_back(std::atoi(&html[at + 1]));
  }
  return numbers;
}

ToolRun overview(std::vector<std::string> args) { return runTool(overviewMain, std::move(args)); }
}  // namespace

// Every text of the store reaches the page as escaped JSON or escaped HTML: nothing of it
// can end an element, begin one or run.
TEST(Overview, TheStoresTextStaysText) {
  Workdir w;
  fs::create_directories("odd<b>&\"dir\"");
  for (const char* d : {"db", "geo", "maps", "reports"}) fs::create_directories(std::string("odd<b>&\"dir\"/") + d);
  ASSERT_EQ(chdir("odd<b>&\"dir\""), 0);
  writeRecs({lines("</script><script>x=1</script>", "LS1 1AA", "a\"b\\c@d", "<img src=x onerror=qbX=2>"),
             lines(std::string("Caf\xe9 \x01\x7f", 7), "")});
  writeKeys({{"<b>Key</b>", {"</script>", "&amp;"}}});
  writeFile("geo/regions.txt", "</script><i>R1  LS\n");
  ASSERT_EQ(chdir(".."), 0);
  ToolRun r = overview({"odd<b>&\"dir\"", "page.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(chdir(w.root.c_str()), 0);  // the tool entered the store's directory
  std::string html = readFile("page.html");
  for (const char* planted : {"<script>x", "<img", "<b>Key", "<i>R1", "</script><i>", "&amp;\""})
    EXPECT_EQ(html.find(planted), std::string::npos) << planted;
  for (const std::string& escaped : std::vector<std::string>{
           R"("\u003c/script\u003e\u003cscript\u003ex=1\u003c/script\u003e")",
           R"("\u003cimg src=x onerror=qbX=2\u003e")", R"("a\"b\\c@d")", "\"Caf\xc3\xa9 \\u0001\x7f\"",
           R"("\u003cb\u003eKey\u003c/b\u003e")", R"("\u0026amp;")", R"("\u003c/script\u003e\u003ci\u003eR1")",
           "<title>" + w.root + "/odd&lt;b&gt;&amp;&quot;dir&quot;: overview"})
    EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
  size_t scripts = 0;
  for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) ++scripts;
  EXPECT_EQ(scripts, 3u);  // the rows, the summary, the code
}

// Regions by the postal code's first two characters (a code in two regions counts in
// both), map areas as the display draws them (B5 is Birmingham's B1), key values, SIC
// divisions, years, and what records lack.
TEST(Overview, CountsFollowTheRegionsTheMapTheKeysAndTheDates) {
  Workdir w;
  writeRecs({
      {"A", "LS1 1AA", "0113 496 0000", "", "a@x.example", "", {{0, 1}, {2, 2}}, 47110, day(2021, 3, 1)},
      {"B", "LS2 2BB", "000", "", "none", "", {{0, 3}}, 100000, day(2021, 5, 9)},
      {"C", "B5 1XY", "", "07700 900000", "", "", {}, 0, day(1999, 13, 40)},
      {"D", "X", "", "", "@", "", {{1, 1}}, 1234, 0},
      {"E", "BD1 1AA", "1", "", "e@x", "", {{0, 1}}, 47190, day(2022, 1, 1), true},
      {"F", "ZZ9 9ZZ", "", "", "", "", {{2, 1}}, 0, day(0, 0, 1)},
  });
  fs::copy_file(QB_DATA_DIR "/uk.map", "maps/uk.map", fs::copy_options::overwrite_existing);
  writeFile("geo/regions.txt", "# comment\nNORTH           LS BD\nBIRMINGHAM      B1 B5\nBOTH            LS\n");
  writeKeys({{"Sector", {"Retail", "Trade"}}, {"", {}}, {" OPT-OUTS ", {"No post", "No calls"}}});
  OverviewCounts c = countsOf();
  EXPECT_EQ(c.records, 5);
  EXPECT_EQ(c.regions, (std::vector<long>{2, 1, 2}));
  EXPECT_EQ(c.noRegion, 2);  // "X" is too short for a code, ZZ is in no region
  struct AreaCount {
    const char* code;
    long n;
  };
  OverviewSource source;
  ASSERT_EQ(openOverviewStore(testFs(), ".", source), "");
  OverviewStore s = readOverviewStore(source);
  source.store.reset();
  for (AreaCount a : {AreaCount{"LS", 2}, {"B1", 1}, {"BD", 0}}) {
    int area = -1;
    for (int i = 0; i < kAreas; ++i)
      if (s.areas[i].code == (a.code[0] << 8 | a.code[1])) area = i;
    ASSERT_GE(area, 0) << a.code;
    EXPECT_EQ(c.areas[area], a.n) << a.code;
  }
  long onMap = 0;
  for (long n : c.areas) onMap += n;
  EXPECT_EQ(onMap, 3);
  EXPECT_EQ(c.values[0][0], 2);
  EXPECT_EQ(c.values[0][1], 1);
  EXPECT_EQ(c.noValue[0], 3);
  EXPECT_EQ(c.values[1][0], 1);  // an unnamed key still counts
  EXPECT_EQ(c.values[2][1], 1);
  EXPECT_EQ(c.divisions[47], 1);
  EXPECT_EQ(c.divisions[0], 1);  // 100000 shows as 00000
  EXPECT_EQ(c.divisions[1], 1);  // 01234
  EXPECT_EQ(c.noSic, 2);
  EXPECT_EQ(c.years, (std::map<int, long>{{0, 1}, {1999, 1}, {2021, 2}}));
  EXPECT_EQ(c.noFirstDate, 1);
  EXPECT_EQ(c.noPhone, 3);  // "000" and nothing; a mobile is a phone
  EXPECT_EQ(c.noEmail, 3);  // no "@" in "none", "" twice
  EXPECT_EQ(c.optOut, 2);
  EXPECT_EQ(dayNumber(day(1999, 13, 40)), 19990000);
}

// --list takes the records of a target list in its order, as often as it names them;
// two lists their common records; numbers of no record and deleted records are left out.
TEST(Overview, ListsChooseTheRecordsAndTheirOrder) {
  Workdir w;
  std::vector<Rec> recs;
  for (int r = 1; r <= 6; ++r) recs.push_back(lines("R" + std::to_string(r), "LS1 1AA"));
  recs[4].deleted = true;
  writeRecs(recs);
  writeList("one.dat", {3, 1, 3, 99, 5, 6});
  writeList("two.dat", {6, 3, 2});
  struct Case {
    std::vector<std::string> lists;
    std::vector<int> rows;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {{}, {1, 2, 3, 4, 6}, {}},
      {{"one.dat"},
       {3, 1, 3, 6},
       {"quorbanel-overview: one.dat: 1 number names no record of the store (1..6), skipped (the first: 99)",
        "quorbanel-overview: 1 listed record is deleted, skipped (the first: record 5)"}},
      {{"one.dat", "two.dat"}, {3, 3, 6}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& l : c.lists) args.insert(args.end(), {"--list", l});
    args.insert(args.end(), {".", "page.html"});
    ToolRun r = overview(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rowNumbers(readFile("page.html")), c.rows);
    EXPECT_EQ(r.out, "page.html: " + std::to_string(c.rows.size()) + " records\n");
    for (const std::string& note : c.notes) EXPECT_NE(r.err.find(note + "\n"), std::string::npos) << r.err;
  }
  EXPECT_NE(readFile("page.html").find("in <b>one.dat</b> that <b>two.dat</b> holds too"), std::string::npos);
}

// What cannot be read or must not be written ends with status 2 and leaves the page that
// was there; a link at OUT is replaced, never followed; no temporary is left behind.
TEST(Overview, RefusalsLeaveThePageThatWasThere) {
  Workdir w;
  writeRecs({lines("A", "LS1 1AA")});
  writeFile("old.html", "old page");
  fs::create_directories("folder.html");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{".", "db/page.html"}, "refusing to write db/page.html: it lies in the store's folder db/"},
      {{".", "db/contacts.nad"}, "refusing to write db/contacts.nad: it is the store's own file"},
      {{".", "folder.html"}, "cannot write folder.html: it is a directory"},
      {{"nowhere", "old.html"}, "cannot enter nowhere"},
      {{"--list", "missing.dat", ".", "old.html"}, "cannot read the list missing.dat"},
      {{".", "no/such/dir/page.html"}, "cannot write no/such/dir/page.html: No such file or directory"},
      {{"--bogus", "."}, "unknown option --bogus"},
      {{}, "usage: quorbanel-overview"},
  };
  std::string nad = readFile(kRecordPath);
  for (const Case& c : cases) {
    ToolRun r = overview(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(readFile("old.html"), "old page");
  }
  EXPECT_EQ(readFile(kRecordPath), nad);
  writeFile("victim", "someone's own file");
  ASSERT_EQ(symlink(w.path("victim").c_str(), "linked.html"), 0);
  ToolRun r = overview({".", "linked.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("victim"), "someone's own file");
  EXPECT_EQ(readFile("linked.html").rfind("<!DOCTYPE html>", 0), 0u);
  // Without OUT the page is the working directory's reports/overview.html.
  r = overview({"."});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "./reports/overview.html: 1 record\n");
  EXPECT_GT(fileSize("reports/overview.html"), 0);
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary left: " << e.path();
}

TEST(Overview, OpenGivesTheBrowserTheFilesAddress) {
  Workdir w;
  writeRecs({lines("A", "LS1 1AA")});
  recordLaunches();
  setenv("QUORBANEL_BROWSER", w.path("browser.sh").c_str(), 1);
  ToolRun r = overview({"--open", ".", "my page#1.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(launches(1), std::vector<std::string>{"browser file://" + w.root + "/my%20page%231.html"});
  setenv("QUORBANEL_BROWSER", w.path("no-such-opener").c_str(), 1);
  r = overview({".", "page.html", "--open"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot start " + w.path("no-such-opener")), std::string::npos) << r.err;
  EXPECT_GT(fileSize("page.html"), 0);
  unsetenv("QUORBANEL_BROWSER");
  ToolRun help = overview({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Opt-outs"), std::string::npos);
}

// An area's segments become one closed path where each begins where the last ended.
TEST(Overview, AreaOutlinesBecomeClosedPaths) {
  struct Case {
    std::vector<std::pair<int, int>> points;
    const char* path;
  };
  const Case cases[] = {
      {{{0, 0}, {4, 0}, {4, 0}, {4, 3}, {4, 3}, {0, 0}}, "M0 0L4 0L4 3L0 0Z"},
      {{{0, 0}, {1, 0}, {1, 0}, {0, 0}, {-5, -5}, {-6, -5}, {-6, -5}, {-5, -5}}, "M0 0L1 0L0 0ZM-5 -5L-6 -5L-5 -5Z"},
      {{{0, 0}, {1, 0}, {5, 5}, {6, 6}}, "M0 0L1 0M5 5L6 6"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(areaPath({1, c.points}), c.path);
}
