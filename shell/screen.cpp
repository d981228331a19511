#include "shell/screen.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdlib>
#ifdef QB_FUZZ_BUILD
#include <sanitizer/asan_interface.h>
#endif

Display* xDisplay = nullptr;
unsigned long xWindow = 0;
GC xGc = nullptr;
int screenScale = 1;
std::vector<Op> recorded;

namespace {
unsigned long foreground = 0;  // foreground colour, mirrored for the recorder and Xft

// Text through Xft, used where no core font has the advance the scale needs.
XftFont* xftFont = nullptr;
XftDraw* xftDraw = nullptr;
// DejaVu Sans Mono at 30 pixels advances exactly 18; its glyphs reach 8 pixels below
// the baseline where the field boxes leave 6, so its baseline is raised by 2.
constexpr double kXftPixels = 30;
constexpr int kXftRaise = 2;

constexpr ScreenRect kNoClip = {0, 0, 0, 0};

#ifdef QB_FUZZ_BUILD
// The fuzz build asks nothing of the recorder and keeps nothing, but a text is checked
// whole: AddressSanitizer is asked about the range at once, and the first bad byte is
// read, so that it reports that read.
void record(Op::Kind, int, int, int, int) {}
void recordText(int, int, const char* s, int n, ScreenRect = kNoClip) {
  const volatile char* bad = static_cast<const char*>(__asan_region_is_poisoned(const_cast<char*>(s), n));
  if (bad) (void)*bad;
}
#else
void record(Op::Kind kind, int x, int y, int w, int h) {
  recorded.push_back({kind, foreground, x, y, w, h, {}, kNoClip});
}
void recordText(int x, int y, const char* s, int n, ScreenRect clip = kNoClip) {
  recorded.push_back({Op::Text, foreground, x, y, 0, 0, std::string(s, static_cast<size_t>(n)), clip});
}
#endif

// One run of device pixels per page unit: the block of page point (x, y).
void block(int x, int y, int w, int h) {
  XFillRectangle(xDisplay, xWindow, xGc, x * screenScale, y * screenScale, static_cast<unsigned>(w * screenScale),
                 static_cast<unsigned>(h * screenScale));
}

// A slanted line as page pixels (Bresenham from the first end to the second), each drawn
// as one block of the scale, so that it looks like the page's line enlarged.
void slantedLine(int x1, int y1, int x2, int y2) {
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  std::vector<XRectangle> blocks;
  auto unit = static_cast<unsigned short>(screenScale);
  for (int err = dx + dy;;) {
    blocks.push_back({static_cast<short>(x1 * screenScale), static_cast<short>(y1 * screenScale), unit, unit});
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
  XFillRectangles(xDisplay, xWindow, xGc, blocks.data(), static_cast<int>(blocks.size()));
}

XftColor xftColour(unsigned long rgb) {
  XftColor c{};
  c.pixel = rgb;
  c.color = {static_cast<unsigned short>((rgb >> 16 & 0xFF) * 0x101),
             static_cast<unsigned short>((rgb >> 8 & 0xFF) * 0x101),
             static_cast<unsigned short>((rgb & 0xFF) * 0x101), 0xFFFF};
  return c;
}

void drawText(int x, int y, const char* s, int n, const ScreenRect* clip) {
  XRectangle r{};
  if (clip) {
    r = {static_cast<short>(clip->x * screenScale), static_cast<short>(clip->y * screenScale),
         static_cast<unsigned short>(clip->w * screenScale), static_cast<unsigned short>(clip->h * screenScale)};
  }
  if (xftFont) {
    if (clip) XftDrawSetClipRectangles(xftDraw, 0, 0, &r, 1);
    XftColor c = xftColour(foreground);
    XftDrawString8(xftDraw, &c, xftFont, x * screenScale, y * screenScale - kXftRaise,
                   reinterpret_cast<const FcChar8*>(s), n);
    if (clip) XftDrawSetClip(xftDraw, nullptr);
    return;
  }
  if (clip) XSetClipRectangles(xDisplay, xGc, 0, 0, &r, 1, Unsorted);
  XDrawString(xDisplay, xWindow, xGc, x * screenScale, y * screenScale, s, n);
  if (clip) XSetClipMask(xDisplay, xGc, None);
}

// Whether the core font is fixed-width with the given advance.
bool advanceIs(XFontStruct* f, int width) {
  return f && f->min_bounds.width == width && f->max_bounds.width == width;
}
}  // namespace

void colour(unsigned long rgb) {
  foreground = rgb;
  if (xDisplay) XSetForeground(xDisplay, xGc, rgb);
}

void fill(int x, int y, int w, int h) {
  if (xDisplay) block(x, y, w, h);
  else record(Op::Fill, x * screenScale, y * screenScale, w * screenScale, h * screenScale);
}

void box(int x, int y, int w, int h) {
  if (!xDisplay) {
    record(Op::Box, x * screenScale, y * screenScale, w * screenScale, h * screenScale);
  } else if (screenScale == 1) {
    XDrawRectangle(xDisplay, xWindow, xGc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  } else {  // the four sides, each a row or column of blocks
    block(x, y, w + 1, 1);
    block(x, y + h, w + 1, 1);
    block(x, y, 1, h + 1);
    block(x + w, y, 1, h + 1);
  }
}

void line(int x1, int y1, int x2, int y2) {
  int s = screenScale;
  if (!xDisplay) record(Op::Line, x1 * s, y1 * s, x2 * s, y2 * s);
  else if (s == 1) XDrawLine(xDisplay, xWindow, xGc, x1, y1, x2, y2);
  else if (x1 == x2 || y1 == y2)
    block(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
  else slantedLine(x1, y1, x2, y2);
}

void text(int x, int y, const char* s, int n) {
  if (n <= 0) return;
  if (xDisplay) drawText(x, y, s, n, nullptr);
  else recordText(x * screenScale, y * screenScale, s, n);
}

void textClipped(int x, int y, const char* s, int n, ScreenRect clip) {
  if (n <= 0) return;
  int k = screenScale;
  if (xDisplay) drawText(x, y, s, n, &clip);
  else recordText(x * k, y * k, s, n, {clip.x * k, clip.y * k, clip.w * k, clip.h * k});
}

void flushScreen() {
  if (xDisplay) XFlush(xDisplay);
  else record(Op::Flush, 0, 0, 0, 0);
}

bool useScreenFont() {
  int width = 6 * screenScale;
  if (screenScale == 3) {
    int screen = DefaultScreen(xDisplay);
    xftFont = XftFontOpen(xDisplay, screen, XFT_FAMILY, XftTypeString, "DejaVu Sans Mono", XFT_PIXEL_SIZE,
                          XftTypeDouble, kXftPixels, nullptr);
    XGlyphInfo g{};
    if (xftFont) XftTextExtents8(xDisplay, xftFont, reinterpret_cast<const FcChar8*>("M"), 1, &g);
    if (xftFont && g.xOff == width && xftFont->max_advance_width == width) {
      xftDraw = XftDrawCreate(xDisplay, xWindow, DefaultVisual(xDisplay, screen), DefaultColormap(xDisplay, screen));
      if (xftDraw) return true;
    }
    if (xftFont) XftFontClose(xDisplay, xftFont);
    xftFont = nullptr;
    return false;
  }
  // Scale 1 keeps the server's default font when it is six pixels wide.
  if (screenScale == 1) {
    XFontStruct* def = XQueryFont(xDisplay, XGContextFromGC(xGc));
    bool six = advanceIs(def, width);
    if (def) XFreeFontInfo(nullptr, def, 1);
    if (six) return true;
  }
  XFontStruct* f = XLoadQueryFont(xDisplay, screenScale == 1 ? "6x13" : "12x24");
  if (!advanceIs(f, width)) {
    if (f) XFreeFont(xDisplay, f);
    return false;
  }
  XSetFont(xDisplay, xGc, f->fid);
  XFreeFontInfo(nullptr, f, 1);
  return true;
}

int pageUnits(int device) { return device / screenScale; }
