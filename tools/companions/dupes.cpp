// quorbanel-dupes: groups of likely duplicate records: the same phone key, the same
// e-mail address, or the same postal code with similar company or contact names.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "store/index.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/walk.h"
#include "tools/companions/report.h"
#include "tools/companions/text.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr const char* kUsage = "usage: quorbanel-dupes DIR\n";
constexpr const char* kHelp =
    "Lists groups of likely duplicate records in the store of the working directory DIR: the\n"
    "same phone number, the same e-mail address, or the same postal code with similar company\n"
    "or contact names. Each group shows its record numbers and names, most likely first. It\n"
    "only reports: delete records in the program.\n"
    "Exit status: 0 no groups, 1 groups found, 2 the store could not be read.\n";

enum : unsigned { kPhone = 1, kEmail = 2, kCompany = 4, kContact = 8 };
constexpr const char* kReason[] = {"same phone number", "same e-mail address", "same postal code, similar company",
                                   "same postal code, similar contact"};
constexpr int kListed = 20;  // members shown per group

// A key of one record for one kind of evidence; keys compare as bytes.
struct Key {
  uint64_t head;  // hash of the key's first part (all of it, or the postal code): sorting by
                  // it keeps equal first parts together and ends most comparisons at once
  char k[40];
  int r;
};
bool keyLess(const Key& a, const Key& b) {
  if (a.head != b.head) return a.head < b.head;
  int c = std::memcmp(a.k, b.k, sizeof a.k);
  return c != 0 ? c < 0 : a.r < b.r;
}

// Words a company or contact name is written with or without: dropped before comparing.
constexpr const char* kNoise[] = {"LTD",   "LIMITED", "PLC", "LLP", "THE", "AND",  "CO", "COMPANY", "INC",
                                  "GROUP", "UK",      "MR",  "MRS", "MS",  "MISS", "DR", "PROF",    "SIR"};

// Each ISO-8859-1 character as the capital letter or digit it is compared as (accents
// dropped), or a space for anything else.
struct Fold {
  unsigned char to[256];
  Fold() {
    for (int c = 0; c < 256; ++c) {
      std::string code = deriveCode(std::string(1, static_cast<char>(c)));
      unsigned char f = code.size() == 1 ? static_cast<unsigned char>(code[0]) : ' ';
      to[c] = (f >= 'A' && f <= 'Z') || (f >= '0' && f <= '9') ? f : ' ';
    }
  }
};
const Fold kFold;

// A company or contact name for comparing: folded, cut at its first "#", words of
// kNoise left out, one space between words.
std::string normalName(std::string_view text) {
  std::string out;
  char word[32];
  int w = 0;
  auto endWord = [&] {
    if (w == 0) return;
    bool noise = false;
    for (const char* x : kNoise) noise |= std::strlen(x) == static_cast<size_t>(w) && std::memcmp(x, word, w) == 0;
    if (!noise) {
      if (!out.empty()) out += ' ';
      out.append(word, w);
    }
    w = 0;
  };
  for (size_t i = 0; i < text.size() && text[i] != '#'; ++i) {
    unsigned char f = kFold.to[static_cast<unsigned char>(text[i])];
    if (f == ' ') endWord();
    else if (w < static_cast<int>(sizeof word)) word[w++] = static_cast<char>(f);
  }
  endWord();
  return out;
}

// Name line n of a slot, cut to the line's limit.
std::string_view line(const unsigned char* slot, int n) {
  const unsigned char* at = slot + nameLineAt(n);
  return {reinterpret_cast<const char*>(at + 1), static_cast<size_t>(std::min<int>(at[0], kLineLimits[n]))};
}

std::string shown(const unsigned char* slot, int n) { return latin1ToUtf8(line(slot, n)); }

struct Gather {
  std::vector<Key> phone, email, company, contact;
};

void putKey(std::vector<Key>& v, const std::string& a, const std::string& b, int r) {
  Key k{};
  std::memcpy(k.k, a.data(), std::min(a.size(), sizeof k.k));
  if (!b.empty()) {
    size_t at = std::min(a.size() + 1, sizeof k.k);
    std::memcpy(k.k + at, b.data(), std::min(b.size(), sizeof k.k - at));
  }
  k.r = r;
  k.head = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : a) k.head = (k.head ^ c) * 1099511628211ull;
  v.push_back(k);
}

void gather(Gather* g, int r, const unsigned char* slot) {
  unsigned char phone[kKey];
  slotKey(slot, 2, phone);
  int digits = 0, nonzero = 0;
  for (unsigned char c : phone) {
    digits += c >= '0' && c <= '9';
    nonzero += c >= '1' && c <= '9';
  }
  if (digits >= 6 && nonzero > 0) putKey(g->phone, std::string(reinterpret_cast<char*>(phone), kKey), "", r);
  std::string mail(line(slot, kEmailLine));
  for (char& c : mail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  mail.erase(std::remove(mail.begin(), mail.end(), ' '), mail.end());
  if (mail.find('@') != std::string::npos && mail.find('@') > 0) putKey(g->email, mail, "", r);
  std::string post;
  for (unsigned char c : line(slot, kPostCodeLine))
    if (unsigned char f = kFold.to[c]; f != ' ') post += static_cast<char>(f);
  if (post.empty()) return;
  std::string company = normalName(line(slot, kCompanyLine));
  std::string contact = normalName(line(slot, kContactLine));
  if (!company.empty()) putKey(g->company, post, company, r);
  if (!contact.empty()) putKey(g->contact, post, contact, r);
}

// Whether b is a or begins with a followed by a space (after the postal code part).
bool similar(const Key& a, const Key& b) {
  size_t n = strnlen(a.k, sizeof a.k);
  if (std::memcmp(a.k, b.k, n + 1 < sizeof a.k ? n + 1 : sizeof a.k) != 0) return false;  // the postal code
  const char* x = a.k + n + 1;
  const char* y = b.k + n + 1;
  size_t room = sizeof a.k - std::min(n + 1, sizeof a.k);
  size_t lx = strnlen(x, room), ly = strnlen(y, room);
  if (lx == 0 || lx > ly || std::memcmp(x, y, lx) != 0) return false;
  return lx == ly || y[lx] == ' ';
}

bool equalKey(const Key& a, const Key& b) { return std::memcmp(a.k, b.k, sizeof a.k) == 0; }
}  // namespace

int dupesMain(int argc, char** argv, StoreFs& fs) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string problem;
  std::unique_ptr<Store> store = openTools(fs, argv[1], StoreAccess::kReadOnly, &problem);
  if (store) problem = recordFileProblem(*store);
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-dupes: %s\n", problem.c_str());
    return 2;
  }
  Gather g;
  visitAllSlots(*store, "reading records", [&](int r, const unsigned char* slot, long n) {
    if (liveSlot(slot, n)) gather(&g, r, slot);
    return false;
  });
  // Each run of records sharing a key is a group; a set of records that several kinds of
  // evidence join is one group with all of them.
  struct Group {
    std::vector<int> members;
    unsigned reasons = 0;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> bySet;
  struct Pass {
    std::vector<Key>* keys;
    unsigned reason;
    bool (*joins)(const Key&, const Key&);
  };
  const Pass passes[] = {{&g.phone, kPhone, equalKey},
                         {&g.email, kEmail, equalKey},
                         {&g.company, kCompany, similar},
                         {&g.contact, kContact, similar}};
  {
    std::vector<std::thread> sorts;  // the four sorts are independent
    for (const Pass& pass : passes) sorts.emplace_back([v = pass.keys] { std::sort(v->begin(), v->end(), keyLess); });
    for (std::thread& t : sorts) t.join();
  }
  for (const Pass& pass : passes) {
    std::vector<Key>& v = *pass.keys;
    for (size_t i = 0, end; i < v.size(); i = end) {
      for (end = i + 1; end < v.size() && pass.joins(v[end - 1], v[end]);) ++end;
      if (end - i < 2) continue;
      std::vector<int> members;
      for (size_t k = i; k < end; ++k) members.push_back(v[k].r);
      std::sort(members.begin(), members.end());
      members.erase(std::unique(members.begin(), members.end()), members.end());
      if (members.size() < 2) continue;
      std::string set(reinterpret_cast<const char*>(members.data()), members.size() * sizeof(int));
      auto [at, fresh] = bySet.emplace(std::move(set), groups.size());
      if (fresh) groups.push_back({std::move(members), 0});
      groups[at->second].reasons |= pass.reason;
    }
  }
  // Most likely first: more kinds of evidence, then smaller groups, then record order.
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    int ea = __builtin_popcount(a.reasons), eb = __builtin_popcount(b.reasons);
    if (ea != eb) return ea > eb;
    if (a.members.size() != b.members.size()) return a.members.size() < b.members.size();
    return a.members[0] < b.members[0];
  });
  unsigned char slot[nameLineAt(kNameLines)];
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& grp = groups[i];
    std::string reasons;
    for (int k = 0; k < 4; ++k)
      if (grp.reasons & 1u << k) reasons += (reasons.empty() ? "" : "; ") + std::string(kReason[k]);
    reportLine(stdout, "group %zu: %zu records: %s\n", i + 1, grp.members.size(), reasons.c_str());
    for (size_t m = 0; m < grp.members.size() && m < kListed; ++m) {
      int r = grp.members[m];
      storeRead(*store, StoreFile::kRecords, slot, sizeof slot, recordAt(r));
      reportLine(stdout, "  %7d  %s | %s | %s | %s | %s\n", r, shown(slot, kCompanyLine).c_str(),
                 shown(slot, kContactLine).c_str(), shown(slot, kPostCodeLine).c_str(),
                 shown(slot, kPhoneLine).c_str(), shown(slot, kEmailLine).c_str());
    }
    if (grp.members.size() > kListed) reportLine(stdout, "  ... and %zu more\n", grp.members.size() - kListed);
  }
  reportLine(stdout, "%zu groups of likely duplicates\n", groups.size());
  store.reset();
  return groups.empty() ? 0 : 1;
}
