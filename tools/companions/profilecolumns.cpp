#include "tools/companions/profilecolumns.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "store/dates.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/record.h"
#include "tools/companions/text.h"

namespace {
constexpr const char* kFixedNames[] = {"SIC", "Selector Code", "First Date", "Second Date", "Diary"};
// Offsets inside the profile bytes (slot offset minus kProfileAt).
constexpr long dateAt(int row) { return kProfileDateAt + long(kDateBytes) * row - kProfileAt; }
constexpr long wordAt(int k) { return kValueWords + 2L * k - kProfileAt; }
constexpr long kSicIn = kSicAt - kProfileAt, kSelectorIn = kSelectorAt - kProfileAt;
constexpr long diaryAt(int e) { return kDiaryAt + long(kDiaryEntryBytes) * e - kProfileAt; }
constexpr long dataAt(int d) { return kDataAt + long(kDataValueBytes) * d - kProfileAt; }

// A length-byte text cut to `limit`, as UTF-8.
std::string slotText(const unsigned char* p, int limit) {
  int n = std::min<int>(p[0], limit);
  return latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

std::string keySlot(const unsigned char* keys, long at, int limit) {
  return keys[at] > limit ? std::string() : slotText(keys + at, keys[at]);
}

std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// "2021-01-12" as the export writes it, or "12 JAN 2021" as the PROFILE tab shows it.
bool parseDate(std::string_view s, unsigned& packed) {
  int y, m, d;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-' && digits(s.substr(0, 4)) && digits(s.substr(5, 2)) &&
      digits(s.substr(8, 2))) {
    y = number(s.substr(0, 4)), m = number(s.substr(5, 2)), d = number(s.substr(8, 2));
  } else if (s.size() == kDateLen && s[2] == ' ' && s[6] == ' ' && digits(s.substr(0, 2)) && digits(s.substr(7, 4))) {
    d = number(s.substr(0, 2)), y = number(s.substr(7, 4)), m = -1;
    for (int i = 0; i < 13; ++i)
      if (sameName(s.substr(3, 3), kMonthNames[i])) m = i;
    if (m < 0) return false;
  } else {
    return false;
  }
  packed = static_cast<unsigned>(y) << 16 | m << 8 | d;
  return true;
}

// A text field: length byte and the converted text; a cut keeps the whole cell aside.
void putText(unsigned char* at, const std::string& cell, int limit, ProfileRead& r) {
  Converted c = toText(cell, LineChars::Any, limit);
  at[0] = static_cast<unsigned char>(c.text.size());
  std::memcpy(at + 1, c.text.data(), c.text.size());
  r.changes |= c.changes;
  if (c.changes & kCut) r.rest = cell;
}

void addRest(ProfileRead& r, const std::string& part, const char* sep) {
  r.rest += (r.rest.empty() ? "" : sep) + part;
}

// The ticked values of key k: value names as the export joins them with "; ". A name is
// matched whole, the longest first (exact case before any case), so that a name holding
// "; " itself still matches; a name the key has twice ticks the next of them each time.
void readValues(int k, const std::string& cell, const StoreNames& names, unsigned char* body, ProfileRead& r) {
  unsigned word = 0;
  auto match = [&](size_t at, bool exact) {
    int found = -1;
    size_t len = 0;
    for (int v = 0; v < 16; ++v) {
      const std::string& n = names.value[k][v];
      if (n.empty() || n.size() <= len || (word >> v & 1) || at + n.size() > cell.size()) continue;
      std::string_view here = std::string_view(cell).substr(at, n.size());
      if (exact ? here != n : !sameName(here, n)) continue;
      if (at + n.size() != cell.size() && cell[at + n.size()] != ';') continue;
      found = v;
      len = n.size();
    }
    return found;
  };
  size_t at = 0;
  while (at < cell.size()) {
    int found = match(at, true);
    if (found < 0) found = match(at, false);
    if (found < 0 && cell[at] == ' ') {  // blanks a spreadsheet put before a name
      ++at;
      continue;
    }
    size_t end = found >= 0 ? at + names.value[k][found].size() : std::min(cell.find(';', at), cell.size());
    if (found >= 0) {
      word |= 1u << found;
    } else if (std::string v = trimmed(std::string_view(cell).substr(at, end - at)); !v.empty()) {
      r.unknown.push_back(v);
      addRest(r, v, "; ");
    }
    at = end + (end < cell.size());                 // past the ";"
    if (at < cell.size() && cell[at] == ' ') ++at;  // and the blank the export puts after it
  }
  body[wordAt(k)] = static_cast<unsigned char>(word >> 8);
  body[wordAt(k) + 1] = static_cast<unsigned char>(word);
}

// Diary lines "2022-03-04 text" (a line without a date has none), in order.
void readDiary(const std::string& cell, unsigned char* body, ProfileRead& r) {
  int e = 0;
  size_t at = 0;
  while (at < cell.size()) {
    size_t end = std::min(cell.find('\n', at), cell.size());
    std::string line = cell.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    unsigned packed = 0;
    std::string text = line;
    if (line.size() >= 10 && (line.size() == 10 || line[10] == ' ') && parseDate(line.substr(0, 10), packed))
      text = line.size() > 10 ? line.substr(11) : "";
    else packed = 0;
    if (e == kDiaryEntries || text.empty()) {  // no room, or an entry of no text would end the diary
      addRest(r, line, "\n");
      continue;
    }
    unsigned char* entry = body + diaryAt(e++);
    putBE32(entry, packed);
    ProfileRead one;
    putText(entry + kDiaryTextAt, text, kDiaryTextMax, one);
    r.changes |= one.changes;
    if (!one.rest.empty()) addRest(r, line, "\n");
  }
}
}  // namespace

std::string isoDate(const unsigned char* p) {
  unsigned y = p[0] << 8 | p[1], m = p[2], d = p[3];
  if (!y && !m && !d) return "";
  char b[16];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u", y % 10000, m % 100, d % 100);
  return b;
}

StoreNames readStoreNames(const Store& store) {
  std::vector<unsigned char> k(kKeysBytes, 0);
  storeRead(store, StoreFile::kKeys, k.data(), kKeysBytes, 0);
  StoreNames names;
  for (int i = 0; i < 16; ++i) {
    names.key[i] = keySlot(k.data(), keyNameAt(i), kKeyNameLengthLimit);
    for (int v = 0; v < 16; ++v) names.value[i][v] = keySlot(k.data(), keyValueAt(i, v), kKeyValueLengthLimit);
    names.label[i] = keySlot(k.data(), dataLabelAt(i), kKeySlot - 1);
  }
  return names;
}

std::vector<std::string> profileHeader(const StoreNames& names) {
  std::vector<std::string> h;
  for (int k = 0; k < 16; ++k) h.push_back(names.key[k].empty() ? "Key " + std::to_string(k + 1) : names.key[k]);
  h.insert(h.end(), std::begin(kFixedNames), std::end(kFixedNames));
  for (int d = 0; d < 16; ++d) h.push_back(names.label[d].empty() ? "Data " + std::to_string(d + 1) : names.label[d]);
  return h;
}

void putProfileColumns(const unsigned char* slot, const StoreNames& names, std::vector<std::string>& f) {
  const unsigned char* body = slot + kProfileAt;
  for (int k = 0; k < 16; ++k) {
    unsigned word = body[wordAt(k)] << 8 | body[wordAt(k) + 1];
    std::string ticked;
    for (int v = 0; v < 16; ++v)
      if ((word >> v & 1) && !names.value[k][v].empty()) ticked += (ticked.empty() ? "" : "; ") + names.value[k][v];
    f.push_back(ticked);
  }
  int sic = static_cast<int>(getBE32(body + kSicIn));
  char b[8];
  std::snprintf(b, sizeof b, "%05d", sic % 100000);
  f.push_back(sic > 0 ? b : "");
  std::string selector =
      latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(body + kSelectorIn), kSelectorBytes));
  while (!selector.empty() && (selector.back() == ' ' || selector.back() == 0)) selector.pop_back();
  f.push_back(selector);
  f.push_back(isoDate(body + dateAt(0)));
  f.push_back(isoDate(body + dateAt(1)));
  std::string diary;
  for (int e = 0; e < kDiaryEntries; ++e) {
    const unsigned char* entry = body + diaryAt(e);
    if (entry[4] == 0) break;
    if (!diary.empty()) diary += '\n';
    std::string date = isoDate(entry);
    diary += date + (date.empty() ? "" : " ") + slotText(entry + kDiaryTextAt, kDiaryTextMax);
  }
  f.push_back(diary);
  for (int d = 0; d < 16; ++d) f.push_back(slotText(body + dataAt(d), kDataValueMax));
}

int findProfileColumn(const std::string& header, const StoreNames& names) {
  std::string h = trimmed(header);
  for (int k = 0; k < 16; ++k)
    if (names.key[k].empty() ? sameName(h, "Key " + std::to_string(k + 1)) : sameName(h, trimmed(names.key[k])))
      return kKeyColumn + k;
  for (int i = 0; i < 5; ++i)
    if (sameName(h, kFixedNames[i])) return kSicColumn + i;
  for (int d = 0; d < 16; ++d)
    if (names.label[d].empty() ? sameName(h, "Data " + std::to_string(d + 1)) : sameName(h, trimmed(names.label[d])))
      return kDataColumn + d;
  return -1;
}

ProfileRead readProfileColumn(int column, const std::string& cell, const StoreNames& names, unsigned char* body) {
  ProfileRead r;
  if (column >= kKeyColumn && column < kKeyColumn + 16) {
    readValues(column - kKeyColumn, cell, names, body, r);
  } else if (column == kSicColumn) {
    std::string s = trimmed(cell);
    if (s.empty()) putBE32(body + kSicIn, 0);
    else if (digits(s) && s.size() <= 5) putBE32(body + kSicIn, static_cast<unsigned>(number(s)));
    else r.rest = cell;
  } else if (column == kSelectorColumn) {
    // Blanks after the code, as the PROFILE tab shows the twenty characters.
    Converted c = cell.empty() ? Converted{} : toText(cell, LineChars::Code, kSelectorBytes);
    std::memset(body + kSelectorIn, ' ', kSelectorBytes);
    std::memcpy(body + kSelectorIn, c.text.data(), c.text.size());
    r.changes = c.changes;
    if (c.changes & kCut) r.rest = cell;
  } else if (column == kFirstDateColumn || column == kSecondDateColumn) {
    std::string s = trimmed(cell);
    unsigned packed = 0;
    if (!s.empty() && !parseDate(s, packed)) r.rest = cell;
    putBE32(body + dateAt(column - kFirstDateColumn), packed);
  } else if (column == kDiaryColumn) {
    readDiary(cell, body, r);
  } else if (column >= kDataColumn && column < kProfileColumns) {
    if (!cell.empty()) putText(body + dataAt(column - kDataColumn), cell, kDataValueMax, r);
  }
  return r;
}

std::vector<NamedFromImport> nameFromHeader(const std::vector<std::string>& header, StoreNames& names) {
  std::vector<NamedFromImport> out;
  size_t sic = 0;
  while (sic < header.size() && !sameName(trimmed(header[sic]), kFixedNames[0])) ++sic;
  if (sic < 16 || sic + 5 > header.size()) return out;
  for (int i = 1; i < 5; ++i)
    if (!sameName(trimmed(header[sic + i]), kFixedNames[i])) return out;
  auto generic = [](const std::string& h) {  // "Key 7", "Data 12": the name of a slot that has none
    for (const char* word : {"Key ", "Data "}) {
      size_t n = std::strlen(word);
      if (h.size() > n && sameName(h.substr(0, n), word) && digits(std::string_view(h).substr(n))) return true;
    }
    return false;
  };
  auto name = [&](size_t column, std::string& slot, long offset, int limit, const char* what, int number) {
    std::string h = trimmed(header[column]);
    if (h.empty() || !slot.empty() || generic(h) || findProfileColumn(h, names) >= 0) return;
    Converted c = toText(h, LineChars::Any, limit);
    if (c.changes || c.text.empty()) {
      out.push_back({offset, "",
                     std::string(what) + " " + std::to_string(number) + " is not named \"" + h +
                         "\": the keys file holds " + std::to_string(limit) + " characters of ISO-8859-1 there"});
      return;
    }
    slot = latin1ToUtf8(c.text);
    out.push_back({offset, c.text, std::string(what) + " " + std::to_string(number) + " named \"" + h + "\""});
  };
  for (int k = 0; k < 16; ++k) name(sic - 16 + k, names.key[k], keyNameAt(k), kKeyNameLengthLimit, "key", k + 1);
  for (int d = 0; d < 16 && sic + 5 + d < header.size(); ++d)
    name(sic + 5 + d, names.label[d], dataLabelAt(d), kKeySlot - 1, "DATA label", d + 1);
  return out;
}

NamedFromImport nameValue(StoreNames& names, int k, const std::string& value) {
  if (names.key[k].empty()) return {};
  int free = 0;
  while (free < 16 && !names.value[k][free].empty()) ++free;
  if (free == 16) return {};
  Converted c = toText(value, LineChars::Any, kKeyValueLengthLimit);
  if (c.changes || c.text.empty()) return {};
  names.value[k][free] = latin1ToUtf8(c.text);
  return {keyValueAt(k, free), c.text,
          "key \"" + names.key[k] + "\" value " + std::to_string(free + 1) + " named \"" + value + "\""};
}
