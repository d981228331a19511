// quorbanel-overview: one self-contained HTML page of a store, or of its target lists:
// a sortable, filterable list of the records, a map of where they are and the counts
// that help plan a mailing. The store is read in store.cpp alone; the rest works on the
// plain values below.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/layout.h"
#include "store/map.h"
#include "store/regionsfile.h"
#include "store/store.h"
#include "tools/companions/json.h"
#include "tools/companions/listed.h"
#include "tools/companions/profilecolumns.h"

// What the page shows of one record. Texts are UTF-8.
struct OverviewRecord {
  int number = 0;
  std::string company, contact, town, postcode, phone, mobile, email, web;  // contact without its marks
  int areaCode = 0;  // the postal code's first two characters (first high), 0 for a shorter code
  int area = -1;     // the map area it is drawn as (mapAreaOf), -1 for none
  int sic = 0;
  unsigned firstDate = 0, secondDate = 0;  // packed
  uint16_t words[kKeyCount] = {};          // the value words: bit v for value v of key k
};

struct OverviewRegion {
  std::string name;        // the line's first sixteen columns, without the blanks after it
  std::vector<int> codes;  // its post-area codes, as regionLineCodes gives them
};

// One area of the map: its code and its outline as segments of map points.
struct OverviewArea {
  int code = 0;
  std::vector<std::pair<int, int>> points;  // pairs of points: each pair is one segment
};

// What the page takes from the working directory beside the records.
struct OverviewStore {
  StoreNames names;
  std::vector<OverviewRegion> regions;                  // the regions file's lines, in order
  bool mapRead = false;                                 // whether maps/uk.map was there whole
  std::vector<OverviewArea> areas;                      // kAreas of them, as numbered in the map file
  std::vector<std::vector<std::pair<int, int>>> coast;  // the coastline's strokes
};

// The store and the map of a working directory as the overview reads them; the store
// closes with it.
struct OverviewSource {
  OverviewSource();
  ~OverviewSource();
  std::unique_ptr<Store> store;
  std::unique_ptr<UkMap> map;  // all zeros until read, and when it cannot be
};
// Reading the store (store.cpp): opened through fs for reading without the lock, as every
// reading companion opens it, and checked; then what it holds, then its records.
std::string openOverviewStore(StoreFs& fs, const char* dir, OverviewSource& source);  // "" or what went wrong
OverviewStore readOverviewStore(OverviewSource& source);
void readOverviewRecords(const OverviewSource& source, const std::vector<Listed>& lists,
                         const std::function<void(const OverviewRecord&)>& each);

// What a record lacks for a mailing, as bits of its flags.
enum OverviewFlag : unsigned {
  kNoPhone = 1,  // neither the phone nor the mobile line holds a number (a digit other than 0)
  kNoEmail = 2,  // the e-mail line holds no "@"
  kOptOut = 4,   // a value of the key named "Opt-outs" is ticked
};
// The key named "Opt-outs" (in any case, without the blanks around it), or -1.
int optOutKey(const StoreNames& names);
unsigned recordFlags(const OverviewRecord& r, int optOut);

// The regions that hold each post-area code: bit i for region i.
struct RegionMasks {
  explicit RegionMasks(const std::vector<OverviewRegion>& regions);
  uint32_t of(int code) const { return code > 0 && code < 65536 ? masks[static_cast<size_t>(code)] : 0; }

 private:
  std::vector<uint32_t> masks;
};

// The counts of the page: per region, map area, key value, SIC division and year of
// the first date, and what records lack.
struct OverviewCounts {
  long records = 0;
  std::vector<long> regions;  // per region of the regions file
  long areas[kAreas] = {};
  long values[kKeyCount][kValuesPerKey] = {};
  long noValue[kKeyCount] = {};  // records with no value of the key ticked
  long divisions[100] = {};      // by the first two of the SIC code's five digits
  long noSic = 0;
  std::map<int, long> years;  // by the year of the first date
  long noFirstDate = 0;
  long noRegion = 0, noPhone = 0, noEmail = 0, optOut = 0;
};
void countRecord(OverviewCounts& c, const OverviewRecord& r, uint32_t regions, unsigned flags);

// Dates as the page holds them: year * 10000 + month * 100 + day, parts out of range
// (a month above 12, a day above 31) as 0; 0 for no date.
long dayNumber(unsigned packed);
// A SIC code's division, 0..99; -1 for a record without one (0 or less).
int sicDivision(int sic);

// Text for HTML and for JSON inside a script element (tools/companions/json.h): `<`,
// `>` and `&` are escaped in both, so that no text of the store can end an element or
// begin markup.
std::string htmlEscaped(std::string_view s);

// The SVG path of a map area's segments, chained where one ends where the next begins
// and closed where a chain comes back to its start; of the coastline's strokes.
std::string areaPath(const OverviewArea& a);
std::string coastPath(const std::vector<std::vector<std::pair<int, int>>>& strokes);

// The page: written through `out` as the records come, so that a store of any size
// takes no more memory than one record.
struct PageInfo {
  std::string store;               // the working directory, as shown
  std::string written;             // when, as shown
  std::vector<std::string> lists;  // the --list files, as given
  std::string nonce;               // the page's own scripts and styles carry it
};
constexpr long kSmoothRecords = 100000;  // more than this, and the page suggests --list

class OverviewPage {
 public:
  OverviewPage(const OverviewStore& store, const PageInfo& info, std::string& out);
  void add(const OverviewRecord& r);  // one row of the list
  void finish();                      // the counts, the map and the page's code
  const OverviewCounts& counts() const { return totals; }

 private:
  const OverviewStore& store;
  PageInfo info;
  std::string& out;
  RegionMasks masks;
  std::vector<int> shownKeys;  // the keys with a name or a named value: a column each
  int optOut;
  OverviewCounts totals;
  long inChunk = 0;
};
