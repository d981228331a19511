#include "tests/support/store_check.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "tests/support/filebytes.h"

namespace {
constexpr long kSlotBytes = 2048;
constexpr int kLineOf[3] = {1, 6, 7};  // name line each index is built from
constexpr const char* kIndexFile[3] = {"contacts.name", "contacts.post", "contacts.fone"};

int be32at(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return -1;
  auto u = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[at + i])); };
  return static_cast<int>(u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3));
}

// Whole-key order: 16 bytes as signed characters, ending where both keys end (so the
// bytes after a zero byte never count, as in every comparison of the system).
int keyOrder(const char* a, const char* b) {
  for (size_t k = 0; k < 16; ++k) {
    signed char x = static_cast<signed char>(a[k]), y = static_cast<signed char>(b[k]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

std::string shown(const std::string& key) {
  std::string s;
  for (char c : key) {
    if (c == 0) break;
    s += c >= 32 && c < 127 ? c : '?';
  }
  return s;
}

// The 16-byte key index i must hold for record r, made in place: the check runs after
// every step of the fuzz and model tests, so it builds no strings while all is well.
void keyBytes(const StoreView& s, int r, int i, char out[16]) {
  std::fill(out, out + 16, '\0');
  if (!s.held(r)) return;
  size_t at = static_cast<size_t>(r) * kSlotBytes + 32 * kLineOf[i];
  size_t len = std::min<size_t>(std::min<size_t>(static_cast<unsigned char>(s.nad[at]), 31), 16);  // never line 0
  const char* text = s.nad.data() + at + 1;
  if (i < 2) {
    std::copy(text, text + len, out);
    return;
  }
  size_t n = 0;  // phone key: digits and "+", the last one first
  for (size_t k = len; k-- > 0;)
    if ((text[k] >= '0' && text[k] <= '9') || text[k] == '+') out[n++] = text[k];
}
}  // namespace

bool StoreView::held(int r) const { return r >= 1 && (r + 1L) * kSlotBytes <= static_cast<long>(nad.size()); }

bool StoreView::live(int r) const {
  return r <= recordCount && held(r) && !(static_cast<unsigned char>(nad[r * kSlotBytes]) & 0x80);
}

bool StoreView::flagged(int r) const {
  return r <= recordCount && held(r) && (static_cast<unsigned char>(nad[r * kSlotBytes]) & 0x80);
}

std::string StoreView::line(int r, int n) const {
  if (!held(r)) return {};
  size_t at = static_cast<size_t>(r) * kSlotBytes + 32 * n;
  size_t len = static_cast<unsigned char>(nad[at]) & (n == 0 ? 0x7F : 0xFF);
  return nad.substr(at + 1, std::min<size_t>(len, 31));
}

std::string StoreView::key(int r, int i) const {
  char k[16];
  keyBytes(*this, r, i, k);
  return {k, 16};
}

void readStoreInto(StoreView& s, const std::string& dir) {
  // The path and the bytes of an index file, then of the deleted list, in room kept
  // from one check to the next.
  static std::string path, f;
  auto file = [&](const char* name) -> const std::string& { return path.assign(dir).append("/db/").append(name); };
  readFileInto(file("contacts.nad"), s.nad);
  s.recordCount = be32at(s.nad, 0);
  for (int i = 0; i < 3; ++i) {
    readFileInto(file(kIndexFile[i]), f);
    s.count[i] = be32at(f, 0);
    long held = std::min<long>(s.count[i], static_cast<long>(f.size()) / 32 - 1);
    s.index[i].clear();
    s.index[i].reserve(static_cast<size_t>(std::max(held, 0L)));
    for (long e = 1; e <= held; ++e) {
      StoreView::Entry& en = s.index[i].emplace_back();
      f.copy(en.key.bytes, 16, static_cast<size_t>(e) * 32);
      en.rec = be32at(f, static_cast<size_t>(e) * 32 + 28);
    }
  }
  readFileInto(file("contacts.del"), f);
  s.deletedCount = be32at(f, 0);
  s.del.clear();
  for (long e = 1; e <= s.deletedCount && (e + 1) * 4 <= static_cast<long>(f.size()); ++e)
    s.del.push_back(be32at(f, e * 4));
}

StoreView readStore(const std::string& dir) {
  StoreView s;
  readStoreInto(s, dir);
  return s;
}

std::vector<std::string> storeProblems(const StoreView& s) {
  std::vector<std::string> bad;
  auto say = [&](const std::string& m) { bad.push_back(m); };
  if (s.recordCount < 0) {
    say("record file has no count");
    return bad;
  }
  if (s.recordCount > 0 && !s.held(s.recordCount))
    say("record " + std::to_string(s.recordCount) + " (RD) lies past the end of the record file");
  // Slots past the end of the file are neither live nor deleted: the walks stop there.
  int last = static_cast<int>(std::min<long>(s.recordCount, static_cast<long>(s.nad.size()) / kSlotBytes - 1));
  int lives = 0;
  for (int r = 1; r <= last; ++r) lives += s.live(r);
  for (int i = 0; i < 3; ++i) {
    std::string name = kIndexFile[i];
    if (s.count[i] != lives)
      say(name + " count " + std::to_string(s.count[i]) + ", live records " + std::to_string(lives));
    if (static_cast<long>(s.index[i].size()) < s.count[i]) say(name + " is shorter than its count");
    static std::vector<char> seen;                               // room kept from one check to the next
    seen.assign(static_cast<size_t>(std::max(last, 0)) + 1, 0);  // a live record is at most last
    for (size_t e = 0; e < s.index[i].size(); ++e) {
      const StoreView::Entry& en = s.index[i][e];
      auto at = [&] {
        return name + " entry " + std::to_string(e + 1) + " \"" + shown(en.key) + "\" rec " + std::to_string(en.rec);
      };
      if (e > 0 && keyOrder(s.index[i][e - 1].key.bytes, en.key.bytes) > 0) say(at() + " out of order");
      if (!s.live(en.rec)) {
        say(at() + ": not a live record");
        continue;
      }
      if (seen[static_cast<size_t>(en.rec)]) say(at() + ": second entry of the record");
      seen[static_cast<size_t>(en.rec)] = 1;
      char k[16];
      keyBytes(s, en.rec, i, k);
      if (keyOrder(en.key.bytes, k) != 0) say(at() + ": record's key is \"" + shown(s.key(en.rec, i)) + "\"");
    }
    for (int r = 1; r <= last; ++r)
      if (s.live(r) && !seen[static_cast<size_t>(r)]) say(name + " has no entry for record " + std::to_string(r));
  }
  if (s.deletedCount < 0) say("deleted list has no count");
  if (static_cast<long>(s.del.size()) < s.deletedCount) say("deleted list is shorter than its count");
  // Entries 1..last are marked in a table, any other number in a set.
  static std::vector<char> listed;
  listed.assign(static_cast<size_t>(std::max(last, 0)) + 1, 0);
  std::set<int> listedElse;
  for (int r : s.del) {
    if (!s.flagged(r)) say("deleted list holds " + std::to_string(r) + ", not a deleted slot 1..RD");
    bool again = r >= 1 && r <= last ? std::exchange(listed[static_cast<size_t>(r)], 1)
                                     : !listedElse.insert(r).second;
    if (again) say("deleted list holds " + std::to_string(r) + " twice");
  }
  for (int r = 1; r <= last; ++r)
    if (s.flagged(r) && !listed[static_cast<size_t>(r)]) say("deleted slot " + std::to_string(r) + " is not listed");
  return bad;
}

int rebuiltRecordCount(const std::string& nad) {
  long begun = std::min((static_cast<long>(nad.size()) + kSlotBytes - 1) / kSlotBytes - 1, 1048575L);
  int count = nad.size() >= 4 ? be32at(nad, 0) : -1;
  long last = 0;
  for (long r = begun; r >= 1 && !last; --r)
    for (long at = r * kSlotBytes; at < std::min<long>((r + 1) * kSlotBytes, static_cast<long>(nad.size())); ++at)
      if (nad[static_cast<size_t>(at)]) last = r;
  return count >= 0 && count <= begun && last <= count ? count : static_cast<int>(last);
}

std::vector<std::string> soundStoreFiles(std::string nad) {
  StoreView s;
  s.recordCount = rebuiltRecordCount(nad);
  size_t whole = (static_cast<size_t>(s.recordCount) + 1) * kSlotBytes;
  if (nad.size() < whole) nad.resize(whole, '\0');
  nad.replace(0, 4, be32(static_cast<uint32_t>(s.recordCount)));
  s.nad = std::move(nad);
  std::vector<std::string> files = {s.nad};
  for (int i = 0; i < 3; ++i) {
    std::vector<StoreView::Entry> entries;
    for (int r = 1; r <= s.recordCount; ++r)
      if (s.live(r)) {
        StoreView::Entry& e = entries.emplace_back();
        keyBytes(s, r, i, e.key.bytes);
        e.rec = r;
      }
    std::stable_sort(entries.begin(), entries.end(), [](const StoreView::Entry& a, const StoreView::Entry& b) {
      return keyOrder(a.key.bytes, b.key.bytes) < 0;
    });
    std::string f = be32(static_cast<uint32_t>(entries.size())) + std::string(28, '\0');
    for (const StoreView::Entry& e : entries)
      f.append(e.key.bytes, 16).append(12, '\0').append(be32(static_cast<uint32_t>(e.rec)));
    files.push_back(std::move(f));
  }
  std::string del;
  for (int r = 1; r <= s.recordCount; ++r)
    if (s.flagged(r)) del += be32(static_cast<uint32_t>(r));
  files.push_back(be32(static_cast<uint32_t>(del.size() / 4)) + del);
  return files;
}

// Pieces are appended one by one: GCC 12 at -O3 takes `" " + std::string&&` for an
// overlapping copy (-Wrestrict), and appending builds no temporaries anyway.
std::string storeContent(const StoreView& s) {
  std::string c = "RD " + std::to_string(s.recordCount) + "\n";
  for (int r = 1; r <= s.recordCount && s.held(r); ++r) {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a over the whole slot
    for (long k = 0; k < kSlotBytes; ++k)
      h = (h ^ static_cast<unsigned char>(s.nad[r * kSlotBytes + k])) * 1099511628211ULL;
    c += "record " + std::to_string(r) + (s.flagged(r) ? " deleted" : "") + " #" + std::to_string(h) + ":";
    for (int n = 0; n < 14; ++n) c.append(" ").append(shown(s.line(r, n) + std::string(1, '\0'))).append("|");
    c += "\n";
  }
  for (int i = 0; i < 3; ++i) {
    c += std::string(kIndexFile[i]) + " " + std::to_string(s.count[i]) + ":";
    for (const StoreView::Entry& e : s.index[i])
      c.append(" ").append(shown(e.key)).append("=").append(std::to_string(e.rec));
    c += "\n";
  }
  c += "deleted " + std::to_string(s.deletedCount) + ":";
  for (int r : s.del) c.append(" ").append(std::to_string(r));
  return c + "\n";
}

std::string joined(const std::vector<std::string>& faults) {
  std::string s;
  for (const std::string& f : faults) s += f + "\n";
  return s;
}
