// Fuzz targets over the small files read whole: the map, the regions file, the target
// selections, the statistics, the keys file and a target profile.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzing/fuzz.h"
#include "fuzzing/sandbox.h"
#include "shell/mapdraw.h"
#include "shell/shell.h"
#include "store/map.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/workdir.h"

namespace {
std::string bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

constexpr int kTabY = 25;
void tab(int t) { click(30 + 57 * t, kTabY); }

void regionsButton(int b) { click(30 + 57 * b, 370); }
}  // namespace

int fuzzMap(const uint8_t* data, size_t size) {
  freshStore();
  writeFile("maps/uk.map", bytes(data, size));
  std::string file = readFile("maps/uk.map");
  UkMap map;
  bool whole = readMap(reinterpret_cast<const unsigned char*>(file.data()), file.size(), map);
  fuzzCheck(whole == (size >= static_cast<size_t>(kMapBytes)), "a map is whole exactly when it has 7352 bytes");
  if (!whole) return 0;
  drawCoastline(map);
  for (int a = 0; a < kAreas; ++a) drawPostArea(map, map.areaCodes[a]);
  drawPostArea(map, 0x4142);
  return 0;
}

int fuzzRegions(const uint8_t* data, size_t size) {
  openWith(data, size, {"geo/regions.txt"});
  const RegionsPage& regions = shellPages().regions;
  for (int i = 0; i < kRegions; ++i) {
    int length = regions.lineLength[i];
    fuzzCheck(length >= 0 && length <= kLineMax && regions.lines[i][length] == 0, "a region line fits its row");
    fuzzCheck(std::memchr(regions.lines[i], '#', static_cast<size_t>(length)) == nullptr,
              "a comment is never a region");
    fuzzCheck(std::memchr(regions.lines[i], '\n', static_cast<size_t>(length)) == nullptr,
              "a region line holds no line end");
    int codes[kCodesMax];
    int n = regionCodes(regions, i, codes);
    fuzzCheck(n >= 0 && n <= kCodesMax, "codes fit the code table");
  }
  // The page, SHOW ALL (every region's codes drawn), LIST and STATIS over every region.
  tab(4);
  for (int b : {1, 0, 6}) regionsButton(b);
  return 0;
}

int fuzzSelections(const uint8_t* data, size_t size) {
  openWith(data, size, {"geo/geotargs.dat"});
  int target = shellPages().regions.target;
  fuzzCheck(target >= 0 && target <= 4, "the current target is 0..4");
  // The REGIONS page, then every button but HELP: LIST, SHOW ALL, the targets and
  // STATIS, and a row of the last target toggled.
  tab(4);
  for (int b = 0; b < 7; ++b) regionsButton(b);
  click(60, 70);
  return 0;
}

int fuzzStats(const uint8_t* data, size_t size) {
  openWith(data, size, {"geo/stats.dat"});
  readRegionStats(*shellApp().store, shellPages().regions);
  tab(4);
  return 0;
}

// The keys file on the PROFILE tab (names, the values of the keys clicked, the
// summary), the DATA tab's labels and the TARGETS tab's key columns, over two records
// with every value set. The input is the keys file, then after the marker the clicks:
// each byte opens a key (low four bits) on both tabs and toggles one of its values
// (high four bits), at most four of them; the summary and the key statistics read the
// slots of every key. The program refuses a keys file shorter than 9216 bytes at
// start-up, so a shorter one is padded to that length. The records are written first:
// writing a store writes an empty keys file too.
int fuzzKeys(const uint8_t* data, size_t size) {
  freshStoreWith([] {
    writeStoreWithRecords(2);
    for (int k = 0; k < 16; ++k) writeRecordBytes(1, 456 + 2 * k, be16(0xFFFF));
  });
  std::vector<std::string> p = parts(data, size, 2);
  std::string& keys = p[0];
  if (keys.size() < 9216) keys.resize(9216, '\0');
  writeFile("db/contacts.keys", keys);
  std::string clicks = p[1].substr(0, 4);
  openFuzzStore();
  tab(1);
  for (unsigned char c : clicks) {
    click(40, 85 + 17 * (c & 15));
    click(150, 85 + 17 * (c >> 4));
  }
  click(40, 85);  // back to the summary
  tab(3);
  tab(5);
  for (unsigned char c : clicks) click(60, 85 + 17 * (c & 15));
  writeKeyStats(*shellApp().store, shellPages().targets);
  return 0;
}

// A target profile (profile 0) over a record file: the TARGETS page, LIST and the key
// statistics.
int fuzzProfile(const uint8_t* data, size_t size) {
  openWith(data, size, {"key/keytarg0.dat", "db/contacts.nad"});
  TargetsPage& targets = shellPages().targets;
  targets.profileNumber = 0;
  tab(5);
  writeProfileList(*shellApp().store, targets);
  writeKeyStats(*shellApp().store, targets);
  return 0;
}
