// Readers for the shipped data used by the data tests: the region lines of a regions
// file, parsed by its documented columns without the production reader.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Each region line: its name (columns 0 to 15) and its two-character codes (one at
// every third column from 16). Lines holding "#" and empty lines are skipped.
std::vector<std::pair<std::string, std::vector<std::string>>> regionLines(const std::string& text);
