// The demo store that quorbanel-init --demo writes: about two hundred fictional UK
// businesses with keys, profiles, diaries, data values and a saved target profile.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The demo's files as (path relative to the working directory, bytes), in the store's
// documented layouts, for a demo made in the given month (1 to 12) of the year: its
// dates lie around then. The same every time for the same month: the records come from
// a fixed seed.
std::vector<std::pair<std::string, std::string>> demoFiles(int year, int month);

// The record file, the three indexes and the deleted list of a store whose record r is
// slots[r - 1] (2048 bytes each; those with the deleted flag listed and not indexed), as
// record creation and deletion would have left them, (path, bytes) as above.
std::vector<std::pair<std::string, std::string>> storeFiles(const std::vector<std::string>& slots);
