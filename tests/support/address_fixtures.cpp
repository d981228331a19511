#include "tests/support/address_fixtures.h"

#include <sys/stat.h>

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
