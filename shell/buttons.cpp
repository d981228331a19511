#include "shell/buttons.h"

#include "shell/screen.h"

void drawButtons(const Button* b, int n, unsigned lit) {
  for (int i = 0; i < n; ++i) {
    colour(kPanel);
    fill(b[i].x, kButtonTop, b[i].w, kButtonH);
    colour(lit >> i & 1 ? kText : kLabel);
    text(b[i].labelX, kButtonBase, b[i].label, b[i].len);
  }
}

int hitButton(const Button* b, int n, int x) {
  for (int i = 0; i < n; ++i)
    if (x >= b[i].hitLo && x <= b[i].hitHi) return i;
  return -1;
}
