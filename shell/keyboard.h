// Key presses into editing keys and typed characters. Text comes through the X input
// method, so that dead keys, compose and AltGr layouts work; each character reaches the
// field editor as Latin-1 characters (its stand-in when Latin-1 lacks it), as if their
// keys had been pressed alone.
#pragma once
#include <vector>

union _XEvent;
struct AppState;

// Opens the input method for the window; without one, keys are looked up plainly.
void openInputMethod();
void closeInputMethod();
// Whether the input method takes the event for itself (a dead key waiting for its
// letter); the loop then skips it.
bool inputMethodTakes(union _XEvent& e);
// Looks up a key press and acts on it through typeKey.
void handleKeyPress(AppState& app, union _XEvent& e);

// Acts on one key press: F1..F8 make tabs 1..8 current; Tab and Shift+Tab go to the
// next and previous row as Down and Up do where those save and open the next row; an
// editing key (Escape, BackSpace, Return, the arrows, Home, End, Insert, Delete) by its
// keysym; Ctrl+V (`firstKeysym`, the key's symbol in the first layout, is v) pastes the
// clipboard, Ctrl+U (u) empties the open field; Alt with a letter or digit presses the
// page's button of that key (pressButtonKey); any other key with Control or Alt held
// does nothing; otherwise the characters of `text` are typed by typeCharacters.
void typeKey(AppState& app, unsigned long keysym, unsigned long firstKeysym, unsigned modifiers,
             const std::vector<int>& text);
// Types characters (code points) into the open field, each through the field's own
// rules: a Latin-1 character as it is, one outside Latin-1 as its stand-in (latin1StandIn
// of store/charset.h: Ł as L, € as EUR) or not at all when it has none, a control
// character not at all. When any was changed or left out, the message line says so
// once. `firstLine`: nothing from the first line end on.
void typeCharacters(AppState& app, const std::vector<int>& text, bool firstLine);
