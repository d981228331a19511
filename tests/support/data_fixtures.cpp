#include "tests/support/data_fixtures.h"

#include <sstream>

std::vector<std::pair<std::string, std::vector<std::string>>> regionLines(const std::string& text) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.find('#') != std::string::npos) continue;
    std::vector<std::string> codes;
    for (size_t c = 16; c < line.size(); c += 3) codes.push_back(line.substr(c, 2));
    out.push_back({line.substr(0, 16), codes});
  }
  return out;
}
