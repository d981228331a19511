#include "tests/support/regions_fixtures.h"

#include <algorithm>
#include <cctype>

#include "tests/support/filebytes.h"

namespace {
std::string fixed(const std::string& s, size_t n) { return (s + std::string(n, '\0')).substr(0, n); }
}  // namespace

void writeRecords(const std::vector<TestRec>& recs) {
  std::string nad = be32(static_cast<uint32_t>(recs.size())) + std::string(2044, '\0');
  std::vector<std::pair<std::string, int>> post;
  for (size_t i = 0; i < recs.size(); ++i) {
    const TestRec& t = recs[i];
    std::string slot(2048, '\0');
    std::string company = lenText("CO" + std::to_string(i + 1));
    if (t.deleted) company[0] = static_cast<char>(company[0] | 0x80);
    slot.replace(0, company.size(), company);
    std::string pc = lenText(t.post);
    slot.replace(192, pc.size(), pc);
    slot.replace(448, 4, be32(t.date));
    for (auto [k, w] : t.words) slot.replace(456 + 2 * k, 2, be16(w));
    slot.replace(488, 4, be32(static_cast<uint32_t>(t.sic)));
    slot.replace(492, 20, fixed(t.selector, 20));
    nad += slot;
    if (!t.deleted) post.push_back({fixed(t.post, 16), static_cast<int>(i + 1)});
  }
  std::stable_sort(post.begin(), post.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::string head = be32(static_cast<uint32_t>(post.size())) + std::string(28, '\0');
  std::string pix = head, blank = head;
  for (auto& [key, r] : post) {
    pix += key + std::string(12, '\0') + be32(static_cast<uint32_t>(r));
    blank += std::string(28, '\0') + be32(static_cast<uint32_t>(r));
  }
  writeFile("db/contacts.nad", nad);
  writeFile("db/contacts.post", pix);
  writeFile("db/contacts.name", blank);
  writeFile("db/contacts.fone", blank);
  writeFile("db/contacts.del", be32(0));
}

uint32_t packed(int y, int m, int d) { return static_cast<uint32_t>(y) << 16 | m << 8 | d; }

void writeKeys(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& values) {
  std::string keys(9216, '\0');
  for (size_t k = 0; k < names.size(); ++k) keys.replace(32 * k, names[k].size() + 1, lenText(names[k]));
  for (size_t k = 0; k < values.size(); ++k)
    for (size_t v = 0; v < values[k].size(); ++v)
      keys.replace(512 * (k + 1) + 32 * v, values[k][v].size() + 1, lenText(values[k][v]));
  writeFile("db/contacts.keys", keys);
}

std::string profileBytes(const std::vector<uint32_t>& sets, const std::string& sic, const std::string& sel,
                         const std::string& d1, const std::string& d2) {
  std::string b;
  for (int k = 0; k < 16; ++k) b += be32(k < static_cast<int>(sets.size()) ? sets[k] : 0);
  auto blanks = [](const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); };
  return b + blanks(sic, 5) + blanks(sel, 20) + blanks(d1, 11) + blanks(d2, 11);
}

std::string numbersBytes(const std::vector<int>& numbers) {
  std::string b = be32(static_cast<uint32_t>(numbers.size() + 1));
  for (int r : numbers) b += be32(static_cast<uint32_t>(r));
  return b;
}

bool createdLine(const std::string& text, const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) != 0 || text.size() < prefix.size() + 25) return false;
  const std::string t = text.substr(prefix.size(), 25);
  const std::string shape = "Aaa Aaa _9 99:99:99 9999\n";  // A capital, a small letter, 9 digit, _ blank or digit
  for (size_t i = 0; i < shape.size(); ++i) {
    char c = t[i], s = shape[i];
    bool ok = s == 'A'   ? std::isupper(static_cast<unsigned char>(c))
              : s == 'a' ? std::islower(static_cast<unsigned char>(c))
              : s == '9' ? std::isdigit(static_cast<unsigned char>(c))
              : s == '_' ? c == ' ' || std::isdigit(static_cast<unsigned char>(c))
                         : c == s;
    if (!ok) return false;
  }
  return true;
}

std::string afterFirstLine(const std::string& text) {
  size_t nl = text.find('\n');
  return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}
