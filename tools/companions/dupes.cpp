// quorbanel-dupes: groups of likely duplicate records by the rules of likeness.h: the
// same phone key, the same e-mail address, or the same postal code with similar company
// or contact names.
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
#include "tools/companions/likeness.h"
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

constexpr int kListed = 20;  // members shown per group

// A key of one record for one rule; keys compare as bytes. The postal code (16
// characters at most) and a compared name (30) fit whole, so that the grouping follows the
// rules of likeness.h to the last character.
struct Key {
  uint64_t head;  // hash of the key's first part (all of it, or the postal code): sorting by
                  // it keeps equal first parts together and ends most comparisons at once
  char k[48];
  int r;
};
bool keyLess(const Key& a, const Key& b) {
  if (a.head != b.head) return a.head < b.head;
  int c = std::memcmp(a.k, b.k, sizeof a.k);
  return c != 0 ? c < 0 : a.r < b.r;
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
  LikenessKeys keys = likenessKeys(slot);
  if (!keys.phone.empty()) putKey(g->phone, keys.phone, "", r);
  if (!keys.email.empty()) putKey(g->email, keys.email, "", r);
  if (!keys.company.empty()) putKey(g->company, keys.post, keys.company, r);
  if (!keys.contact.empty()) putKey(g->contact, keys.post, keys.contact, r);
}

// Whether b has a's postal code and a name that a's starts (a sorts first).
bool similar(const Key& a, const Key& b) {
  size_t n = strnlen(a.k, sizeof a.k);
  if (std::memcmp(a.k, b.k, n + 1 < sizeof a.k ? n + 1 : sizeof a.k) != 0) return false;  // the postal code
  size_t room = sizeof a.k - std::min(n + 1, sizeof a.k);
  std::string_view x(a.k + n + 1, strnlen(a.k + n + 1, room)), y(b.k + n + 1, strnlen(b.k + n + 1, room));
  return startsName(y, x);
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
  const Pass passes[] = {{&g.phone, 1u << static_cast<int>(Likeness::kPhone), equalKey},
                         {&g.email, 1u << static_cast<int>(Likeness::kEmail), equalKey},
                         {&g.company, 1u << static_cast<int>(Likeness::kCompany), similar},
                         {&g.contact, 1u << static_cast<int>(Likeness::kContact), similar}};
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
    for (int k = 0; k < kLikenesses; ++k)
      if (grp.reasons & 1u << k)
        reasons += (reasons.empty() ? "" : "; ") + std::string(likenessText(static_cast<Likeness>(k)));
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
