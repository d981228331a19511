#include "tools/companions/contactname.h"

#include <vector>

namespace {
constexpr const char* kTitles[] = {"Mr", "Mrs", "Ms", "Miss", "Mx", "Dr", "Prof", "Rev", "Revd", "Sir", "Dame"};

// A title in any case, with or without a full stop: "Dr", "DR", "dr.".
bool isTitle(const std::string& w) {
  std::string bare = !w.empty() && w.back() == '.' ? w.substr(0, w.size() - 1) : w;
  for (const char* t : kTitles) {
    std::string title = t;
    if (bare.size() != title.size()) continue;
    bool same = true;
    for (size_t i = 0; i < bare.size() && same; ++i) same = (bare[i] | 0x20) == (title[i] | 0x20);
    if (same) return true;
  }
  return false;
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string joined(const std::vector<std::string>& w, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; ++i) s += (s.empty() ? "" : " ") + w[i];
  return s;
}
}  // namespace

ContactName splitContactName(const std::string& line) {
  ContactName n;
  std::vector<std::string> words;
  std::string name = line.substr(0, line.find_first_of("(#"));
  for (size_t at = 0; at < name.size();) {
    size_t end = name.find(' ', at);
    if (end == std::string::npos) end = name.size();
    if (end > at) words.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  if (size_t open = line.find('('); open != std::string::npos) {
    std::string inside = line.substr(open + 1, line.find(')', open + 1) - open - 1);
    n.nickname = trimmed(inside.substr(0, inside.find('#')));  // an unclosed one ends at a mark
  }
  size_t titles = 0;
  while (titles + 1 < words.size() && isTitle(words[titles])) ++titles;
  n.prefix = joined(words, 0, titles);
  if (!words.empty()) {
    n.given = joined(words, titles, words.size() - 1);
    n.family = words.back();
  }
  n.display = words.empty() ? n.nickname : joined(words, 0, words.size());
  return n;
}
