// The button row of the REGIONS and TARGETS pages: eight buttons of 53 x 21 at a pitch
// of 57 from x 24, each hit from its left edge to its right edge, bounds included.
#pragma once
#include "tabs/profile/buttons.h"

constexpr Button rowButton(int i, const char* label) {
  return {static_cast<short>(24 + 57 * i), 53, static_cast<short>(27 + 57 * i),
          static_cast<short>(24 + 57 * i), static_cast<short>(76 + 57 * i), label, 8};
}
static_assert(24 + 57 * 7 + 53 <= 500, "the button row fits the window");

// A click on the row: y 360..380, and the button's x range.
inline int rowButtonAt(const Button* b, int x, int y) {
  return y >= kButtonTop && y <= kButtonTop + kButtonH - 1 ? hitButton(b, 8, x) : -1;
}
