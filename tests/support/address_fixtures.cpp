#include "tests/support/address_fixtures.h"

#include <sys/stat.h>

#include <algorithm>

#include "tests/support/fixtures.h"

std::string nadSlot(const std::vector<std::string>& lines, bool deleted) {
  std::string s(2048, '\0');
  for (size_t n = 0; n < lines.size() && n < 14; ++n) s.replace(32 * n, lines[n].size() + 1, lenText(lines[n]));
  if (deleted) s[0] = static_cast<char>(s[0] | 0x80);
  return s;
}

void writeRecords(const std::vector<std::string>& slots, int count) {
  std::string f = be32(count < 0 ? static_cast<uint32_t>(slots.size()) : static_cast<uint32_t>(count));
  f += std::string(2044, '\0');
  for (const std::string& s : slots) f += s;
  writeFile("db/contacts.nad", f);
}

void writeIndex(const std::string& path, const std::vector<Entry>& entries, int count) {
  std::string f = be32(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
  f += std::string(28, '\0');
  for (const Entry& e : entries) {
    std::string key = e.first.substr(0, 16);
    f += key + std::string(28 - key.size(), '\0') + be32(static_cast<uint32_t>(e.second));
  }
  writeFile(path, f);
}

void writeIndexes(const std::vector<Entry>& name, const std::vector<Entry>& post, const std::vector<Entry>& fone) {
  writeIndex("db/contacts.name", name);
  writeIndex("db/contacts.post", post);
  writeIndex("db/contacts.fone", fone);
}

void writeDeletedList(const std::vector<int>& records) {
  std::string f = be32(static_cast<uint32_t>(records.size()));
  for (int r : records) f += be32(static_cast<uint32_t>(r));
  writeFile("db/contacts.del", f);
}

MapImage::MapImage() : bytes(7352, '\0') {
  for (int i = 0; i < 1000; ++i) bytes[600 + 2 * i] = 127;
}

void MapImage::area(int i, int code, int first, int points) {
  bytes.replace(2 * i, 2, be16(static_cast<uint16_t>(code)));
  bytes.replace(240 + 2 * i, 2, be16(static_cast<uint16_t>(first)));
  bytes[480 + i] = static_cast<char>(points);
}

void MapImage::coast(int i, int x, int y) {
  bytes[600 + 2 * i] = static_cast<char>(x);
  bytes[600 + 2 * i + 1] = static_cast<char>(y);
}

void MapImage::point(int i, int x, int y) {
  bytes[2600 + 2 * i] = static_cast<char>(x);
  bytes[2600 + 2 * i + 1] = static_cast<char>(y);
}

void MapImage::write() const { writeFile("maps/uk.map", bytes); }

void writeRecorderScript(const std::string& prog, const std::string& log) {
  writeFile(prog, "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '" +
                      log + "'\n");
  chmod(prog.c_str(), 0755);
}

std::string phoneKey(const std::string& number) {
  std::string k;
  for (char c : number)
    if ((c >= '0' && c <= '9') || c == '+') k.insert(k.begin(), c);
  return k;
}

std::vector<Entry> indexOf(const std::vector<Lines>& records, int i, const std::vector<int>& deleted) {
  static constexpr int kLine[3] = {1, 6, 7};
  std::vector<Entry> out;
  for (size_t r = 0; r < records.size(); ++r) {
    int rec = static_cast<int>(r) + 1;
    if (std::find(deleted.begin(), deleted.end(), rec) != deleted.end()) continue;
    const Lines& l = records[r];
    std::string key = static_cast<size_t>(kLine[i]) < l.size() ? l[kLine[i]] : "";
    if (i == 2) key = phoneKey(key);
    out.emplace_back(key.substr(0, 16), rec);
  }
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  return out;
}

void writeBook(const std::vector<Lines>& records, const std::vector<int>& deleted) {
  std::vector<std::string> slots;
  for (size_t r = 0; r < records.size(); ++r) {
    int rec = static_cast<int>(r) + 1;
    slots.push_back(nadSlot(records[r], std::find(deleted.begin(), deleted.end(), rec) != deleted.end()));
  }
  writeRecords(slots);
  writeIndexes(indexOf(records, 0, deleted), indexOf(records, 1, deleted), indexOf(records, 2, deleted));
  std::vector<int> listed;
  for (int d : deleted)
    if (d < static_cast<int>(records.size())) listed.push_back(d);
  writeDeletedList(listed);
}
