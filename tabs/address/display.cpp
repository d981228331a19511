#include "tabs/address/display.h"

#include <cstdio>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tabs/address/map.h"

namespace {
constexpr int kLines = 14;
constexpr int kLineBytes = 32;
constexpr int kLongest = 30;  // no name line is longer; a larger length byte ends the reading
constexpr int kPostLine = 6;  // POSTAL CODE: its first two characters give the post area
}  // namespace

int readNames(int r, std::string (&lines)[14]) {
  for (std::string& l : lines) l.clear();
  if (r < 1 || r > RD || !FR) return 0;
  unsigned char b[kLines * kLineBytes];
  long got = preadStore(FR, b, sizeof b, static_cast<long>(r) * kSlot);
  int n = 0;
  for (; n < kLines; ++n) {
    long at = static_cast<long>(n) * kLineBytes;
    if (at >= got || b[at] > kLongest || at + 1 + b[at] > got) break;
    lines[n].assign(reinterpret_cast<const char*>(b + at + 1), b[at]);
  }
  return n;
}

void clearNA() {
  clearPanel(1);
  char s[64];
  int n = std::snprintf(s, sizeof s, "%i of %i [%i+%i]", rd, RD, IX, DL);
  colour(kText);
  text(124, 70, s, n);
}

void showNA() {
  clearNA();
  std::string lines[kLines];
  int n = readNames(rd, lines);
  colour(kText);
  for (int i = 0; i < n; ++i) text(124, 88 + 18 * i, lines[i].data(), static_cast<int>(lines[i].size()));
  coastLine();
  if (n > kPostLine && lines[kPostLine].size() >= 2) {
    const std::string& pc = lines[kPostLine];
    postArea(static_cast<unsigned char>(pc[0]) << 8 | static_cast<unsigned char>(pc[1]));
  }
}
