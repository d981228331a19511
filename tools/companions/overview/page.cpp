// The page: its HTML skeleton, the records as JSON in blocks of rows, the counts and the
// map as JSON, then its own style and script (page.css, page.js, built in). Everything
// from the store reaches the page as JSON inside a data block, which the script shows
// as text, or HTML-escaped in the skeleton.
#include <cstdio>

#include "tools/companions/overview/assets.h"
#include "tools/companions/overview/names.h"
#include "tools/companions/overview/overview.h"

namespace {
constexpr long kChunkRows = 10000;  // rows per data block: no one string of the page grows past it
constexpr const char* kRowsOpen = "<script type=\"application/json\" class=\"qb-rows\">[";

void putNumber(std::string& o, long v) {
  char b[24];
  int n = std::snprintf(b, sizeof b, "%ld", v);
  o.append(b, static_cast<size_t>(n));
}

// A post-area code as people write it: "AB", and "B" for the map's "B1".
std::string codeText(int code) {
  char hi = static_cast<char>(code >> 8), lo = static_cast<char>(code & 0xFF);
  std::string s(1, hi);
  if (lo && !(hi >= 'A' && hi <= 'Z' && lo == '1')) s += lo;
  return s;
}

// A region's code as its line gives it: "M1" stays M1, a cut-off one keeps its letter.
std::string lineCode(int code) {
  std::string s(1, static_cast<char>(code >> 8));
  if (code & 0xFF) s += static_cast<char>(code & 0xFF);
  return s;
}

void putKeyJson(std::string& o, const std::string& key, long value) {
  putJsonString(o, key);
  o += ':';
  putNumber(o, value);
}

std::string keyName(const StoreNames& n, int k) {
  return n.key[k].empty() ? "Key " + std::to_string(k + 1) : n.key[k];
}

// The map's view: every point drawn and the inset frame, with a margin.
std::string viewBox(const OverviewStore& s) {
  int x0 = -5, y0 = -73, x1 = 30, y1 = -26;  // the inset frame
  auto take = [&](std::pair<int, int> p) {
    x0 = std::min(x0, p.first), x1 = std::max(x1, p.first), y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
  };
  for (const auto& st : s.coast)
    for (auto p : st) take(p);
  for (const OverviewArea& a : s.areas)
    if (a.code)
      for (auto p : a.points) take(p);
  char b[64];
  std::snprintf(b, sizeof b, "%d %d %d %d", x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4);
  return b;
}
}  // namespace

OverviewPage::OverviewPage(const OverviewStore& s, const PageInfo& i, std::string& o)
    : store(s), info(i), out(o), masks(s.regions), optOut(optOutKey(s.names)) {
  totals.regions.assign(store.regions.size(), 0);
  for (int k = 0; k < kKeys; ++k) {
    bool named = !store.names.key[k].empty();
    for (int v = 0; v < kKeyValues; ++v) named = named || !store.names.value[k][v].empty();
    if (named) shownKeys.push_back(k);
  }
  std::string store = htmlEscaped(info.store), nonce = htmlEscaped(info.nonce);
  out += "<!DOCTYPE html>\n<html lang=\"en-GB\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'nonce-" + nonce +
         "'; style-src 'nonce-" + nonce + "'; img-src data:\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + store + ": overview - KVT QUORBANEL II</title>\n<link rel=\"icon\" href=\"data:,\">\n";
  out += "<style nonce=\"" + nonce + "\">\n";
  out += kPageStyle;
  out += "</style>\n</head>\n<body>\n<header class=\"top\">\n<h1>KVT QUORBANEL II <span>overview</span></h1>\n";
  out += "<p id=\"about\">The <span id=\"record-count\">records</span> of <b>" + store + "</b>";
  for (size_t l = 0; l < info.lists.size(); ++l)
    out += (l ? " that <b>" : " in <b>") + htmlEscaped(info.lists[l]) + "</b>" + (l ? " holds too" : "");
  out += ", written " + htmlEscaped(info.written) + ".</p>\n";
  out += "<nav><a href=\"#list\">List</a><a href=\"#where\">Map</a><a href=\"#counts\">Counts</a></nav>\n</header>\n";
  out += "<main>\n<p id=\"big\" class=\"note\" hidden>This page holds more than ";
  putNumber(out, kSmoothRecords);
  out +=
      " records, and a browser sorts and filters so many slowly. For a mailing, write the page of its "
      "target list instead: <code>quorbanel-overview --list " +
      store + "/geo/geolst1.dat " + store + "</code> for regional list 1 of the REGIONS tab, <code>--list " + store +
      "/key/keylst1.dat</code> for profile list 1 of the TARGETS tab, or both for the records they share.</p>\n";
  out += "<section id=\"list\"><h2>Records</h2><div id=\"list-ui\"></div></section>\n";
  out += "<section id=\"where\"><h2>Where they are</h2><div id=\"map-ui\"></div></section>\n";
  out += "<section id=\"counts\"><h2>Counts for a mailing</h2><div id=\"counts-ui\"></div></section>\n";
  out +=
      "<noscript><p class=\"note\">This page shows its records with JavaScript, which is turned off.</p></noscript>\n";
  out += "</main>\n";
  out += kRowsOpen;
}

// A row: number, company, contact, town, postal code, phone, e-mail, web site, SIC (its
// five digits as a number, -1 for none), the two dates (dayNumber), the regions' bits,
// the map area, the flags, then the value word of each shown key.
void OverviewPage::add(const OverviewRecord& r) {
  uint32_t regions = masks.of(r.areaCode);
  unsigned flags = recordFlags(r, optOut);
  countRecord(totals, r, regions, flags);
  if (inChunk == kChunkRows) {
    out += "]</script>\n";
    out += kRowsOpen;
    inChunk = 0;
  }
  if (inChunk++) out += ',';
  out += '[';
  putNumber(out, r.number);
  for (const std::string* t : {&r.company, &r.contact, &r.town, &r.postcode, &r.phone, &r.email, &r.web}) {
    out += ',';
    putJsonString(out, *t);
  }
  for (long v : {r.sic > 0 ? static_cast<long>(r.sic % 100000) : -1L, dayNumber(r.firstDate), dayNumber(r.secondDate),
                 static_cast<long>(regions), static_cast<long>(r.area), static_cast<long>(flags)}) {
    out += ',';
    putNumber(out, v);
  }
  for (int k : shownKeys) {
    out += ',';
    putNumber(out, r.words[k]);
  }
  out += ']';
}

void OverviewPage::finish() {
  const OverviewCounts& c = totals;
  out += "]</script>\n<script type=\"application/json\" id=\"qb-summary\">{";
  putKeyJson(out, "records", c.records);
  out += ',';
  putKeyJson(out, "smooth", kSmoothRecords);
  out += ",\"store\":";
  putJsonString(out, info.store);
  out += ",\"lists\":[";
  for (size_t l = 0; l < info.lists.size(); ++l) {
    if (l) out += ',';
    putJsonString(out, info.lists[l]);
  }
  out += "],\"keys\":[";
  for (size_t i = 0; i < shownKeys.size(); ++i) {
    int k = shownKeys[i];
    out += i ? ",{" : "{";
    putKeyJson(out, "key", k);
    out += ",\"name\":";
    putJsonString(out, keyName(store.names, k));
    out += ",\"values\":[";
    for (int v = 0; v < kKeyValues; ++v) {
      if (v) out += ',';
      putJsonString(out, store.names.value[k][v]);
    }
    out += "],\"counts\":[";
    for (int v = 0; v < kKeyValues; ++v) {
      if (v) out += ',';
      putNumber(out, c.values[k][v]);
    }
    out += "],";
    putKeyJson(out, "none", c.noValue[k]);
    out += '}';
  }
  out += "],\"regions\":[";
  for (size_t i = 0; i < store.regions.size(); ++i) {
    out += i ? ",{\"name\":" : "{\"name\":";
    putJsonString(out, store.regions[i].name);
    out += ",\"codes\":[";
    for (size_t j = 0; j < store.regions[i].codes.size(); ++j) {
      if (j) out += ',';
      putJsonString(out, lineCode(store.regions[i].codes[j]));
    }
    out += "],";
    putKeyJson(out, "count", c.regions[i]);
    out += '}';
  }
  out += "],";
  putKeyJson(out, "noRegion", c.noRegion);
  out += ',';
  putKeyJson(out, "noPhone", c.noPhone);
  out += ',';
  putKeyJson(out, "noEmail", c.noEmail);
  out += ",\"optOut\":";
  if (optOut >= 0) putNumber(out, c.optOut);
  else out += "null";
  out += ",\"divisions\":[";
  bool first = true;
  for (int d = 0; d < 100; ++d) {
    if (!c.divisions[d]) continue;
    char code[4];
    std::snprintf(code, sizeof code, "%02d", d);
    out += first ? "{" : ",{";
    first = false;
    putKeyJson(out, "division", d);
    out += ",\"name\":";
    putJsonString(out, nameOf(kSicDivisionNames, code));
    out += ',';
    putKeyJson(out, "count", c.divisions[d]);
    out += '}';
  }
  out += "],";
  putKeyJson(out, "noSic", c.noSic);
  out += ",\"years\":[";
  first = true;
  for (auto [year, n] : c.years) {
    out += first ? "{" : ",{";
    first = false;
    putKeyJson(out, "year", year);
    out += ',';
    putKeyJson(out, "count", n);
    out += '}';
  }
  out += "],";
  putKeyJson(out, "noFirstDate", c.noFirstDate);
  out += ",\"map\":";
  bool anyArea = false;
  for (const OverviewArea& a : store.areas) anyArea = anyArea || a.code;
  if (!store.mapRead || !anyArea) {
    out += "null";
  } else {
    out += "{\"viewBox\":";
    putJsonString(out, viewBox(store));
    out += ",\"coast\":";
    putJsonString(out, coastPath(store.coast));
    out += ",\"areas\":[";
    first = true;
    for (size_t a = 0; a < store.areas.size(); ++a) {
      const OverviewArea& area = store.areas[a];
      if (!area.code || area.points.empty()) continue;
      out += first ? "{" : ",{";
      first = false;
      putKeyJson(out, "index", static_cast<long>(a));
      std::string code = codeText(area.code);
      out += ",\"code\":";
      putJsonString(out, code);
      out += ",\"name\":";
      putJsonString(out, nameOf(kPostAreaNames, code));
      out += ',';
      putKeyJson(out, "count", c.areas[a]);
      out += ",\"d\":";
      putJsonString(out, areaPath(area));
      out += '}';
    }
    out += "]}";
  }
  out += "}</script>\n<script nonce=\"" + htmlEscaped(info.nonce) + "\">\n";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
}
