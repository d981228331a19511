// The key statistics report: how many live records carry each key value, and what share
// of all live records that is, counted in one pass over the record file.
#include <cstring>

#include "shell/message.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "store/record.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tabs/targets/targets.h"

namespace {
constexpr int kValueMax = 25;  // longest value name reported (key names: kKeyNameLengthLimit)
constexpr int kNameWidth = 36, kValueWidth = 24;
constexpr char kRule[] = "____________________________________";  // pads a key name to kNameWidth
static_assert(sizeof kRule - 1 == kNameWidth);
}  // namespace

void writeKeyStats(Store& store, const TargetsPage& page) {
  settleIndexes(store);  // a whole-store pass starts from synced indexes
  char name[] = "key/KeyStats0.txt";
  int number = page.profileNumber;
  name[12] = static_cast<char>('0' + (number < 0 || number > 4 ? 0 : number));
  OutputFile out = createFile(store.fs, store.path(name));
  if (!out.f) {
    showNotWritten(out.error);
    return;
  }
  FILE* f = out.f;
  std::fprintf(f, "%s %i %s %s", "# TARGET", name[12] - '0', "STATISTICS CREATED:", ctimeText().c_str());
  std::fputs(
      "# SHOWING THE NAME OF EACH KEY, WITH ITS POSSIBLE VALUES.\n"
      "# AGAINST EACH VALUE IS SHOWN THE NUMBER OF NAME & ADDRESS\n"
      "# RECORDS WITH THAT VALUE SET + THE PERCENTAGE THEREOF.\n\n",
      f);
  int count[16][16] = {};
  int live = 0;
  visitSlots(store, 1, lastRecord(store), [&](int, const unsigned char* s, long got) {
    if (!liveSlot(s, got)) return false;
    ++live;
    for (int k = 0; k < kKeyCount && kValueWords + 2 * k + 2 <= got; ++k)
      for (unsigned w = s[kValueWords + 2 * k] << 8 | s[kValueWords + 2 * k + 1]; w; w &= w - 1)
        ++count[k][__builtin_ctz(w)];
    return false;
  });
  std::fprintf(f, "%s %i %s", "There are", live, "active ");
  std::fputs("name & address records on file.\n\n", f);
  KeySlots names, values;
  readKeySlots(store, keyNameAt(0), kKeyNameLengthLimit, names);
  for (int k = 0; k < 16; ++k) {
    int n = names.length[k];
    if (n < 0) break;
    std::fputs(names.text[k], f);
    if (n < kNameWidth) std::fwrite(kRule, 1, static_cast<size_t>(kNameWidth - n), f);
    std::fputc('\n', f);
    readKeySlots(store, keyValueAt(k, 0), kValueMax, values);
    for (int v = 0; v < 16; ++v) {
      n = values.length[v];
      if (n < 0) break;
      if (n == 0) continue;
      const char* t = values.text[v];
      int c = live ? count[k][v] : -1;
      int pct = live ? static_cast<int>(count[k][v] * 100L / live) : -1;
      if (pct > 99) pct = 99;
      std::fprintf(f, "%-*s %6i %3i%s\n", kValueWidth, t, c, pct, "%");
    }
    std::fputc('\n', f);
  }
  if (!closeFile(out)) showNotWritten(out.error);
}
