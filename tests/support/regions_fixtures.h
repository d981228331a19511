// Fixtures for the REGIONS and TARGETS tabs: record files with post areas and profiles,
// the post index over them, keys files, profile files and list number files, all
// written byte by byte in the documented layouts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a test record holds; everything else in its slot is zero.
struct TestRec {
  std::string post;  // POSTAL CODE name line
  bool deleted = false;
  std::vector<std::pair<int, uint16_t>> words;  // (key, value word)
  int32_t sic = 0;
  std::string selector;  // up to 20 characters at offset 492
  uint32_t date = 0;     // first profile date, packed
};

inline TestRec area(const std::string& post, bool deleted = false) {
  TestRec t;
  t.post = post;
  t.deleted = deleted;
  return t;
}

// Writes the record file (recordCount = recs.size(), record r = recs[r-1]), the post index over
// the live records sorted by postal code (equal codes by record number), the other two
// indexes with the same count and blank entries, and an empty deleted list.
void writeRecords(const std::vector<TestRec>& recs);

uint32_t packed(int y, int m, int d);  // year * 65536 + month * 256 + day

// A keys file: names[k] is key k's name, values[k][v] value v's name.
void writeKeys(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& values);

// The 111 bytes of a profile file.
std::string profileBytes(const std::vector<uint32_t>& sets, const std::string& sic, const std::string& sel,
                         const std::string& d1, const std::string& d2);

// A list number file: the count word 1 + n, then the n numbers.
std::string numbersBytes(const std::vector<int>& numbers);

// Whether text begins with prefix followed by a 24-character ctime date and time
// ("Mon Dec 21 02:47:55 2026") and a line end.
bool createdLine(const std::string& text, const std::string& prefix);

// The text after the first line of a written list or report (the line with the time).
std::string afterFirstLine(const std::string& text);
