// Target profiles: the profile files, the four profile tests, SAVE and LIST, and the
// profile target list written in one pass over the record file.
#include <cstring>

#include "shell/message.h"
#include "store/dates.h"
#include "store/keys.h"
#include "store/record.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tabs/targets/targets.h"

namespace {
constexpr int kTested = kSelectorAt + kSelectorBytes;  // the tests read nothing after the selector code

// The name pattern with the digit of file n (0..4, else 0) at `at`.
void putDigit(char* pattern, int at, int n) { pattern[at] = static_cast<char>('0' + (n < 0 || n > 4 ? 0 : n)); }
}  // namespace

DateWindow dateWindowOf(const TargetProfile& p) {
  DateWindow w;
  w.hasStart = p.start[1] != ' ';
  w.hasEnd = p.end[1] != ' ';
  w.start = w.hasStart ? packDateText(p.start, 11) : 0;
  w.end = w.hasEnd ? packDateText(p.end, 11) : 0;
  return w;
}

TargetProfile loadTargetProfile(const Store& store, int n) {
  char name[] = "key/keytarg0.dat";
  putDigit(name, 11, n);
  unsigned char b[kTargetProfileBytes];
  size_t got = readWhole(store.fs, store.path(name), b, sizeof b);
  if (got < sizeof b) {  // missing or short: the empty profile, which selects every live record
    std::memset(b, 0, 64);
    std::memset(b + 64, ' ', kTargetProfileBytes - 64);
  }
  TargetProfile p;
  for (int k = 0; k < 16; ++k) p.valueSets[k] = static_cast<int>(getBE32(b + 4 * k) & 0xFFFF);
  std::memcpy(p.sic, b + 64, 5);
  std::memcpy(p.selector, b + 69, 20);
  std::memcpy(p.start, b + 89, 11);
  std::memcpy(p.end, b + 100, 11);
  return p;
}

int saveTargetProfile(Store& store, const TargetsPage& page) {
  char name[] = "key/keytarg0.dat";
  putDigit(name, 11, page.profileNumber);
  OutputFile f = createFile(store.fs, store.path(name));
  if (!f.f) return f.error;
  const TargetProfile& p = page.profile;
  for (int k = 0; k < 16; ++k) putInt(p.valueSets[k], f.f);
  std::fwrite(p.sic, 1, 5, f.f);
  std::fwrite(p.selector, 1, 20, f.f);
  std::fwrite(p.start, 1, 11, f.f);
  std::fwrite(p.end, 1, 11, f.f);
  return closeFile(f) ? 0 : f.error;
}

// SAVE lights only for a profile that was stored; LIST is lit or unlit by each click as
// before, but a list that could not be written leaves it unlit. Either failure is on
// the message line.
void pressTargetsSave(Store& store, TargetsPage& page) {
  if (page.litButtons & kTargetsSaveBit) {
    page.litButtons &= ~kTargetsSaveBit;
  } else if (int failure = saveTargetProfile(store, page)) {
    showNotWritten(failure);
  } else {
    page.litButtons |= kTargetsSaveBit;
  }
  showTargetsButtons(page);
}

void pressTargetsList(Store& store, TargetsPage& page) {
  page.litButtons ^= kTargetsListBit;
  if (int failure = writeProfileList(store, page)) {
    page.litButtons &= ~kTargetsListBit;
    showNotWritten(failure);
  }
  showTargetsButtons(page);
}

int failsKeyValues(const TargetProfile& p, const unsigned char* s) {
  if (s[0] & kDeletedFlag) return 1;
  for (int k = 0; k < kKeyCount; ++k) {
    if (!p.valueSets[k]) continue;
    int word = s[kValueWords + 2 * k] << 8 | s[kValueWords + 2 * k + 1];
    if (!(p.valueSets[k] & word)) return 1;
  }
  return 0;
}

int failsSic(const TargetProfile& p, const unsigned char* s) {
  int n = 0;
  while (n < 5 && p.sic[n] != ' ') ++n;
  if (n == 0) return 0;
  PaddedDigits digits = zeroPadded(static_cast<int>(getBE32(s + kSicAt)), 5);
  return std::memcmp(digits.text, p.sic, n) == 0 ? 0 : 1;
}

int failsSelector(const TargetProfile& p, const unsigned char* s) {
  if (p.selector[0] == ' ') return 0;
  int at = kSelectorAt;
  for (int i = 0; i < 20; ++i) {
    if (p.selector[i] == ' ') continue;
    if (static_cast<unsigned char>(p.selector[i]) != s[at++]) return 1;
  }
  return 0;
}

int failsDates(const DateWindow& w, const unsigned char* s) {
  unsigned d = getBE32(s + kProfileDateAt);
  if (w.hasStart && d < w.start) return 1;
  if (w.hasEnd && d > w.end) return 1;
  return 0;
}

int writeProfileList(Store& store, const TargetsPage& page) {
  settleIndexes(store);  // a whole-store pass starts from synced indexes
  char txtName[] = "key/keylst0.txt", datName[] = "key/keylst0.dat";
  int n = page.profileNumber < 0 || page.profileNumber > 4 ? 0 : page.profileNumber;
  putDigit(txtName, 10, n);
  putDigit(datName, 10, n);
  TargetList l;
  if (!openList(store.fs, l, store.path(txtName), store.path(datName))) return l.txt.error;
  std::fprintf(l.txt.f, "%s %i %s %s", "# TARGET LIST", n, "CREATED:", ctimeText().c_str());
  std::fputs(
      "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
      "# THAT HAVE KEY VALUES WHICH MATCH THOSE SPECIFIED\n",
      l.txt.f);
  std::fprintf(l.txt.f, "# IN TARGET PROFILE %i.\n\n", n);
  const TargetProfile& p = page.profile;
  DateWindow window = dateWindowOf(p);
  visitSlots(store, 1, lastRecord(store), [&](int r, const unsigned char* s, long got) {
    unsigned char whole[kTested];
    if (got < kTested) {  // the file ends inside the slot: the missing bytes read as zero
      if (got <= 0) return false;
      std::memset(whole, 0, sizeof whole);
      std::memcpy(whole, s, got);
      s = whole;
    }
    if (failsKeyValues(p, s) || failsSic(p, s) || failsSelector(p, s) || failsDates(window, s)) return false;
    listRecord(l, "", r);
    return false;
  });
  return closeList(l);
}
