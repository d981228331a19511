// The display connection and the program's one window: the scale it is drawn at, its
// font, the names and icon the desktop knows it by, and the window manager's close
// request.
#pragma once
#include <functional>

union _XEvent;

// The scale to draw at. `setting` (QUORBANEL_SCALE) of 1, 2 or 3 is taken as it is;
// otherwise 2 where the X resources' Xft.dpi, or else the screen's width in pixels and
// millimetres, says 144 dpi or more and a window twice the size fits the screen, else 1.
int chooseScale(const char* setting, const char* resources, int screenWidth, int screenHeight, int widthMillimetres);

// Opens the display DISPLAY names, chooses the scale, and creates and maps the window
// with its names, icon, size hints, close protocol and font. When the display cannot
// be opened it says so on standard error and returns false. From then on no X client
// can end the program: an error the server reports is named on standard error and
// ignored, and a lost connection ends it with status 1, after what whenDisplayLost
// gave (the program closes its store there).
bool openWindow();
// What to close when the connection is lost: called from inside the Xlib call that found
// it, so it must close only what is safe to close at any moment (closeOpenStoreIfIdle).
void whenDisplayLost(std::function<void()> close);
void closeWindow();

// Whether the client message is the window manager's request to close the window.
bool isCloseRequest(const union _XEvent& clientMessage);
