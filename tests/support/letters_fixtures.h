// Fixtures for the LETTERS and MAINT tests: record slots, index entries, list number
// files and letter texts written byte by byte in the documented layouts, and a stand-in
// for the outside programs that notes each start.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct Line {
  int n;             // name line 0..13
  std::string text;  // written as a length byte and the characters
};
// A 2048-byte record slot with the given name lines and profile dates (packed values).
std::string slot(std::initializer_list<Line> lines, uint32_t date1 = 0, uint32_t date2 = 0);
std::string deletedSlot(std::string s);  // the same slot with bit 7 of byte 0 set
// Replaces the record file: header slot with the count (slots.size() unless given),
// then the slots as records 1, 2, ...
void writeRecords(const std::vector<std::string>& slots, int count = -1);

// Replaces an index file: header entry with the count (entries.size() unless given),
// then the entries (entryBytes of the store fixtures).
void writeIndex(const std::string& path, const std::vector<std::string>& entries, int count = -1);

// A list number file: the count word (1 + numbers unless given), then the numbers.
void writeList(const std::string& path, const std::vector<int32_t>& numbers, int count = -1);

// Points the shell's text editor and browser settings at a script that appends
// "editor ARG" or "browser ARG" to launches.txt in the working directory.
void recordLaunches();
// The lines of launches.txt once there are at least n (waits up to 3 s).
std::vector<std::string> launches(size_t n);
