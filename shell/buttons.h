// The button rows along the bottom of the pages: one table of rows walked by one draw
// loop and one hit loop, and the grid of 53-wide places at a pitch of 57 from x 24 that
// the tab bar, the ADDRESS buttons, the REGIONS and TARGETS rows and the LETTERS choices
// share.
#pragma once
#include <span>
#include <string_view>
#include <vector>

// The grid: place i spans x from gridX(i) to gridX(i) + kGridWidth - 1.
constexpr int kGridX = 24, kGridPitch = 57, kGridWidth = 53, kGridPlaces = 8;
constexpr int gridX(int i) { return kGridX + kGridPitch * i; }
static_assert(gridX(kGridPlaces - 1) + kGridWidth <= 500, "the grid's eight places fit the window");

struct Button {
  short x, w;          // rectangle left and width (top 360, height 21)
  short labelX;        // label start on baseline 375
  short hitLo, hitHi;  // x range a click hits, bounds included
  const char* label;
  short labelLength;
};

constexpr int kButtonTop = 360, kButtonH = 21, kButtonBase = 375;

// Draws the buttons; button i's label is white when bit i of lit is set, else grey.
void drawButtons(std::span<const Button> buttons, unsigned lit);
// The button whose x range holds x, or -1.
int hitButton(std::span<const Button> buttons, int x);

// Button i of the eight-button row of the REGIONS and TARGETS pages: grid place i, 21
// high, hit from its left edge to its right edge, bounds included.
constexpr Button rowButton(int i, const char* label) {
  return {static_cast<short>(gridX(i)),
          kGridWidth,
          static_cast<short>(gridX(i) + 3),
          static_cast<short>(gridX(i)),
          static_cast<short>(gridX(i) + kGridWidth - 1),
          label,
          8};
}

// A click on such a row: y 360..380, and the button's x range.
inline int rowButtonAt(std::span<const Button> buttons, int x, int y) {
  return y >= kButtonTop && y <= kButtonTop + kButtonH - 1 ? hitButton(buttons, x) : -1;
}

// A button as the keyboard presses it (Alt with its key): its label and the point, in
// page units, where a click on it lands.
struct KeyedButton {
  std::string_view label;
  short x, y;
};
// The buttons of a row that have a label and a hit range, each pressed at its middle.
std::vector<KeyedButton> keyedButtons(std::span<const Button> row);
// The key of button i of a page (a small letter or a digit), the first of these that no
// button before it on the page has: a word of its label that is one digit ("TARGET 2"),
// the first letter of a word, any other letter or digit of the label; 0 when none is
// left.
char buttonKey(std::span<const KeyedButton> page, size_t i);
