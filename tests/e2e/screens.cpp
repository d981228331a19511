/*
 * Reads the program's window back over the test's own X connection as plain 24-bit pixels, for
 * comparing, waiting on and saving as PNG. grab copies a rectangle into an Image, settled polls it
 * over the whole window until the picture holds still, and writePng packs an Image for libpng.
 * shows draws its expected text itself and compares the server's images directly, while showcase
 * needs no window and works on the bytes of the record file.
 */
#include "tests/e2e/screens.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstring>

namespace e2e {
using namespace std::chrono_literals;

Image grab(App& app, int x, int y, int w, int h) {
  Image im;
  XImage* img =
      XGetImage(app.d, app.win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  // Without an image from the server the result keeps w and h at 0 and px empty.
  if (!img) return im;
  im.w = w, im.h = h;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) im.px.push_back(static_cast<uint32_t>(XGetPixel(img, i, j) & 0xFFFFFF));
  XDestroyImage(img);
  return im;
}

bool writePng(const std::string& path, const Image& im) {
  std::vector<unsigned char> rgb;
  for (uint32_t p : im.px)
    rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                           static_cast<unsigned char>(p)});
  png_image png;
  std::memset(&png, 0, sizeof png);
  // libpng's simplified API wants the struct zeroed and its version set; the row stride of 0
  // passed below means rows packed without padding.
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<unsigned>(im.w);
  png.height = static_cast<unsigned>(im.h);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool settled(App& app) {
  int w = 0, h = 0;
  app.geometry(w, h);
  Image last = grab(app, 0, 0, w, h);
  auto since = std::chrono::steady_clock::now();
  return waitFor(
      app,
      [&] {
        Image now = grab(app, 0, 0, w, h);
        // Each change restarts the quarter second, so a window that keeps changing runs into the
        // 10 s limit.
        if (now.px != last.px) last = now, since = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - since > 250ms;
      },
      10s);
}

int showcase(const std::string& nad) {
  // Record r lies at byte 2048 * r, so r = 2 needs a file of at least 6144 bytes; record 1 is not
  // examined and is the answer when no other fits.
  for (size_t r = 2; 2048 * (r + 1) <= nad.size(); ++r) {
    const char* s = nad.data() + 2048 * r;
    if (s[0] & 0x80) continue;
    int entries = 0, data = 0;
    while (entries < 16 && s[516 + 64 * entries]) ++entries;
    for (int d = 0; d < 16; ++d) data += s[1536 + 16 * d] != 0;
    bool review = s[452] || s[453];
    if (entries >= 4 && data >= 8 && review && std::strchr(std::string(s + 353, s[352]).c_str(), '('))
      return static_cast<int>(r);
  }
  return 1;
}

bool shows(App& app, int x, int y, const std::string& s, unsigned long fg, unsigned long bg) {
  Display* d = app.d;
  int w = 6 * static_cast<int>(s.size()) + 6, h = 14, top = y - 11;
  Pixmap pm = XCreatePixmap(d, app.win, w, h, DefaultDepth(d, DefaultScreen(d)));
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XSetForeground(d, gc, bg);
  XFillRectangle(d, pm, gc, 0, 0, w, h);
  XSetForeground(d, gc, fg);
  XDrawString(d, pm, gc, 0, 11, s.data(), static_cast<int>(s.size()));
  XImage* want = XGetImage(d, pm, 0, 0, w, h, AllPlanes, ZPixmap);
  XImage* got = XGetImage(d, app.win, x, top, w, h, AllPlanes, ZPixmap);
  bool same = want && got;
  for (int j = 0; same && j < h; ++j)
    for (int i = 0; same && i < w; ++i)
      same = (XGetPixel(want, i, j) & 0xFFFFFF) == (XGetPixel(got, i, j) & 0xFFFFFF);
  if (want) XDestroyImage(want);
  if (got) XDestroyImage(got);
  XFreeGC(d, gc);
  XFreePixmap(d, pm);
  return same;
}
}  // namespace e2e
