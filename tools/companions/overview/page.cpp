// The page: its HTML skeleton, the records as JSON in blocks of rows, the counts and the
// map as JSON, then its own style and script (page.css, page.js, built in). Everything
// from the store reaches the page as JSON inside a data block, which the script shows
// as text, or HTML-escaped in the skeleton.
#include <cstdio>

#include "store/charset.h"
#include "tools/companions/overview/assets.h"
#include "tools/companions/overview/names.h"
#include "tools/companions/overview/overview.h"

namespace {
constexpr long kChunkRows = 10000;  // rows per data block: no one string of the page grows past it
constexpr const char* kRowsOpen = "<script type=\"application/json\" class=\"qb-rows\">[";

// A post-area code as people write it: "AB", and "B" for the map's "B1"; as UTF-8,
// whatever bytes a damaged map holds.
std::string codeText(int code) {
  char hi = static_cast<char>(code >> 8), lo = static_cast<char>(code & 0xFF);
  std::string s(1, hi);
  if (lo && !(hi >= 'A' && hi <= 'Z' && lo == '1')) s += lo;
  return latin1ToUtf8(s);
}

// A region's code as its line gives it: "M1" stays M1, a cut-off one keeps its letter.
std::string lineCode(int code) {
  std::string s(1, static_cast<char>(code >> 8));
  if (code & 0xFF) s += static_cast<char>(code & 0xFF);
  return latin1ToUtf8(s);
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
  for (int k = 0; k < kKeyCount; ++k) {
    bool named = !store.names.key[k].empty();
    for (int v = 0; v < kValuesPerKey; ++v) named = named || !store.names.value[k][v].empty();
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
  out +=
      "<main>\n<p id=\"big\" class=\"note\" hidden>This page holds <span id=\"big-count\"></span> records, "
      "more than a browser sorts and filters smoothly. For a mailing, write the page of its "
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
  putJsonNumber(out, r.number);
  for (const std::string* t : {&r.company, &r.contact, &r.town, &r.postcode, &r.phone, &r.email, &r.web}) {
    out += ',';
    putJsonString(out, *t);
  }
  for (long v : {r.sic > 0 ? static_cast<long>(r.sic % 100000) : -1L, dayNumber(r.firstDate), dayNumber(r.secondDate),
                 static_cast<long>(regions), static_cast<long>(r.area), static_cast<long>(flags)}) {
    out += ',';
    putJsonNumber(out, v);
  }
  for (int k : shownKeys) {
    out += ',';
    putJsonNumber(out, r.words[k]);
  }
  out += ']';
}

void OverviewPage::finish() {
  const OverviewCounts& c = totals;
  out += "]</script>\n<script type=\"application/json\" id=\"qb-summary\">";
  JsonOut j(out);
  j.open('{').member("records", c.records).member("smooth", kSmoothRecords).member("store", info.store);
  j.key("lists").open('[');
  for (const std::string& l : info.lists) j.text(l);
  j.close(']').key("keys").open('[');
  for (int k : shownKeys) {
    j.open('{').member("key", k).member("name", keyName(store.names, k)).key("values").open('[');
    for (const std::string& v : store.names.value[k]) j.text(v);
    j.close(']').key("counts").open('[');
    for (long n : c.values[k]) j.number(n);
    j.close(']').member("none", c.noValue[k]).close('}');
  }
  j.close(']').key("regions").open('[');
  for (size_t i = 0; i < store.regions.size(); ++i) {
    j.open('{').member("name", store.regions[i].name).key("codes").open('[');
    for (int code : store.regions[i].codes) j.text(lineCode(code));
    j.close(']').member("count", c.regions[i]).close('}');
  }
  j.close(']').member("noRegion", c.noRegion).member("noPhone", c.noPhone).member("noEmail", c.noEmail);
  j.key("optOut");
  if (optOut >= 0) j.number(c.optOut);
  else j.null();
  j.key("divisions").open('[');
  for (int d = 0; d < 100; ++d) {
    if (!c.divisions[d]) continue;
    char code[4];
    std::snprintf(code, sizeof code, "%02d", d);
    j.open('{').member("division", d).member("name", nameOf(kSicDivisionNames, code));
    j.member("count", c.divisions[d]).close('}');
  }
  j.close(']').member("noSic", c.noSic).key("years").open('[');
  for (auto [year, n] : c.years) j.open('{').member("year", year).member("count", n).close('}');
  j.close(']').member("noFirstDate", c.noFirstDate).key("map");
  bool anyArea = false;
  for (const OverviewArea& a : store.areas) anyArea = anyArea || a.code;
  if (!store.mapRead || !anyArea) {
    j.null();
  } else {
    j.open('{').member("viewBox", viewBox(store)).member("coast", coastPath(store.coast)).key("areas").open('[');
    for (size_t a = 0; a < store.areas.size(); ++a) {
      const OverviewArea& area = store.areas[a];
      if (!area.code || area.points.empty()) continue;
      std::string code = codeText(area.code);
      j.open('{').member("index", static_cast<long>(a)).member("code", code);
      j.member("name", nameOf(kPostAreaNames, code)).member("count", c.areas[a]).member("d", areaPath(area));
      j.close('}');
    }
    j.close(']').close('}');
  }
  j.close('}');
  out += "</script>\n<script nonce=\"" + htmlEscaped(info.nonce) + "\">\n";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
}
