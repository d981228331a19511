// The one place quorbanel-overview reads the store: the keys' names, the regions and the
// map of the working directory, then the records, each made an OverviewRecord.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "store/charset.h"
#include "store/map.h"
#include "store/record.h"
#include "store/store.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tools/companions/contactname.h"
#include "tools/companions/overview/overview.h"
#include "tools/companions/toolstore.h"

namespace {

std::string lineText(const unsigned char* slot, int line) {
  const unsigned char* p = slot + nameLineAt(line);
  int n = std::min<int>(p[0], kLineLimits[line]);
  return latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n)));
}

void readRecord(const UkMap& map, int number, const unsigned char* slot, OverviewRecord& r) {
  r.number = number;
  r.company = lineText(slot, kCompanyLine);
  r.contact = splitContactName(lineText(slot, kContactLine)).display;
  r.town = lineText(slot, kTownLine);
  r.postcode = lineText(slot, kPostCodeLine);
  r.phone = lineText(slot, kPhoneLine);
  r.mobile = lineText(slot, kMobileLine);
  r.email = lineText(slot, kEmailLine);
  r.web = lineText(slot, kWebLine);
  const unsigned char* post = slot + nameLineAt(kPostCodeLine);
  r.areaCode = post[0] >= 2 ? post[1] << 8 | post[2] : 0;
  r.area = r.areaCode ? mapAreaOf(map, r.areaCode) : -1;
  r.sic = static_cast<int>(getBE32(slot + kSicAt));
  r.firstDate = getBE32(slot + kProfileDateAt);
  r.secondDate = getBE32(slot + kProfileDateAt + kDateBytes);
  for (int k = 0; k < kKeyCount; ++k)
    r.words[k] = static_cast<uint16_t>(slot[kValueWords + 2 * k] << 8 | slot[kValueWords + 2 * k + 1]);
}

std::vector<OverviewRegion> readRegions(const Store& store) {
  char text[kRegions][kLineMax + 1];
  int length[kRegions];
  readRegionLines(store.fs, store.path(kRegionsFile), text, length);
  std::vector<OverviewRegion> regions;
  for (int i = 0; i < kRegions && length[i] > 0; ++i) {
    OverviewRegion g;
    g.name = latin1ToUtf8(std::string_view(text[i], static_cast<size_t>(std::min(length[i], kRegionNameWidth))));
    while (!g.name.empty() && g.name.back() == ' ') g.name.pop_back();
    int codes[kCodesMax];
    g.codes.assign(codes, codes + regionLineCodes(text[i], length[i], codes));
    regions.push_back(std::move(g));
  }
  return regions;
}

// The map's areas and coastline as the display reads them: an area's points from its
// first point on, each pair a segment, within the point table; a pen-up marker between
// the coastline's strokes.
void readMapFile(const Store& store, UkMap& map, OverviewStore& s) {
  unsigned char bytes[kMapBytes];
  s.mapRead = readMap(bytes, readWhole(store.fs, store.path(kMapFile), bytes, sizeof bytes), map);
  if (!s.mapRead) return;
  s.areas.resize(kAreas);
  for (int a = 0; a < kAreas; ++a) {
    s.areas[a].code = map.areaCodes[a] & 0xFFFF;
    for (int j = 0; j < map.areaPointCounts[a]; j += 2) {
      int p = map.areaFirstPoints[a] + j;
      if (p < 0) continue;
      if (p + 1 >= kAreaPoints) break;
      for (int q : {p, p + 1}) s.areas[a].points.push_back({map.areaPoints[q][0], map.areaPoints[q][1]});
    }
  }
  std::vector<std::pair<int, int>> stroke;
  for (int i = 0; i <= kCoast; ++i) {
    if (i == kCoast || map.coastPoints[i][0] >= kCoastPenUp) {
      if (stroke.size() > 1) s.coast.push_back(stroke);
      stroke.clear();
    } else {
      stroke.push_back({map.coastPoints[i][0], map.coastPoints[i][1]});
    }
  }
}
}  // namespace

OverviewSource::OverviewSource() : map(std::make_unique<UkMap>()) {}
OverviewSource::~OverviewSource() = default;

std::string openOverviewStore(StoreFs& fs, const char* dir, OverviewSource& source) {
  std::string problem;
  source.store = openTools(fs, dir, StoreAccess::kReadOnly, &problem);
  if (source.store) problem = recordFileProblem(*source.store);
  return problem;
}

OverviewStore readOverviewStore(OverviewSource& source) {
  OverviewStore s;
  s.names = readStoreNames(*source.store);
  s.regions = readRegions(*source.store);
  readMapFile(*source.store, *source.map, s);
  return s;
}

void readOverviewRecords(const OverviewSource& source, const std::vector<Listed>& lists,
                         const std::function<void(const OverviewRecord&)>& each) {
  const Store& store = *source.store;
  OverviewRecord r;
  if (lists.empty()) {
    std::vector<unsigned char> pad(kSlot);
    visitAllSlots(store, "reading records", [&](int number, const unsigned char* slot, long n) {
      if (liveSlot(slot, n)) {
        readRecord(*source.map, number, wholeSlot(slot, n, pad.data()), r);
        each(r);
      }
      return false;
    });
  } else {
    visitListed(store, "quorbanel-overview", "reading records", lists, [&](int number, const unsigned char* slot) {
      readRecord(*source.map, number, slot, r);
      each(r);
    });
  }
}
