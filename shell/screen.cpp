#include "shell/screen.h"

#include <X11/Xlib.h>

Display* XD = nullptr;
unsigned long XW = 0;
GC XG = nullptr;
std::vector<Op> recorded;

static unsigned long current = 0;  // foreground colour, mirrored for the recorder

void colour(unsigned long rgb) {
  current = rgb;
  if (XD) XSetForeground(XD, XG, rgb);
}

void fill(int x, int y, int w, int h) {
  if (XD) XFillRectangle(XD, XW, XG, x, y, w, h);
  else recorded.push_back({Op::Fill, current, x, y, w, h, {}});
}

void box(int x, int y, int w, int h) {
  if (XD) XDrawRectangle(XD, XW, XG, x, y, w, h);
  else recorded.push_back({Op::Box, current, x, y, w, h, {}});
}

void line(int x1, int y1, int x2, int y2) {
  if (XD) XDrawLine(XD, XW, XG, x1, y1, x2, y2);
  else recorded.push_back({Op::Line, current, x1, y1, x2, y2, {}});
}

void text(int x, int y, const char* s, int n) {
  if (n <= 0) return;
  if (XD) XDrawString(XD, XW, XG, x, y, s, n);
  else recorded.push_back({Op::Text, current, x, y, 0, 0, std::string(s, n)});
}

void flushScreen() {
  if (XD) XFlush(XD);
  else recorded.push_back({Op::Flush, current, 0, 0, 0, 0, {}});
}
