#include "tools/companions/contactname.h"

#include <string_view>
#include <vector>

namespace {
// Titles used in the UK and by European contacts, matched in any case and with or
// without a final full stop; those ending in "." here ("M.") need theirs, since without
// it they are initials.
constexpr const char* kTitles[] = {"Mr",   "Mrs",    "Ms",       "Miss", "Mx",  "Dr",    "Prof", "Rev",  "Revd",
                                   "Sir",  "Dame",   "Lady",     "Lord", "Mme", "Mmes",  "Mlle", "M.",   "MM.",
                                   "Herr", "Frau",   "Hr.",      "Fr.",  "Sr",  "Sra",   "Srta", "Dott", "Dra",
                                   "Sig",  "Sig.ra", "Dott.ssa", "Mevr", "Dhr", "Messrs"};

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

}  // namespace

bool isNameTitle(const std::string& w) {
  for (const char* t : kTitles) {
    std::string_view title = t;
    if (sameLetters(w, title)) return true;
    if (title.back() != '.' && w.size() == title.size() + 1 && w.back() == '.' &&
        sameLetters(std::string_view(w).substr(0, title.size()), title))
      return true;
  }
  return false;
}

namespace {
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
  while (titles + 1 < words.size() && isNameTitle(words[titles])) ++titles;
  n.prefix = joined(words, 0, titles);
  if (!words.empty()) {
    n.given = joined(words, titles, words.size() - 1);
    n.family = words.back();
  }
  n.display = words.empty() ? n.nickname : joined(words, 0, words.size());
  return n;
}
