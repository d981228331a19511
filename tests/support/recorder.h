// Questions about what the screen layer recorded since the last clearRecorded().
#pragma once
#include <string>

#include "shell/screen.h"

void clearRecorded();
// The last text drawn with its baseline start at (x, y); null when there is none.
const Op* textAt(int x, int y);
// Whether the rectangle was filled in the colour (the last such fill counts).
bool filled(int x, int y, int w, int h, unsigned long rgb);
// Whether any text drawn contains the string.
bool drewText(const std::string& s);
// The last message drawn on the message line, where the page shown has it, while it is
// still in sight: "" when none was drawn, "drawn over: TEXT" when a later call drew into
// the line's rectangle.
std::string messageShown();
// Whether a recorded call draws into the rectangle (device pixels).
bool drawsInto(const Op& op, ScreenRect r);
