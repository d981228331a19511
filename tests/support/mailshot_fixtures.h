// Mailshots written by the LETTERS tab's own generation, for the tests and benchmarks
// of quorbanel-print.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// In the working directory dir, whose store and letter texts are in place: writes region
// list `list` (0..4) with the given record numbers, generates BMAIL from it (merged with
// letter text 0 when merge is set) and renames targets/bmailLN.txt to `to` (relative to
// dir). Returns false when something of it failed.
bool generateMailshot(const std::string& dir, const std::vector<int32_t>& records, bool merge, const std::string& to,
                      int list = 1);
