// Whole screens of the real program for the end-to-end tests: read back, compared,
// written as PNG pictures for the README and the help page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/xharness.h"

// The ADDRESS tab's map, in window pixels at scale 1: slanted lines and no text.
inline constexpr int kMapX = 327, kMapY = 55, kMapW = 149, kMapH = 175;

namespace e2e {
// The help address line shows this instead of the temporary directory, so that the
// pictures are the same on every run.
inline const std::string kPictureHelpUrl = "QUORBANEL_HELP_URL=file:///home/user/.local/share/quorbanel/help/";

struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xRRGGBB, row by row
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

// The rectangle of the window, in window pixels.
Image grab(App& app, int x, int y, int w, int h);
bool writePng(const std::string& path, const Image& im);

// Waits until the window has stayed the same for a quarter of a second: the last
// redraw has landed.
bool settled(App& app);

// Whether the window shows exactly `s` at this baseline in fg on bg: the string is drawn
// with the server's default font into a pixmap and compared pixel by pixel, one
// character cell further than the text so that a longer text fails too.
bool shows(App& app, int x, int y, const std::string& s, unsigned long fg, unsigned long bg);

// The first live demo record with a few diary entries, a review date and data values:
// the record the pictures show.
int showcase(const std::string& nad);
}  // namespace e2e
