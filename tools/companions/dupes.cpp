// quorbanel-dupes: groups of likely duplicate records by the rules of likeness.h: the
// same phone key, the same e-mail address, or the same postal code with similar company
// or contact names.
#include <algorithm>
#include <cerrno>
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
#include "store/wholefiles.h"
#include "tools/companions/likeness.h"
#include "tools/companions/merge.h"
#include "tools/companions/report.h"
#include "tools/companions/text.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-dupes DIR\n"
    "       quorbanel-dupes [--dry-run] --merge DIR KEEP OTHER\n"
    "       quorbanel-dupes [--dry-run] --unmerge DIR KEEP\n"
    "       quorbanel-dupes [--dry-run] --merge-groups DIR FILE\n";
constexpr const char* kHelp =
    "Lists groups of likely duplicate records in the store of the working directory DIR: the\n"
    "same phone number, the same e-mail address, or the same postal code with similar company\n"
    "or contact names. Each group shows its record numbers and names, most likely first.\n"
    "  --merge DIR KEEP OTHER  merges record OTHER into record KEEP: KEEP's empty lines take\n"
    "                   OTHER's and lines that differ go to KEEP's notes file; the key ticks are\n"
    "                   joined; the earlier first date and the later second date are kept; the\n"
    "                   diaries are merged by date (entries that do not fit go to the notes);\n"
    "                   empty data values are filled (others that differ go to the notes);\n"
    "                   OTHER's notes file is appended to KEEP's and OTHER's dossier kept beside\n"
    "                   KEEP's (dossiers/D000012-2.odt). OTHER is then deleted: it stays\n"
    "                   listed, and quorbanel-undelete can bring it back. The store's part is\n"
    "                   one journalled operation: a kill or a power cut leaves the store as\n"
    "                   before or merged, and the next merge finishes the notes and dossier.\n"
    "                   Record 1, the sender, is never OTHER.\n"
    "  --unmerge DIR KEEP  undoes the last merge into KEEP, byte for byte, from the merge log\n"
    "                   reports/merges.txt (which keeps KEEP's old slot): refused when KEEP or\n"
    "                   the merged record has changed since.\n"
    "  --merge-groups DIR FILE  merges the groups of FILE, a report of this command that you\n"
    "                   have marked: put a * before the number of the record to keep in each\n"
    "                   group to merge, and delete the lines of the records that are not\n"
    "                   duplicates; a group without a * is left alone, and a record whose line\n"
    "                   no longer matches the store is passed over. One journalled operation.\n"
    "  --dry-run        says what would change and changes nothing.\n"
    "The program must not be running on DIR when records are merged. A relative FILE names a\n"
    "file where the command is given.\n"
    "Exit status: listing: 0 no groups, 1 groups found, 2 the store could not be read;\n"
    "merging: 0 done, 1 refused or passed over, 2 a failure.\n";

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

// A group member's line after its record number, as the report shows it.
std::string memberText(const unsigned char* slot) {
  return shown(slot, kCompanyLine) + " | " + shown(slot, kContactLine) + " | " + shown(slot, kPostCodeLine) + " | " +
         shown(slot, kPhoneLine) + " | " + shown(slot, kEmailLine);
}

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

bool recordNumber(const char* s, int* r) {
  char* end = nullptr;
  long n = std::strtol(s, &end, 10);
  if (!*s || *end || n < 1 || n > kMaxRecords) return false;
  *r = static_cast<int>(n);
  return true;
}

// The pairs of a marked group report: in each group, every member line left in it
// merged into the one marked with "*", when its text is still what the store gives.
std::vector<MergePair> markedPairs(const Store& s, const std::string& text, int* passedOver) {
  int unmarked = 0;
  std::vector<MergePair> pairs;
  struct Member {
    int r;
    bool marked;
    std::string rest;
    long line;
  };
  std::vector<Member> group;
  std::string title;
  unsigned char slot[nameLineAt(kNameLines)];
  auto endGroup = [&] {
    int keep = 0, marks = 0;
    for (const Member& m : group) marks += m.marked, keep = m.marked ? m.r : keep;
    if (!group.empty() && marks > 1) {
      reportLine(stderr, "quorbanel-dupes: %s: more than one record marked to keep; left alone\n", title.c_str());
      ++*passedOver;
    }
    unmarked += !group.empty() && marks == 0;
    for (const Member& m : marks == 1 ? group : std::vector<Member>{}) {
      bool same = m.r <= s.recordCount;
      if (same) {
        storeRead(s, StoreFile::kRecords, slot, sizeof slot, recordAt(m.r));
        same = m.rest == memberText(slot);
      }
      if (!same) {
        reportLine(stderr, "quorbanel-dupes: line %ld: record %d is not as the report shows it; %s\n", m.line, m.r,
                   m.marked ? "its group is left alone" : "passed over");
        ++*passedOver;
        if (m.marked) {
          std::erase_if(pairs, [&](const MergePair& p) { return p.keep == m.r; });
          break;
        }
        continue;
      }
      if (!m.marked) pairs.push_back({keep, m.r});
    }
    group.clear();
  };
  long lineNo = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string l = text.substr(at, nl - at);
    at = nl + 1;
    ++lineNo;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.rfind("group ", 0) == 0) {
      endGroup();
      title = l.substr(0, l.find(':'));
      continue;
    }
    size_t p = l.find_first_not_of(' ');
    if (p == std::string::npos || title.empty()) continue;
    bool marked = l[p] == '*';
    if (marked) p = l.find_first_not_of(' ', p + 1);
    size_t digits = p == std::string::npos ? p : l.find_first_not_of("0123456789", p);
    int r = 0;
    if (p == std::string::npos || digits == p || digits == std::string::npos || l.compare(digits, 2, "  ") != 0 ||
        !recordNumber(l.substr(p, digits - p).c_str(), &r))
      continue;  // "... and 3 more", the summary, or anything else
    group.push_back({r, marked, l.substr(digits + 2), lineNo});
  }
  endGroup();
  if (unmarked)
    reportLine(stdout, "%d group%s without a record marked with * to keep: left alone\n", unmarked,
               unmarked == 1 ? "" : "s");
  return pairs;
}

// --merge, --unmerge and --merge-groups.
int mergeMain(int argc, char** argv, StoreFs& fs) {
  bool dry = false;
  std::vector<std::string> a;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dry-run") == 0) dry = true;
    else a.push_back(argv[i]);
  }
  int keep = 0, other = 0;
  bool merge = a.size() == 4 && a[0] == "--merge", unmerge = a.size() == 3 && a[0] == "--unmerge",
       groups = a.size() == 3 && a[0] == "--merge-groups";
  if ((!merge && !unmerge && !groups) || a[1].empty() || a[1][0] == '-' ||
      (merge && (!recordNumber(a[2].c_str(), &keep) || !recordNumber(a[3].c_str(), &other))) ||
      (unmerge && !recordNumber(a[2].c_str(), &keep))) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string marked;
  if (groups && !readWholeFile(fs, a[2], marked)) {
    reportLine(stderr, "quorbanel-dupes: cannot read %s: %s\n", a[2].c_str(), std::strerror(errno));
    return 2;
  }
  std::string problem;
  std::unique_ptr<Store> store =
      openTools(fs, a[1].c_str(), dry ? StoreAccess::kReadOnly : StoreAccess::kUpdate, &problem);
  if (store) problem = dry ? recordFileProblem(*store) : recordsWritableProblem(*store, a[1].c_str());
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-dupes: %s\n", problem.c_str());
    return 2;
  }
  if (!dry) finishMerges(*store);  // what a merge or an unmerge cut short left, first
  int status;
  if (unmerge) {
    status = unmergeRecord(*store, keep, dry);
  } else if (merge) {
    status = mergeRecords(*store, {{keep, other}}, dry, false);
  } else {
    int passedOver = 0;
    std::vector<MergePair> pairs = markedPairs(*store, marked, &passedOver);
    status = mergeRecords(*store, pairs, dry, true);
    if (status == 0 && passedOver) status = 1;
  }
  store.reset();
  return status;
}
}  // namespace

int dupesMain(int argc, char** argv, StoreFs& fs) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--dry-run") == 0)) return mergeMain(argc, argv, fs);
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
      reportLine(stdout, "  %7d  %s\n", r, memberText(slot).c_str());
    }
    if (grp.members.size() > kListed) reportLine(stdout, "  ... and %zu more\n", grp.members.size() - kListed);
  }
  reportLine(stdout, "%zu groups of likely duplicates\n", groups.size());
  store.reset();
  return groups.empty() ? 0 : 1;
}
