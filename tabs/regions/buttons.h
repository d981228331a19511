// The row of eight buttons at the foot of the REGIONS and TARGETS pages: button i at
// x 24 + 57 i, y 360, 53 x 21, its label white while bit i of the lit word is set.
#pragma once

constexpr int kButtonX = 24, kButtonPitch = 57, kButtonY = 360, kButtonW = 53, kButtonH = 21;
static_assert(kButtonX + 7 * kButtonPitch + kButtonW <= 500, "the button row fits the window");

void drawButtons(const char* const labels[8], int lit);
// The button whose click zone (bounds included) holds (x, y); -1 for none.
int buttonAt(int x, int y);
