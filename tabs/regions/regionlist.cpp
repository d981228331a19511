// LIST and STATIS of the REGIONS tab: the regional target list of the current target,
// found through the post index, and the share of live records in each region.
#include <cstring>
#include <string_view>
#include <vector>

#include "shell/message.h"
#include "shell/shell.h"
#include "store/index.h"
#include "store/record.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tabs/regions/regions.h"

namespace {
constexpr int kRunEntries = 1024;  // post-index entries read at a time along a run

// Lists the records of one post area: a bisection of the post index for the code's two
// characters, then the run of entries that begin with them, read in blocks. Returns the
// entry after the run, where the list leaves the post index.
int listPostArea(const Store& store, TargetList& l, int code) {
  char cc[3] = {static_cast<char>(code >> 8), static_cast<char>(code), 0};
  SearchHit hit = indexSearch(store, kPostIndex, std::string_view(cc, 2));
  int pos = hit.position;
  if (hit.outcome != SearchOutcome::kExact) return pos;
  std::vector<unsigned char> run(static_cast<size_t>(kRunEntries) * kEntry);
  bool first = true;
  while (pos >= 1 && pos <= store.indexCount) {
    int n = store.indexCount - pos + 1 < kRunEntries ? store.indexCount - pos + 1 : kRunEntries;
    long got = storeRead(store, StoreFile::kPostIndex, run.data(), static_cast<long>(n) * kEntry,
                         static_cast<long>(pos) * kEntry);
    if (got < kEntry) return pos;  // the index ends before its count says
    n = static_cast<int>(got / kEntry);
    for (int k = 0; k < n; ++k, ++pos) {
      const unsigned char* e = run.data() + static_cast<long>(k) * kEntry;
      if (e[0] != static_cast<unsigned char>(cc[0]) || e[1] != static_cast<unsigned char>(cc[1])) return pos;
      int r = static_cast<int>(getBE32(e + kEntryRec));
      if (!isRecord(store, r)) continue;        // not a record: never listed
      char prefix[4] = {cc[0], cc[1], ' ', 0};  // "%s " of the code: a second byte of 0 ends it
      if (!cc[1]) prefix[1] = ' ', prefix[2] = 0;
      listRecord(l, first ? prefix : "   ", r);
      first = false;
    }
  }
  return pos;
}
}  // namespace

void regionsList(AppState& app, RegionsPage& page) {
  Store& store = *app.store;
  int t = page.target < 0 || page.target > 4 ? 0 : page.target;
  char txtName[] = "geo/geolst0.txt", datName[] = "geo/geolst0.dat";
  txtName[10] = datName[10] = static_cast<char>('0' + t);
  if (page.litButtons & kRegionsListBit) {
    // Emptied: the text file alone; LIST stays lit while the list it shows is there.
    OutputFile empty = createFile(store.fs, store.path(txtName));
    if (!empty.f) {
      showNotWritten(empty.error);
      return;
    }
    std::fputs("# TARGET LIST EMPTY\n", empty.f);
    if (closeFile(empty)) page.litButtons &= ~kRegionsListBit;
    else showNotWritten(empty.error);
    return;
  }
  TargetList l;
  if (!openList(store.fs, l, store.path(txtName), store.path(datName))) {
    showNotWritten(l.txt.error);
    return;
  }
  std::fprintf(l.txt.f, "%s %i %s %s", "# TARGET LIST", t, "CREATED:", ctimeText().c_str());
  std::fputs(
      "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
      "# THAT APPEAR IN THE SELECTED REGIONS. POST AREAS\n"
      "# WITH NO ADDRESSES ON FILE ARE EXCLUDED.\n",
      l.txt.f);
  for (int i = 0; i < kRegions; ++i) {
    if (!(page.sets[t] >> i & 1)) continue;
    std::fprintf(l.txt.f, "\n# %s\n", page.lines[i]);
    int codes[kCodesMax];
    int n = regionCodes(page, i, codes);
    // PREV and NEXT on the ADDRESS form step through the post index from where the list left it.
    for (int j = 0; j < n; ++j) app.formPlace = {kPostIndex, listPostArea(store, l, codes[j])};
  }
  // LIST lights for a list that is there, and the selections are kept with it; a
  // selections file that failed is told too. A list that failed keeps the selections
  // file as it was.
  if (int failure = closeList(l)) {
    showNotWritten(failure);
    return;
  }
  page.litButtons |= kRegionsListBit;
  if (int selections = writeRegionTargets(store, page)) showNotWritten(selections);
}

int writeRegionTargets(Store& store, const RegionsPage& page) {
  OutputFile f = createFile(store.fs, store.path("geo/geotargs.dat"));
  if (!f.f) return f.error;
  putInt(page.target, f.f);
  for (int t = 0; t < 5; ++t) putInt(page.sets[t], f.f);
  return closeFile(f) ? 0 : f.error;
}

// Counts live records per post-area code in one pass over the record file, then adds
// the counts of each region's codes, each distinct code once, so a record counts at
// most once per region.
void writeRegionStats(AppState& app, RegionsPage& page) {
  Store& store = *app.store;
  if (page.litButtons & kRegionsStatisBit) return;
  page.litButtons |= kRegionsStatisBit;
  showRegionsButtons(page);
  // Records per two-character post area, and the areas the last count found: only
  // those are cleared, not all 65,536 of them each time.
  static int perCode[65536];
  static std::vector<unsigned short> counted;
  for (unsigned short c : counted) perCode[c] = 0;
  counted.clear();
  long live = 0;
  constexpr long kArea = nameLineAt(kPostCodeLine) + 1;  // the post area: the code's first two characters
  visitSlots(
      store, 1, lastRecord(store),
      [&](int, const unsigned char* s, long n) {
        if (!liveSlot(s, n)) return false;
        ++live;
        if (n >= kArea + 2) {
          unsigned short c = static_cast<unsigned short>(s[kArea] << 8 | s[kArea + 1]);
          if (perCode[c]++ == 0) counted.push_back(c);
        }
        return false;
      },
      SlotReading::kInPlace, slotParts(0, 1) | slotParts(kArea, kArea + 2));
  for (int i = 0; i < kRegions; ++i) {
    int codes[kCodesMax];
    int n = regionCodes(page, i, codes);
    long count = 0;
    for (int j = 0; j < n; ++j) {
      bool again = false;
      for (int k = 0; k < j; ++k) again = again || codes[k] == codes[j];
      if (!again) count += perCode[codes[j]];
    }
    page.shares[i] = live > 0 ? static_cast<int>(count * 100 / live) : 0;
    if (page.shares[i] > 99) page.shares[i] = 99;
  }
  OutputFile f = createFile(store.fs, store.path("geo/stats.dat"));
  if (f.f) {
    for (int i = 0; i < kRegions; ++i) putInt(page.shares[i], f.f);
    closeFile(f);
  }
  drawRegions(app.postAreaMap, page);
  page.litButtons &= ~kRegionsStatisBit;
  showRegionsButtons(page);
  // The page shows the new figures; the message says they were not kept.
  if (f.error) showNotWritten(f.error);
}
