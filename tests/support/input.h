// Input as the event loop delivers it to the tests' page state (shellApp): the click
// position and handleClick, a key and handleKey.
#pragma once
#include <string>

void click(int x, int y);
void press(int keysym);
void type(const std::string& s);  // one key press per character, keysym = character
