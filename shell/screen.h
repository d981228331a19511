// The drawing layer: every pixel goes through these calls. Callers give page units (the
// 500 x 400 layout); the layer multiplies every coordinate, size and line by
// screenScale. With a display open it draws with Xlib on xDisplay/xWindow/xGc; without one (unit
// tests) it appends the scaled call to `recorded`.
#pragma once
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef struct _XGC* GC;

extern Display* xDisplay;      // the display connection; null in unit tests
extern unsigned long xWindow;  // the program's only window
extern GC xGc;                 // the default graphics context, only its foreground changes

// Device pixels per page unit, 1, 2 or 3: a page unit is drawn as a square of this
// many pixels, lines are this thick and text uses a font 6 x screenScale pixels wide.
extern int screenScale;
constexpr int kPageWidth = 500, kPageHeight = 400;  // the window in page units

constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kPanel = 0x444444;  // panels, tabs, buttons, field backgrounds
constexpr unsigned long kLabel = 0xBBBBBB;  // button labels, inactive tab labels
constexpr unsigned long kText = 0xFFFFFF;   // record text, open field, current tab label
constexpr unsigned long kForm = 0xDDDD00;   // form labels, saved search text
constexpr unsigned long kBox = 0xFFFF00;    // open field box, highlighted post area
constexpr unsigned long kGood = 0x00FF00;   // cursor, insert indicator, coastline, good news
constexpr unsigned long kBad = 0xFF0000;    // bad news

// A rectangle in page units.
struct ScreenRect {
  int x, y, w, h;
};

void colour(unsigned long rgb);
void fill(int x, int y, int w, int h);
void box(int x, int y, int w, int h);  // outline, as XDrawRectangle: w+1 by h+1 pixels
void line(int x1, int y1, int x2, int y2);
void text(int x, int y, const char* s, int n);  // n characters at baseline y
// The same, with nothing of it drawn outside `clip`.
void textClipped(int x, int y, const char* s, int n, ScreenRect clip);
// Sends what has been drawn to the display now, so that a message drawn before a long
// operation is seen while it runs rather than when the event loop next waits.
void flushScreen();

// Loads the font of the current scale into xGc (or Xft): 6 x screenScale pixels wide.
// False when no such font is installed.
bool useScreenFont();
// An event's window coordinate in page units.
int pageUnits(int device);

// What the recorder keeps of one call, in device pixels: the page numbers times
// screenScale (colour is the colour in force at the call).
struct Op {
  enum Kind { Fill, Box, Line, Text, Flush } kind;
  unsigned long colour;
  int x, y, w, h;  // for Line: x, y is the start and w, h the end point
  std::string s;
  ScreenRect clip;  // for Text: the rectangle it is cut to; w 0 when it is not cut
};
extern std::vector<Op> recorded;
