#include "tools/companions/recordmatch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "store/layout.h"
#include "store/record.h"
#include "store/sender.h"
#include "store/walk.h"
#include "tools/companions/text.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr int kRecordBits = 20;  // kMaxRecords fits: the lower bits of a key
constexpr uint64_t kRecordMask = (uint64_t{1} << kRecordBits) - 1, kHashMask = ~kRecordMask;
static_assert(kMaxRecords <= static_cast<int>(kRecordMask), "a record number fits the lower bits of a key");

uint64_t hashOf(int kind, std::string_view key) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  h = (h ^ static_cast<unsigned char>(kind)) * 1099511628211ull;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  return h & kHashMask;
}

std::string_view firstWord(std::string_view name) { return name.substr(0, name.find(' ')); }

// The key a record is looked up by for each rule it can take part in (0 for none): a
// name beside the postal code by its first word, which any name it is similar to begins
// with too.
uint64_t keyOf(const LikenessKeys& k, int rule) {
  switch (static_cast<Likeness>(rule)) {
    case Likeness::kPhone: return k.phone.empty() ? 0 : hashOf(rule, k.phone);
    case Likeness::kEmail: return k.email.empty() ? 0 : hashOf(rule, k.email);
    case Likeness::kCompany:
      return k.company.empty() ? 0 : hashOf(rule, k.post + '\n' + std::string(firstWord(k.company)));
    case Likeness::kContact:
      return k.contact.empty() ? 0 : hashOf(rule, k.post + '\n' + std::string(firstWord(k.contact)));
  }
  return 0;
}

std::string_view lineOf(const unsigned char* slot, int n) {
  const unsigned char* at = slot + nameLineAt(n);
  return {reinterpret_cast<const char*>(at + 1), static_cast<size_t>(std::min<int>(at[0], kLineLimits[n]))};
}

void setLine(unsigned char* slot, int n, std::string_view text) {
  unsigned char* at = slot + nameLineAt(n);
  std::memset(at, 0, kNameLineBytes);
  at[0] = static_cast<unsigned char>(text.size());
  std::memcpy(at + 1, text.data(), text.size());
}

// A line's words as they are compared: letters in capitals and digits only (a phone
// number's digits only, as one word), so that "01134 960000" is "0113 496 0000" and
// "leeds" is "Leeds".
std::vector<std::string> wordsOf(std::string_view s, int n) {
  std::vector<std::string> words(1);
  for (unsigned char c : s) {
    char f = 0;
    if (c >= '0' && c <= '9') f = static_cast<char>(c);
    else if (n == kPhoneLine || n == kMobileLine) continue;
    else if (std::isalpha(c)) f = static_cast<char>(std::toupper(c));
    else if (c >= 0xE0 && c != 0xF7) f = static_cast<char>(c - 0x20);  // ISO-8859-1 small letters
    else if (c >= 0xC0) f = static_cast<char>(c);
    if (f) words.back() += f;
    else if (!words.back().empty()) words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Whether the row's line says nothing the stored one does not: every word of it is
// among the stored line's ("Orchard Catering" beside "Orchard Catering & Sons").
bool saysNothingNew(std::string_view stored, std::string_view theirs, int n) {
  std::vector<std::string> have = wordsOf(stored, n);
  for (const std::string& w : wordsOf(theirs, n))
    if (std::find(have.begin(), have.end(), w) == have.end()) return false;
  return true;
}

bool blank(const unsigned char* p, int n) {
  return std::all_of(p, p + n, [](unsigned char c) { return c == 0 || c == ' '; });
}

// A length-byte text (diary entry text, data value) as it is.
std::string_view textAt(const unsigned char* p, int limit) {
  return {reinterpret_cast<const char*>(p + 1), static_cast<size_t>(std::min<int>(p[0], limit))};
}
}  // namespace

const char* matchRuleText(int rule) {
  return rule == kByUid ? "same UID" : likenessText(static_cast<Likeness>(rule));
}

StoreMatcher::StoreMatcher(const Store& store, const StoreIdentities& ids)
    : ids_(ids), live_(static_cast<size_t>(std::max(store.recordCount, 0)) + 1, false) {
  visitAllSlots(store, "reading records", [&](int r, const unsigned char* slot, long n) {
    if (r == kSenderRecord || !liveSlot(slot, n)) return false;
    live_[r] = true;
    LikenessKeys keys = likenessKeys(slot);
    for (int rule = 0; rule < kLikenesses; ++rule)
      if (uint64_t h = keyOf(keys, rule)) keys_.push_back(h | static_cast<uint64_t>(r));
    return false;
  });
  std::sort(keys_.begin(), keys_.end());
}

StoreMatcher::Match StoreMatcher::find(const unsigned char* row, const std::string& uid,
                                       const Current& current) const {
  unsigned char lines[nameLineAt(kNameLines)];
  int r = 0;
  uint32_t generation = 0;
  // A slot deleted when the store was read, and taken by a new record since, has that
  // record in it, which the UID does not name.
  if (!uid.empty() && parseRecordUid(uid, ids_.store, &r, &generation) && r < static_cast<int>(live_.size()) &&
      generation == ids_.of(r).generation) {
    if (r == kSenderRecord) return {r, kByUid};
    if (live_[r] && current(r, lines)) return {r, kByUid};
  }
  // The rules in their order: the first that holds for any record gives the match, and
  // the records sharing its key come in record order.
  LikenessKeys mine = likenessKeys(row);
  for (int rule = 0; rule < kLikenesses; ++rule) {
    uint64_t h = keyOf(mine, rule);
    if (!h) continue;
    for (auto at = std::lower_bound(keys_.begin(), keys_.end(), h); at != keys_.end() && (*at & kHashMask) == h;
         ++at) {
      int c = static_cast<int>(*at & kRecordMask);
      if (current(c, lines) && likeness(mine, likenessKeys(lines)) == rule) return {c, rule};
    }
  }
  return {};
}

SlotUpdate updateSlot(unsigned char* stored, const unsigned char* row, bool rowCode, bool rowProfile,
                      const StoreNames& names) {
  SlotUpdate u;
  auto differs = [&](const std::string& label, const std::string& value, const std::string& had) {
    u.differs.push_back({label, value});
    u.had.push_back(had);
  };
  for (int n = 0; n < kNameLines; ++n) {
    std::string_view theirs = lineOf(row, n), line = lineOf(stored, n);
    if (theirs.empty() || (n == kSearchCodeLine && !rowCode)) continue;
    if (line.empty()) {
      setLine(stored, n, theirs);
      ++u.filled;
    } else if (!saysNothingNew(line, theirs, n)) {
      differs(kLineLabel[n], latin1ToUtf8(theirs), latin1ToUtf8(line));
    }
  }
  if (!rowProfile) return u;
  std::vector<std::string> cells, ours;  // the row's and the record's profile as the csv export writes them
  putProfileColumns(row, names, cells);
  putProfileColumns(stored, names, ours);
  std::vector<std::string> header = profileHeader(names);
  for (int k = 0; k < kKeyCount; ++k) {
    unsigned char* w = stored + kValueWords + 2 * k;
    const unsigned char* theirs = row + kValueWords + 2 * k;
    unsigned have = w[0] << 8 | w[1], add = (theirs[0] << 8 | theirs[1]) & ~have;
    u.ticked += __builtin_popcount(add);
    w[0] = static_cast<unsigned char>((have | add) >> 8);
    w[1] = static_cast<unsigned char>(have | add);
  }
  // SIC, selector code and dates: an empty one takes the row's.
  struct Field {
    int at, bytes, column;
  };
  for (Field f : {Field{kSicAt, 4, kSicColumn}, Field{kSelectorAt, kSelectorBytes, kSelectorColumn},
                  Field{kProfileDateAt, kDateBytes, kFirstDateColumn},
                  Field{kProfileDateAt + kDateBytes, kDateBytes, kSecondDateColumn}}) {
    if (blank(row + f.at, f.bytes)) continue;
    if (blank(stored + f.at, f.bytes)) {
      std::memcpy(stored + f.at, row + f.at, static_cast<size_t>(f.bytes));
      ++u.profile;
    } else if (std::memcmp(stored + f.at, row + f.at, static_cast<size_t>(f.bytes)) != 0) {
      differs(header[f.column], cells[f.column], ours[f.column]);
    }
  }
  // The diary: the row's entries the record does not hold, after its own while there is room.
  auto entry = [](unsigned char* slot, int e) { return slot + kDiaryAt + kDiaryEntryBytes * e; };
  int used = 0;
  while (used < kDiaryEntries && entry(stored, used)[kDiaryTextAt] != 0) ++used;
  const int held = used;
  for (int e = 0; e < kDiaryEntries; ++e) {
    const unsigned char* theirs = row + kDiaryAt + kDiaryEntryBytes * e;
    if (theirs[kDiaryTextAt] == 0) break;
    bool known = false;
    for (int o = 0; o < held && !known; ++o)
      known = std::memcmp(entry(stored, o), theirs, kDiaryTextAt) == 0 &&
              textAt(entry(stored, o) + kDiaryTextAt, kDiaryTextMax) == textAt(theirs + kDiaryTextAt, kDiaryTextMax);
    if (known) continue;
    if (used < kDiaryEntries) {
      std::memcpy(entry(stored, used++), theirs, kDiaryEntryBytes);
      ++u.diary;
    } else {
      std::string date = isoDate(theirs);
      differs("Diary", (date.empty() ? "" : date + " ") + latin1ToUtf8(textAt(theirs + kDiaryTextAt, kDiaryTextMax)),
              "sixteen entries");
    }
  }
  for (int d = 0; d < kDataValues; ++d) {
    unsigned char* value = stored + kDataAt + kDataValueBytes * d;
    const unsigned char* theirs = row + kDataAt + kDataValueBytes * d;
    std::string_view t = textAt(theirs, kDataValueMax), o = textAt(value, kDataValueMax);
    if (t.empty() || t == o) continue;
    if (o.empty()) {
      std::memcpy(value, theirs, kDataValueBytes);
      ++u.data;
    } else {
      differs(header[kDataColumn + d], latin1ToUtf8(t), latin1ToUtf8(o));
    }
  }
  return u;
}
