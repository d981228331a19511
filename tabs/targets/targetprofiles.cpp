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

int T5T = 0;
int T5V[16];
char SI[5];
char SC[20];
char D1[11];
char D2[11];
int T5B = 0;

namespace {
constexpr int kTested = kSelectorAt + kSelectorBytes;  // the tests read nothing after the selector code

// The date window of the profile in use as packed dates, formed once per list.
bool hasStart, hasEnd;
unsigned startDate, endDate;

char profileName[] = "key/keytarg0.dat";
const char* nameOf(char* pattern, int at, int n) {
  pattern[at] = static_cast<char>('0' + (n < 0 || n > 4 ? 0 : n));
  return pattern;
}

void dateWindow() {
  hasStart = D1[1] != ' ';
  hasEnd = D2[1] != ' ';
  startDate = hasStart ? packText(D1, 11) : 0;
  endDate = hasEnd ? packText(D2, 11) : 0;
}
}  // namespace

void T5get(int n) {
  unsigned char b[kProfileBytes];
  size_t got = 0;
  if (FILE* f = std::fopen(nameOf(profileName, 11, n), "rb")) {
    got = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
  }
  if (got < sizeof b) {  // missing or short: the empty profile, which selects every live record
    std::memset(b, 0, 64);
    std::memset(b + 64, ' ', kProfileBytes - 64);
  }
  for (int k = 0; k < 16; ++k) T5V[k] = static_cast<int>(getBE32(b + 4 * k) & 0xFFFF);
  std::memcpy(SI, b + 64, 5);
  std::memcpy(SC, b + 69, 20);
  std::memcpy(D1, b + 89, 11);
  std::memcpy(D2, b + 100, 11);
}

int T5put() {
  OutputFile f = createFile(nameOf(profileName, 11, T5T));
  if (!f.f) return f.error;
  for (int k = 0; k < 16; ++k) putint(T5V[k], f.f);
  std::fwrite(SI, 1, 5, f.f);
  std::fwrite(SC, 1, 20, f.f);
  std::fwrite(D1, 1, 11, f.f);
  std::fwrite(D2, 1, 11, f.f);
  return closeFile(f) ? 0 : f.error;
}

// SAVE lights only for a profile that was stored; LIST is lit or unlit by each click as
// before, but a list that could not be written leaves it unlit. Either failure is on
// the message line.
void T5but1() {
  if (T5B & kTargetsSaveBit) {
    T5B &= ~kTargetsSaveBit;
  } else if (int failure = T5put()) {
    showNotWritten(failure);
  } else {
    T5B |= kTargetsSaveBit;
  }
  T5buts();
}

void T5but0() {
  T5B ^= kTargetsListBit;
  if (int failure = T5list()) {
    T5B &= ~kTargetsListBit;
    showNotWritten(failure);
  }
  T5buts();
}

int T5checkKVs(const unsigned char* s) {
  if (s[0] & kDeletedFlag) return 1;
  for (int k = 0; k < kKeys; ++k) {
    if (!T5V[k]) continue;
    int word = s[kValueWords + 2 * k] << 8 | s[kValueWords + 2 * k + 1];
    if (!(T5V[k] & word)) return 1;
  }
  return 0;
}

int T5checkSIC(const unsigned char* s) {
  int p = 0;
  while (p < 5 && SI[p] != ' ') ++p;
  if (p == 0) return 0;
  const char* digits = showInt(static_cast<int>(getBE32(s + kSicAt)), 5);
  return std::memcmp(digits, SI, p) == 0 ? 0 : 1;
}

int T5checkSel(const unsigned char* s) {
  if (SC[0] == ' ') return 0;
  int at = kSelectorAt;
  for (int i = 0; i < 20; ++i) {
    if (SC[i] == ' ') continue;
    if (static_cast<unsigned char>(SC[i]) != s[at++]) return 1;
  }
  return 0;
}

int T5checkDat(const unsigned char* s) {
  unsigned d = getBE32(s + kProfileDateAt);
  if (hasStart && d < startDate) return 1;
  if (hasEnd && d > endDate) return 1;
  return 0;
}

int T5list() {
  char txtName[] = "key/keylst0.txt", datName[] = "key/keylst0.dat";
  int n = T5T < 0 || T5T > 4 ? 0 : T5T;
  nameOf(txtName, 10, n);
  nameOf(datName, 10, n);
  TargetList l;
  if (!openList(l, txtName, datName)) return l.txt.error;
  std::fprintf(l.txt.f, "%s %i %s %s", "# TARGET LIST", n, "CREATED:", ctimeText());
  std::fputs("# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
             "# THAT HAVE KEY VALUES WHICH MATCH THOSE SPECIFIED\n", l.txt.f);
  std::fprintf(l.txt.f, "# IN TARGET PROFILE %i.\n\n", n);
  dateWindow();
  visitSlots(1, lastRecord(), [&](int r, const unsigned char* s, long got) {
    unsigned char whole[kTested];
    if (got < kTested) {  // the file ends inside the slot: the missing bytes read as zero
      if (got <= 0) return false;
      std::memset(whole, 0, sizeof whole);
      std::memcpy(whole, s, got);
      s = whole;
    }
    if (T5checkKVs(s) || T5checkSIC(s) || T5checkSel(s) || T5checkDat(s)) return false;
    listEntry(l, "", r);
    return false;
  });
  return closeList(l);
}
