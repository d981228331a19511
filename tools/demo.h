// The demo store that quorbanel-init --demo writes: about two hundred fictional UK
// businesses with keys, profiles, diaries, data values and a saved target profile.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The demo's files as (path relative to the working directory, bytes), in the store's
// documented layouts. The same every time: the records come from a fixed seed.
std::vector<std::pair<std::string, std::string>> demoFiles();
