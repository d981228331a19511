// Target profiles: the profile files, the four profile tests, SAVE and LIST, and the
// profile target list written in one pass over the record file.
#include <cstring>

#include "shell/message.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "store/keys.h"
#include "store/record.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tabs/targets/targets.h"

int targetProfile = 0;
int targetValueSets[16];
char targetSic[5];
char targetSelector[20];
char targetStart[11];
char targetEnd[11];
int targetsLitButtons = 0;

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
  hasStart = targetStart[1] != ' ';
  hasEnd = targetEnd[1] != ' ';
  startDate = hasStart ? packDateText(targetStart, 11) : 0;
  endDate = hasEnd ? packDateText(targetEnd, 11) : 0;
}
}  // namespace

void loadTargetProfile(int n) {
  unsigned char b[kTargetProfileBytes];
  size_t got = readWhole(openStore->fs, openStore->path(nameOf(profileName, 11, n)), b, sizeof b);
  if (got < sizeof b) {  // missing or short: the empty profile, which selects every live record
    std::memset(b, 0, 64);
    std::memset(b + 64, ' ', kTargetProfileBytes - 64);
  }
  for (int k = 0; k < 16; ++k) targetValueSets[k] = static_cast<int>(getBE32(b + 4 * k) & 0xFFFF);
  std::memcpy(targetSic, b + 64, 5);
  std::memcpy(targetSelector, b + 69, 20);
  std::memcpy(targetStart, b + 89, 11);
  std::memcpy(targetEnd, b + 100, 11);
}

int saveTargetProfile() {
  OutputFile f = createFile(openStore->fs, openStore->path(nameOf(profileName, 11, targetProfile)));
  if (!f.f) return f.error;
  for (int k = 0; k < 16; ++k) putInt(targetValueSets[k], f.f);
  std::fwrite(targetSic, 1, 5, f.f);
  std::fwrite(targetSelector, 1, 20, f.f);
  std::fwrite(targetStart, 1, 11, f.f);
  std::fwrite(targetEnd, 1, 11, f.f);
  return closeFile(f) ? 0 : f.error;
}

// SAVE lights only for a profile that was stored; LIST is lit or unlit by each click as
// before, but a list that could not be written leaves it unlit. Either failure is on
// the message line.
void targetsSave() {
  if (targetsLitButtons & kTargetsSaveBit) {
    targetsLitButtons &= ~kTargetsSaveBit;
  } else if (int failure = saveTargetProfile()) {
    showNotWritten(failure);
  } else {
    targetsLitButtons |= kTargetsSaveBit;
  }
  showTargetsButtons();
}

void targetsList() {
  targetsLitButtons ^= kTargetsListBit;
  if (int failure = writeProfileList()) {
    targetsLitButtons &= ~kTargetsListBit;
    showNotWritten(failure);
  }
  showTargetsButtons();
}

int failsKeyValues(const unsigned char* s) {
  if (s[0] & kDeletedFlag) return 1;
  for (int k = 0; k < kKeyCount; ++k) {
    if (!targetValueSets[k]) continue;
    int word = s[kValueWords + 2 * k] << 8 | s[kValueWords + 2 * k + 1];
    if (!(targetValueSets[k] & word)) return 1;
  }
  return 0;
}

int failsSic(const unsigned char* s) {
  int p = 0;
  while (p < 5 && targetSic[p] != ' ') ++p;
  if (p == 0) return 0;
  const char* digits = zeroPadded(static_cast<int>(getBE32(s + kSicAt)), 5);
  return std::memcmp(digits, targetSic, p) == 0 ? 0 : 1;
}

int failsSelector(const unsigned char* s) {
  if (targetSelector[0] == ' ') return 0;
  int at = kSelectorAt;
  for (int i = 0; i < 20; ++i) {
    if (targetSelector[i] == ' ') continue;
    if (static_cast<unsigned char>(targetSelector[i]) != s[at++]) return 1;
  }
  return 0;
}

int failsDates(const unsigned char* s) {
  unsigned d = getBE32(s + kProfileDateAt);
  if (hasStart && d < startDate) return 1;
  if (hasEnd && d > endDate) return 1;
  return 0;
}

int writeProfileList() {
  char txtName[] = "key/keylst0.txt", datName[] = "key/keylst0.dat";
  int n = targetProfile < 0 || targetProfile > 4 ? 0 : targetProfile;
  nameOf(txtName, 10, n);
  nameOf(datName, 10, n);
  TargetList l;
  if (!openList(openStore->fs, l, openStore->path(txtName), openStore->path(datName))) return l.txt.error;
  std::fprintf(l.txt.f, "%s %i %s %s", "# TARGET LIST", n, "CREATED:", ctimeText().c_str());
  std::fputs(
      "# SHOWING THE NUMBERS OF THE NAME & ADDRESS RECORDS\n"
      "# THAT HAVE KEY VALUES WHICH MATCH THOSE SPECIFIED\n",
      l.txt.f);
  std::fprintf(l.txt.f, "# IN TARGET PROFILE %i.\n\n", n);
  dateWindow();
  visitSlots(*openStore, 1, lastRecord(*openStore), [&](int r, const unsigned char* s, long got) {
    unsigned char whole[kTested];
    if (got < kTested) {  // the file ends inside the slot: the missing bytes read as zero
      if (got <= 0) return false;
      std::memset(whole, 0, sizeof whole);
      std::memcpy(whole, s, got);
      s = whole;
    }
    if (failsKeyValues(s) || failsSic(s) || failsSelector(s) || failsDates(s)) return false;
    listRecord(l, "", r);
    return false;
  });
  return closeList(l);
}
