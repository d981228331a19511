#include "shell/buttons.h"

#include "shell/screen.h"

void drawButtons(std::span<const Button> buttons, unsigned lit) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Button& b = buttons[i];
    colour(kPanel);
    fill(b.x, kButtonTop, b.w, kButtonH);
    colour(lit >> i & 1 ? kText : kLabel);
    text(b.labelX, kButtonBase, b.label, b.labelLength);
  }
}

int hitButton(std::span<const Button> buttons, int x) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (x >= buttons[i].hitLo && x <= buttons[i].hitHi) return static_cast<int>(i);
  return -1;
}
