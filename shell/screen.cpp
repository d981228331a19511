#include "shell/screen.h"

#include <X11/Xlib.h>

#include <cstring>

Display* XD = nullptr;
unsigned long XW = 0;
GC XG = nullptr;
std::vector<Op> recorded;

static unsigned long current = 0;  // foreground colour, mirrored for the recorder

#ifdef QB_FUZZ_BUILD
// The fuzz build asks nothing of the recorder: each call only reads what it is given,
// so that the sanitizers see a bad text, and keeps nothing.
static void keep(Op::Kind, int, int, int, int, const char* s = nullptr, int n = 0) {
  char seen[256];
  for (int at = 0; s && at < n; at += static_cast<int>(sizeof seen))
    std::memcpy(seen, s + at, static_cast<size_t>(n - at < 256 ? n - at : 256));
}
#else
static void keep(Op::Kind kind, int x, int y, int w, int h, const char* s = nullptr, int n = 0) {
  recorded.push_back({kind, current, x, y, w, h, s ? std::string(s, static_cast<size_t>(n)) : std::string()});
}
#endif

void colour(unsigned long rgb) {
  current = rgb;
  if (XD) XSetForeground(XD, XG, rgb);
}

void fill(int x, int y, int w, int h) {
  if (XD) XFillRectangle(XD, XW, XG, x, y, w, h);
  else keep(Op::Fill, x, y, w, h);
}

void box(int x, int y, int w, int h) {
  if (XD) XDrawRectangle(XD, XW, XG, x, y, w, h);
  else keep(Op::Box, x, y, w, h);
}

void line(int x1, int y1, int x2, int y2) {
  if (XD) XDrawLine(XD, XW, XG, x1, y1, x2, y2);
  else keep(Op::Line, x1, y1, x2, y2);
}

void text(int x, int y, const char* s, int n) {
  if (n <= 0) return;
  if (XD) XDrawString(XD, XW, XG, x, y, s, n);
  else keep(Op::Text, x, y, 0, 0, s, n);
}

void flushScreen() {
  if (XD) XFlush(XD);
  else keep(Op::Flush, 0, 0, 0, 0);
}
