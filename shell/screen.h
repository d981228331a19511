// The drawing layer: every pixel goes through these calls. With a display open they
// draw with Xlib on XD/XW/XG; without one (unit tests) they append to `recorded`.
#pragma once
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef struct _XGC* GC;

extern Display* XD;       // the display connection; null in unit tests
extern unsigned long XW;  // the program's only window
extern GC XG;             // the default graphics context, only its foreground changes

constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kPanel = 0x444444;  // panels, tabs, buttons, field backgrounds
constexpr unsigned long kLabel = 0xBBBBBB;  // button labels, inactive tab labels
constexpr unsigned long kText = 0xFFFFFF;   // record text, open field, current tab label
constexpr unsigned long kForm = 0xDDDD00;   // form labels, saved search text
constexpr unsigned long kBox = 0xFFFF00;    // open field box, highlighted post area
constexpr unsigned long kGood = 0x00FF00;   // cursor, insert indicator, coastline, good news
constexpr unsigned long kBad = 0xFF0000;    // bad news

void colour(unsigned long rgb);
void fill(int x, int y, int w, int h);
void box(int x, int y, int w, int h);  // outline, as XDrawRectangle: w+1 by h+1 pixels
void line(int x1, int y1, int x2, int y2);
void text(int x, int y, const char* s, int n);  // n characters at baseline y
// Sends what has been drawn to the display now, so that a message drawn before a long
// operation is seen while it runs rather than when the event loop next polls.
void flushScreen();

// What the recorder keeps of one call (colour is the colour in force at the call).
struct Op {
  enum Kind { Fill, Box, Line, Text, Flush } kind;
  unsigned long colour;
  int x, y, w, h;  // for Line: x, y is the start and w, h the end point
  std::string s;
};
extern std::vector<Op> recorded;
