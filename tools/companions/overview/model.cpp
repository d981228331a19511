// What the page says of each record and of all of them: flags, regions, counts, and the
// text and paths as the page's HTML, JSON and SVG hold them.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "tools/companions/overview/overview.h"

int optOutKey(const StoreNames& names) {
  constexpr std::string_view kName = "opt-outs";
  for (int k = 0; k < kKeyCount; ++k) {
    std::string_view n = names.key[k];
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    if (n.size() == kName.size() && std::equal(n.begin(), n.end(), kName.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      return k;
  }
  return -1;
}

unsigned recordFlags(const OverviewRecord& r, int optOut) {
  auto number = [](const std::string& s) { return s.find_first_of("123456789") != std::string::npos; };
  unsigned f = 0;
  if (!number(r.phone) && !number(r.mobile)) f |= kNoPhone;
  if (r.email.find('@') == std::string::npos) f |= kNoEmail;
  if (optOut >= 0 && r.words[optOut]) f |= kOptOut;
  return f;
}

RegionMasks::RegionMasks(const std::vector<OverviewRegion>& regions) : masks(65536) {
  for (size_t i = 0; i < regions.size() && i < 32; ++i)
    for (int c : regions[i].codes) masks[static_cast<size_t>(c & 0xFFFF)] |= 1u << i;
  masks[0] = 0;  // no code: a postal code shorter than two characters
}

long dayNumber(unsigned packed) {
  long y = packed >> 16, m = packed >> 8 & 0xFF, d = packed & 0xFF;
  if (m > 12) m = 0;
  if (d > 31) d = 0;
  return y * 10000 + m * 100 + d;
}

int sicDivision(int sic) { return sic > 0 ? sic % 100000 / 1000 : -1; }

void countRecord(OverviewCounts& c, const OverviewRecord& r, uint32_t regions, unsigned flags) {
  ++c.records;
  if (c.regions.size() < 32)
    for (size_t i = 0; i < c.regions.size(); ++i) c.regions[i] += regions >> i & 1;
  if (!regions) ++c.noRegion;
  if (r.area >= 0 && r.area < kAreas) ++c.areas[r.area];
  for (int k = 0; k < kKeyCount; ++k) {
    if (!r.words[k]) ++c.noValue[k];
    for (unsigned w = r.words[k]; w; w &= w - 1) ++c.values[k][__builtin_ctz(w)];
  }
  if (int d = sicDivision(r.sic); d >= 0) ++c.divisions[d];
  else ++c.noSic;
  if (long day = dayNumber(r.firstDate)) ++c.years[static_cast<int>(day / 10000)];
  else ++c.noFirstDate;
  c.noPhone += (flags & kNoPhone) != 0;
  c.noEmail += (flags & kNoEmail) != 0;
  c.optOut += (flags & kOptOut) != 0;
}

std::string htmlEscaped(std::string_view s) {
  std::string o;
  o.reserve(s.size());
  for (char ch : s) {
    switch (ch) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\'': o += "&#39;"; break;
      default: o += ch;
    }
  }
  return o;
}

namespace {
void putPoint(std::string& d, char op, std::pair<int, int> p) {
  char b[24];
  std::snprintf(b, sizeof b, "%c%d %d", op, p.first, p.second);
  d += b;
}
}  // namespace

std::string areaPath(const OverviewArea& a) {
  std::string d;
  std::pair<int, int> start{}, last{};
  bool open = false;
  for (size_t j = 0; j + 1 < a.points.size(); j += 2) {
    std::pair<int, int> u = a.points[j], v = a.points[j + 1];
    if (!open || u != last) {
      if (open && last == start) d += 'Z';
      putPoint(d, 'M', u);
      start = u;
      open = true;
    }
    putPoint(d, 'L', v);
    last = v;
  }
  if (open && last == start) d += 'Z';
  return d;
}

std::string coastPath(const std::vector<std::vector<std::pair<int, int>>>& strokes) {
  std::string d;
  for (const auto& s : strokes)
    for (size_t i = 0; i < s.size(); ++i) putPoint(d, i ? 'L' : 'M', s[i]);
  return d;
}
