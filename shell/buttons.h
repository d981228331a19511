// The button rows along the bottom of the pages: one table of rows walked by one draw
// loop and one hit loop.
#pragma once

struct Button {
  short x, w;          // rectangle left and width (top 360, height 21)
  short labelX;        // label start on baseline 375
  short hitLo, hitHi;  // x range a click hits, bounds included
  const char* label;
  short len;
};

constexpr int kButtonTop = 360, kButtonH = 21, kButtonBase = 375;

// Draws n buttons; button i's label is white when bit i of lit is set, else grey.
void drawButtons(const Button* b, int n, unsigned lit);
// The button whose x range holds x, or -1.
int hitButton(const Button* b, int n, int x);

// The row of the REGIONS and TARGETS pages: eight buttons of 53 x 21 at a pitch of 57
// from x 24, each hit from its left edge to its right edge, bounds included.
constexpr Button rowButton(int i, const char* label) {
  return {static_cast<short>(24 + 57 * i),
          53,
          static_cast<short>(27 + 57 * i),
          static_cast<short>(24 + 57 * i),
          static_cast<short>(76 + 57 * i),
          label,
          8};
}
static_assert(24 + 57 * 7 + 53 <= 500, "the button row fits the window");

// A click on the row: y 360..380, and the button's x range.
inline int rowButtonAt(const Button* b, int x, int y) {
  return y >= kButtonTop && y <= kButtonTop + kButtonH - 1 ? hitButton(b, 8, x) : -1;
}
