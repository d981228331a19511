// The button row along the bottom of the PROFILE, DIARY and DATA pages: one table of
// rows walked by one draw loop and one hit loop.
#pragma once

struct Button {
  short x, w;       // rectangle left and width (top 360, height 21)
  short labelX;     // label start on baseline 375
  short hitLo, hitHi;  // x range a click hits, bounds included
  const char* label;
  short len;
};

constexpr int kButtonTop = 360, kButtonH = 21, kButtonBase = 375;

// Draws n buttons; button i's label is white when bit i of lit is set, else grey.
void drawButtons(const Button* b, int n, unsigned lit);
// The button whose x range holds x, or -1.
int hitButton(const Button* b, int n, int x);
