#include "store/postcode.h"

#include <algorithm>
#include <cstdio>

#include "store/wholefiles.h"

namespace {
bool letter(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The outward code's shape: A9, A99, AA9, AA99, A9A or AA9A.
bool outwardShaped(std::string_view o) {
  size_t a = 0;
  while (a < o.size() && a < 2 && letter(o[a])) ++a;
  if (a == 0 || a == o.size() || !digit(o[a])) return false;
  std::string_view rest = o.substr(a + 1);  // after the first digit
  return rest.empty() || (rest.size() == 1 && (digit(rest[0]) || letter(rest[0])));
}
}  // namespace

std::string postcodeStandardForm(std::string_view text) {
  std::string bare;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    bare += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (bare.size() > 7) return "";
  }
  if (bare.size() < 5) return "";
  std::string_view in = std::string_view(bare).substr(bare.size() - 3);
  if (!digit(in[0]) || !letter(in[1]) || !letter(in[2])) return "";
  if (!outwardShaped(std::string_view(bare).substr(0, bare.size() - 3))) return "";
  return bare.substr(0, bare.size() - 3) + " " + std::string(in);
}

std::string_view postcodeArea(std::string_view standard) {
  if (postcodeStandardForm(standard).empty()) return {};
  return standard.substr(0, letter(standard[1]) ? 2 : 1);
}

bool postAreaOnMap(std::string_view standard, std::span<const short> mapAreas) {
  std::string_view area = postcodeArea(standard);
  if (area.empty()) return false;
  int code = static_cast<unsigned char>(area[0]) << 8 | static_cast<unsigned char>(area.size() == 2 ? area[1] : '1');
  return std::any_of(mapAreas.begin(), mapAreas.end(), [&](short a) { return (a & 0xFFFF) == code; });
}

PostcodeCheck checkPostcode(std::string_view line, std::span<const short> mapAreas) {
  if (line.find_first_not_of(" \t") == std::string_view::npos) return {PostcodeKind::kEmpty, ""};
  std::string standard = postcodeStandardForm(line);
  if (standard.empty()) return {PostcodeKind::kNotShaped, ""};
  if (!mapAreas.empty() && !postAreaOnMap(standard, mapAreas)) return {PostcodeKind::kNotOnMap, standard};
  return {line == standard ? PostcodeKind::kStandard : PostcodeKind::kOtherForm, standard};
}

bool readMapAreaCodes(StoreFs& fs, const char* path, short (&codes)[kAreas]) {
  unsigned char b[2 * kAreas];
  bool ok = readWhole(fs, path, b, sizeof b) == sizeof b;
  for (int i = 0; ok && i < kAreas; ++i) codes[i] = static_cast<short>(b[2 * i] << 8 | b[2 * i + 1]);
  return ok;
}
