/*
 * Draws lines and labelled marks into an in-memory RGB canvas and saves it as a PNG. Everything
 * passes through Canvas::set, which clips, so callers need no bounds checks. Later drawing
 * overwrites earlier: background, then the given lines, a fixed grey frame, and the marks with
 * their labels on top.
 */
#include "tools/mapbuild/preview.h"

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kZoom = 4;
constexpr int kX0 = -113, kY0 = -85, kW = 149, kH = 175;  // the map rectangle
constexpr int kPw = kW * kZoom, kPh = kH * kZoom;

// 3 x 5 capitals and digits, one row of three bits per character.
struct Glyph {
  char c;
  // Rows run top to bottom with the leftmost pixel first, so the pixel at row r, column k is
  // rows[r * 3 + k].
  const char* rows;
};
constexpr Glyph kFont[] = {
    {'A', "010101111101101"}, {'B', "110101110101110"}, {'C', "011100100100011"}, {'D', "110101101101110"},
    {'E', "111100110100111"}, {'F', "111100110100100"}, {'G', "011100101101011"}, {'H', "101101111101101"},
    {'I', "111010010010111"}, {'J', "001001001101010"}, {'K', "101101110101101"}, {'L', "100100100100111"},
    {'M', "101111111101101"}, {'N', "110101101101101"}, {'O', "010101101101010"}, {'P', "110101110100100"},
    {'Q', "010101101110011"}, {'R', "110101110101101"}, {'S', "011100010001110"}, {'T', "111010010010010"},
    {'U', "101101101101111"}, {'V', "101101101101010"}, {'W', "101101111111101"}, {'X', "101101010101101"},
    {'Y', "101101010010010"}, {'Z', "111001010100111"}, {'0', "111101101101111"}, {'1', "010110010010111"},
    {'2', "110001010100111"}, {'3', "110001010001110"}, {'4', "101101111001001"}, {'5', "111100110001110"},
    {'6', "011100111101111"}, {'7', "111001010010010"}, {'8', "111101111101111"}, {'9', "111101111001110"}};

struct Canvas {
  std::vector<unsigned char> px = std::vector<unsigned char>(kPw * kPh * 3);
  void set(int x, int y, unsigned rgb) {
    // Points off the canvas are dropped, so a line or label may run past the edge and still show
    // its inner part.
    if (x < 0 || y < 0 || x >= kPw || y >= kPh) return;
    unsigned char* p = &px[static_cast<size_t>((y * kPw + x) * 3)];
    p[0] = static_cast<unsigned char>(rgb >> 16), p[1] = static_cast<unsigned char>(rgb >> 8),
    p[2] = static_cast<unsigned char>(rgb);
  }
  void line(double x1, double y1, double x2, double y2, unsigned rgb) {
    // The extra 1 keeps n above zero for a zero-length line, and each step under one pixel, so no
    // gaps appear: a span of 4 pixels gives n = 5 and steps of 0.8.
    int n = static_cast<int>(std::ceil(std::max(std::fabs(x2 - x1), std::fabs(y2 - y1)))) + 1;
    for (int i = 0; i <= n; ++i)
      set(static_cast<int>(std::lround(x1 + (x2 - x1) * i / n)),
          static_cast<int>(std::lround(y1 + (y2 - y1) * i / n)), rgb);
  }
};
}  // namespace

bool writePreview(const std::string& path, const std::vector<PreviewLine>& lines,
                  const std::vector<PreviewMark>& marks) {
  Canvas c;
  for (int i = 0; i < kPw * kPh; ++i) c.px[3 * i] = c.px[3 * i + 1] = c.px[3 * i + 2] = 0x44;
  // Half a cell is added to hit the cell's middle: x = -5 gives (-5 + 113) * 4 + 2 = 434.
  auto X = [](double x) { return (x - kX0) * kZoom + kZoom / 2; };
  auto Y = [](double y) { return (y - kY0) * kZoom + kZoom / 2; };
  for (const PreviewLine& l : lines) c.line(X(l.x1), Y(l.y1), X(l.x2), Y(l.y2), l.rgb);
  c.line(X(-5), Y(-26), X(30), Y(-26), 0xBBBBBB);
  c.line(X(-5), Y(-73), X(30), Y(-73), 0xBBBBBB);
  c.line(X(-5), Y(-26), X(-5), Y(-73), 0xBBBBBB);
  c.line(X(30), Y(-26), X(30), Y(-73), 0xBBBBBB);
  for (const PreviewMark& m : marks) {
    // Marks get no half-cell shift, so x = -5 gives 432 here.
    int x = static_cast<int>(std::lround((m.x - kX0) * kZoom)),
        y = static_cast<int>(std::lround((m.y - kY0) * kZoom));
    for (int d = -1; d <= 1; ++d) c.set(x + d, y, 0xFF4040), c.set(x, y + d, 0xFF4040);
    int cx = x + 2;
    for (char ch : m.label) {
      for (const Glyph& g : kFont)
        if (g.c == ch)
          for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 3; ++k)
              if (g.rows[r * 3 + k] == '1') c.set(cx + k, y - 6 + r, 0xFFFFFF);
      // Three pixels of glyph and one of gap. A character not in kFont, such as a lower-case
      // letter, leaves a blank of the same width.
      cx += 4;
    }
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = kPw;
  img.height = kPh;
  img.format = PNG_FORMAT_RGB;
  // The row stride of 0 tells libpng the rows are tightly packed, as in px. A failed write returns
  // false.
  return png_image_write_to_file(&img, path.c_str(), 0, c.px.data(), 0, nullptr) != 0;
}
