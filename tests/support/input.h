// Input as the event loop delivers it: set mX/mY and call MEH, set KA and call KEH.
#pragma once
#include <string>

void click(int x, int y);
void press(int keysym);
void type(const std::string& s);  // one key press per character, keysym = character
