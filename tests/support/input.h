// Input as the event loop delivers it: set clickX/clickY and call handleClick, set pressedKey and call handleKey.
#pragma once
#include <string>

void click(int x, int y);
void press(int keysym);
void type(const std::string& s);  // one key press per character, keysym = character
