// Fixture writers for the ADDRESS tab's tests: record files with given name lines,
// index files, deleted lists and map files, byte by byte in the documented layouts.
#pragma once
#include <string>
#include <utility>
#include <vector>

// One 2048-byte record slot: name line n at 32·n as a length byte and its text; the
// deleted flag sets bit 7 of byte 0.
std::string nadSlot(const std::vector<std::string>& lines, bool deleted = false);

// "db/contacts.nad": the header slot with the count (the number of slots unless given),
// then the slots.
void writeRecords(const std::vector<std::string>& slots, int count = -1);

using Entry = std::pair<std::string, int>;  // key (at most 16 characters), record number
// An index file: header entry with the count (the number of entries unless given), then
// 32-byte entries, key zero-padded, record number at bytes 28..31.
void writeIndex(const std::string& path, const std::vector<Entry>& entries, int count = -1);
// All three index files, each with its own entries.
void writeIndexes(const std::vector<Entry>& name, const std::vector<Entry>& post,
                  const std::vector<Entry>& fone);
void writeDeletedList(const std::vector<int>& records);

// A map file image: every coastline point starts as a pen-up marker, all areas empty.
struct MapImage {
  std::string bytes;
  MapImage();
  void area(int i, int code, int first, int points);  // PC, PS, PL of area i
  void coast(int i, int x, int y);
  void point(int i, int x, int y);  // outline point i of PA
  void write() const;               // "maps/uk.map"
};

// Makes `prog` a shell script that appends one line per start to `log`: the number of
// arguments, then each argument in brackets ("1 [clip.txt]").
void writeRecorderScript(const std::string& prog, const std::string& log);
