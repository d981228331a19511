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
