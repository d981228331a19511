// Questions about what the screen layer recorded since the last clearRecorded().
#pragma once
#include <string>
#include <vector>

#include "shell/screen.h"

void clearRecorded();
// The last text drawn with its baseline start at (x, y); null when there is none.
const Op* textAt(int x, int y);
// The texts drawn with their baseline start at (x, y), in order, each that was not sent to
// the screen at once (the next call recorded a flush) marked "(not flushed) TEXT": the
// progress of a long pass that holds the loop.
std::vector<std::string> flushedTextsAt(int x, int y);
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
