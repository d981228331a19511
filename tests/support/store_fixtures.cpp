#include "tests/support/store_fixtures.h"

#include <algorithm>

#include "tests/support/filebytes.h"
#include "tests/support/workdir.h"

FixtureRecord senderPlaceholder() {
  return FixtureRecord{{"YOUR BUSINESS", "SENDER", "", "Your street", "Your town", "", "", "", "", "", "",
                        "Your name", "Your job title", ""},
                       false};
}

FixtureRecord rec(const std::string& code, const std::string& post, const std::string& phone) {
  FixtureRecord r;
  r.lines.assign(14, "");
  r.lines[0] = "Company " + code;
  r.lines[1] = code;
  r.lines[6] = post;
  r.lines[7] = phone;
  return r;
}

std::string slotBytes(const FixtureRecord& r) {
  std::string s(2048, '\0');
  for (size_t n = 0; n < r.lines.size() && n < 14; ++n) {
    const std::string& t = r.lines[n];
    s[32 * n] = static_cast<char>(std::min<size_t>(t.size(), 255));
    s.replace(32 * n + 1, std::min<size_t>(t.size(), 31), t.substr(0, 31));
  }
  if (r.deleted) s[0] = static_cast<char>(s[0] | 0x80);
  return s;
}

void writeSlot(int r, const FixtureRecord& rec) { writeAt(kRecordPath, 2048L * r, slotBytes(rec)); }

std::string phoneKey(const std::string& phone) {
  std::string k;
  for (char c : phone)
    if ((c >= '0' && c <= '9') || c == '+') k.insert(k.begin(), c);
  return k;
}

std::string keyOf(const FixtureRecord& r, int i) {
  static const int lineOfIndex[3] = {1, 6, 7};
  size_t n = static_cast<size_t>(lineOfIndex[i]);
  std::string line = n < r.lines.size() ? r.lines[n].substr(0, 16) : "";
  return i == 2 ? phoneKey(line) : line;
}

std::string entryBytes(const std::string& key, int rec) {
  std::string e(28, '\0');
  e.replace(0, std::min<size_t>(key.size(), 16), key.substr(0, 16));
  return e + be32(static_cast<uint32_t>(rec));
}

void writeEntry(const std::string& file, int i, const std::string& key, int rec) {
  writeAt(file, 32L * i, entryBytes(key, rec));
}

namespace {
// Keys compare as signed characters over their 16 zero-padded bytes.
bool keyLess(const std::string& a, const std::string& b) {
  std::string x = a + std::string(16 - a.size(), '\0'), y = b + std::string(16 - b.size(), '\0');
  for (int k = 0; k < 16; ++k)
    if (x[k] != y[k]) return static_cast<signed char>(x[k]) < static_cast<signed char>(y[k]);
  return false;
}
}  // namespace

std::string indexBytes(const std::vector<FixtureRecord>& records, int i, int spare) {
  std::vector<std::pair<std::string, int>> entries;
  for (size_t r = 0; r < records.size(); ++r)
    if (!records[r].deleted) entries.emplace_back(keyOf(records[r], i), static_cast<int>(r + 1));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return keyLess(a.first, b.first); });
  std::string out = be32(static_cast<uint32_t>(entries.size())) + std::string(28, '\0');
  for (const auto& [key, r] : entries) out += entryBytes(key, r);
  return out + std::string(32L * spare, '\0');
}

void writeStore(const std::vector<FixtureRecord>& records, int spare) {
  writeEmptyStore();
  std::string nad = be32(static_cast<uint32_t>(records.size())) + std::string(2044, '\0');
  std::string del;
  for (size_t r = 0; r < records.size(); ++r) {
    nad += slotBytes(records[r]);
    if (records[r].deleted) del += be32(static_cast<uint32_t>(r + 1));
  }
  writeFile(kRecordPath, nad);
  for (int i = 0; i < 3; ++i) writeFile(kIndexPaths[i], indexBytes(records, i, spare));
  writeFile(kDeletedPath, be32(static_cast<uint32_t>(del.size() / 4)) + del);
}

std::string storeSnapshot() {
  std::string all;
  for (const char* f : {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath})
    all += std::string(f) + ":" + readFile(f) + "|";
  return all;
}
