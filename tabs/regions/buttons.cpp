#include "tabs/regions/buttons.h"

#include "shell/screen.h"

void drawButtons(const char* const labels[8], int lit) {
  colour(kPanel);
  for (int i = 0; i < 8; ++i) fill(kButtonX + kButtonPitch * i, kButtonY, kButtonW, kButtonH);
  for (int i = 0; i < 8; ++i) {
    colour(lit >> i & 1 ? kText : kLabel);
    text(kButtonX + 3 + kButtonPitch * i, kButtonY + 15, labels[i], 8);
  }
}

int buttonAt(int x, int y) {
  if (y < kButtonY || y > kButtonY + kButtonH - 1) return -1;
  for (int i = 0; i < 8; ++i)
    if (x >= kButtonX + kButtonPitch * i && x <= kButtonX + kButtonPitch * i + kButtonW - 1) return i;
  return -1;
}
