// quorbanel-dupes: groups of likely duplicate records: the same phone key, the same
// e-mail address, or the same postal code with similar company or contact names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "store/record.h"
#include "tools/companions/text.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/tools.h"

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
  char k[48];
  int r;
};
bool keyLess(const Key& a, const Key& b) {
  int c = std::memcmp(a.k, b.k, sizeof a.k);
  return c != 0 ? c < 0 : a.r < b.r;
}

// Words a company or contact name is written with or without: dropped before comparing.
constexpr const char* kNoise[] = {"LTD", "LIMITED", "PLC", "LLP", "THE", "AND", "CO", "COMPANY", "INC",
                                  "GROUP", "UK", "MR",  "MRS", "MS",  "MISS", "DR",      "PROF", "SIR"};

std::string normalName(std::string latin1) {
  if (size_t hash = latin1.find('#'); hash != std::string::npos) latin1.erase(hash);
  std::string code = deriveCode(latin1), out;
  size_t at = 0;
  while (at < code.size()) {
    size_t end = code.find(' ', at);
    if (end == std::string::npos) end = code.size();
    std::string word = code.substr(at, end - at);
    at = end + 1;
    if (std::find_if(std::begin(kNoise), std::end(kNoise), [&](const char* n) { return word == n; }) != std::end(kNoise))
      continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string line(const unsigned char* slot, int n, int limit) {
  return std::string(reinterpret_cast<const char*>(slot + 32 * n + 1), std::min<int>(slot[32 * n], limit));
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
  v.push_back(k);
}

void gather(int r, const unsigned char* slot, void* ctx) {
  if (slot[0] & 0x80) return;
  auto* g = static_cast<Gather*>(ctx);
  unsigned char phone[16];
  slotKey(slot, 2, phone);
  int digits = 0, nonzero = 0;
  for (unsigned char c : phone) {
    digits += c >= '0' && c <= '9';
    nonzero += c >= '1' && c <= '9';
  }
  if (digits >= 6 && nonzero > 0) putKey(g->phone, std::string(reinterpret_cast<char*>(phone), 16), "", r);
  std::string mail = line(slot, 9, 30);
  for (char& c : mail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  mail.erase(std::remove(mail.begin(), mail.end(), ' '), mail.end());
  if (mail.find('@') != std::string::npos && mail.find('@') > 0) putKey(g->email, mail, "", r);
  std::string post = deriveCode(line(slot, 6, 16));
  post.erase(std::remove(post.begin(), post.end(), ' '), post.end());
  if (post.empty()) return;
  std::string company = normalName(line(slot, 0, 30)), contact = normalName(line(slot, 11, 30));
  if (!company.empty()) putKey(g->company, post, company, r);
  if (!contact.empty()) putKey(g->contact, post, contact, r);
}

int root(std::vector<int>& up, int r) {
  while (up[r] != r) r = up[r] = up[up[r]];
  return r;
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

int dupesMain(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string problem = openTools(argv[1], false);
  if (problem.empty()) problem = recordFileProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "quorbanel-dupes: %s\n", problem.c_str());
    closeTools();
    return 2;
  }
  Gather g;
  walkSlots(1, RD, "reading records", gather, &g);
  std::vector<int> up(static_cast<size_t>(RD) + 1);
  std::iota(up.begin(), up.end(), 0);
  std::vector<unsigned> why(static_cast<size_t>(RD) + 1, 0);  // evidence per record, gathered at the roots later
  struct Pass {
    std::vector<Key>* keys;
    unsigned reason;
    bool (*joins)(const Key&, const Key&);
  };
  for (Pass pass : {Pass{&g.phone, kPhone, equalKey}, Pass{&g.email, kEmail, equalKey},
                    Pass{&g.company, kCompany, similar}, Pass{&g.contact, kContact, similar}}) {
    std::vector<Key>& v = *pass.keys;
    std::sort(v.begin(), v.end(), keyLess);
    for (size_t i = 1; i < v.size(); ++i) {
      if (!pass.joins(v[i - 1], v[i])) continue;
      int a = root(up, v[i - 1].r), b = root(up, v[i].r);
      why[v[i - 1].r] |= pass.reason;
      why[v[i].r] |= pass.reason;
      if (a != b) up[std::max(a, b)] = std::min(a, b);
    }
  }
  struct Group {
    std::vector<int> members;
    unsigned reasons = 0;
  };
  std::vector<int> groupOf(static_cast<size_t>(RD) + 1, -1);
  std::vector<Group> groups;
  for (int r = 1; r <= RD; ++r) {
    if (!why[r]) continue;
    int top = root(up, r);
    if (groupOf[top] < 0) {
      groupOf[top] = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    Group& grp = groups[groupOf[top]];
    grp.members.push_back(r);
    grp.reasons |= why[r];
  }
  // Most likely first: more kinds of evidence, then smaller groups, then record order.
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    int ea = __builtin_popcount(a.reasons), eb = __builtin_popcount(b.reasons);
    if (ea != eb) return ea > eb;
    if (a.members.size() != b.members.size()) return a.members.size() < b.members.size();
    return a.members[0] < b.members[0];
  });
  long records = 0;
  unsigned char slot[512];
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& grp = groups[i];
    records += static_cast<long>(grp.members.size());
    std::string reasons;
    for (int k = 0; k < 4; ++k)
      if (grp.reasons & 1u << k) reasons += (reasons.empty() ? "" : "; ") + std::string(kReason[k]);
    std::printf("group %zu: %zu records: %s\n", i + 1, grp.members.size(), reasons.c_str());
    for (size_t m = 0; m < grp.members.size() && m < kListed; ++m) {
      int r = grp.members[m];
      preadStore(FR, slot, sizeof slot, static_cast<long>(r) * kSlot);
      std::printf("  %7d  %s | %s | %s | %s | %s\n", r, toUtf8(line(slot, 0, 30)).c_str(), toUtf8(line(slot, 11, 30)).c_str(),
                  toUtf8(line(slot, 6, 16)).c_str(), toUtf8(line(slot, 7, 16)).c_str(), toUtf8(line(slot, 9, 30)).c_str());
    }
    if (grp.members.size() > kListed) std::printf("  ... and %zu more\n", grp.members.size() - kListed);
  }
  std::printf("%zu groups of likely duplicates, %ld records in them\n", groups.size(), records);
  closeTools();
  return groups.empty() ? 0 : 1;
}
