// The program's icon, in two steps:
//   qb-icon draw MAP SIZE OUT.png   draws the map's coastline in green, with the Perth
//                                   post area outlined in yellow, on a rounded panel, as
//                                   a SIZE x SIZE picture (the PNG files in data/icons/)
//   qb-icon embed OUT.cpp PNG...    writes the pictures as the window's icon property
//                                   holds them (width, height, then 0xAARRGGBB pixels),
//                                   for the program to carry in its binary
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "store/map.h"
#include "store/wholefiles.h"

namespace {
constexpr int kSub = 4;  // subpixels per pixel and axis: the edges are smoothed by averaging
constexpr uint32_t kPanel = 0xFF444444, kCoastline = 0xFF00FF00, kArea = 0xFFFFFF00, kRim = 0xFF777777;
constexpr short kPerth = 'P' << 8 | 'H';

struct Canvas {
  int n;                     // subpixels per side
  std::vector<uint32_t> px;  // 0xAARRGGBB; 0 is transparent
  explicit Canvas(int size) : n(size * kSub), px(static_cast<size_t>(n) * n, 0) {}
  void dot(double cx, double cy, double r, uint32_t c) {
    for (int y = std::max(0, int(cy - r)); y <= std::min(n - 1, int(cy + r) + 1); ++y)
      for (int x = std::max(0, int(cx - r)); x <= std::min(n - 1, int(cx + r) + 1); ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) px[size_t(y) * n + x] = c;
  }
  // A line of width 2r, as a row of dots.
  void stroke(double x1, double y1, double x2, double y2, double r, uint32_t c) {
    int steps = std::max(1, int(std::hypot(x2 - x1, y2 - y1) / (r / 2)));
    for (int i = 0; i <= steps; ++i) dot(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps, r, c);
  }
  // A square with rounded corners of radius r, inset by `in` subpixels.
  void rounded(double in, double r, uint32_t c) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        double px0 = x + 0.5, py0 = y + 0.5;
        double dx = std::max({in + r - px0, 0.0, px0 - (n - in - r)});
        double dy = std::max({in + r - py0, 0.0, py0 - (n - in - r)});
        if (px0 >= in && px0 <= n - in && py0 >= in && py0 <= n - in && dx * dx + dy * dy <= r * r)
          px[size_t(y) * n + x] = c;
      }
  }
  // Each pixel the average of its subpixels, with straight (not premultiplied) alpha.
  std::vector<uint32_t> pixels() const {
    int size = n / kSub;
    std::vector<uint32_t> out;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        double a = 0, r = 0, g = 0, b = 0;
        for (int j = 0; j < kSub; ++j)
          for (int i = 0; i < kSub; ++i) {
            uint32_t p = px[size_t(y * kSub + j) * n + x * kSub + i];
            double pa = (p >> 24) / 255.0;
            a += pa, r += pa * (p >> 16 & 0xFF), g += pa * (p >> 8 & 0xFF), b += pa * (p & 0xFF);
          }
        uint32_t A = uint32_t(std::lround(a * 255 / (kSub * kSub)));
        if (a > 0) r /= a, g /= a, b /= a;
        out.push_back(A << 24 | uint32_t(std::lround(r)) << 16 | uint32_t(std::lround(g)) << 8 |
                      uint32_t(std::lround(b)));
      }
    return out;
  }
};

int draw(const char* mapPath, int size, const char* outPath) {
  unsigned char bytes[kMapBytes];
  UkMap map;
  if (!readMap(bytes, readWhole(systemFs(), mapPath, bytes, sizeof bytes), map)) {
    std::fprintf(stderr, "qb-icon: cannot read the map %s\n", mapPath);
    return 1;
  }
  const auto& coastPoints = map.coastPoints;
  const auto& areaPoints = map.areaPoints;
  int x0 = 999, x1 = -999, y0 = 999, y1 = -999;
  for (const auto& p : coastPoints)
    if (p[0] < 120)
      x0 = std::min(x0, int(p[0])), x1 = std::max(x1, int(p[0])), y0 = std::min(y0, int(p[1])),
      y1 = std::max(y1, int(p[1]));
  Canvas c(size);
  double n = c.n;
  c.rounded(0, n * 0.18, kRim);
  c.rounded(n / 48, n * 0.16, kPanel);
  double scale = n * 0.82 / (y1 - y0);
  double ox = (n - (x1 - x0) * scale) / 2 - x0 * scale, oy = (n - (y1 - y0) * scale) / 2 - y0 * scale;
  double r = std::max(kSub * 0.5, n / 90.0);  // half the line width
  for (int i = 1; i < kCoast; ++i)
    if (coastPoints[i][0] < 120 && coastPoints[i - 1][0] < 120)
      c.stroke(ox + coastPoints[i - 1][0] * scale, oy + coastPoints[i - 1][1] * scale, ox + coastPoints[i][0] * scale,
               oy + coastPoints[i][1] * scale, r, kCoastline);
  for (int a = 0; a < kAreas; ++a) {
    if (map.areaCodes[a] != kPerth) continue;
    int first = map.areaFirstPoints[a];
    for (int j = 0; j + 1 < map.areaPointCounts[a] && first >= 0 && first + j + 1 < kAreaPoints; j += 2) {
      const signed char* u = areaPoints[first + j];
      const signed char* v = areaPoints[first + j + 1];
      c.stroke(ox + u[0] * scale, oy + u[1] * scale, ox + v[0] * scale, oy + v[1] * scale, r, kArea);
    }
  }
  std::vector<uint32_t> px = c.pixels();
  std::vector<unsigned char> rgba;
  for (uint32_t p : px)
    rgba.insert(rgba.end(),
                {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p, (unsigned char)(p >> 24)});
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png.height = static_cast<unsigned>(size);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, outPath, 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "qb-icon: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}

int embed(const char* outPath, int count, char** pngs) {
  std::string body;
  long longs = 0;
  for (int i = 0; i < count; ++i) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, pngs[i])) {
      std::fprintf(stderr, "qb-icon: cannot read %s\n", pngs[i]);
      return 1;
    }
    png.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    std::vector<uint32_t> px(size_t(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, px.data(), 0, nullptr)) {
      std::fprintf(stderr, "qb-icon: cannot decode %s\n", pngs[i]);
      return 1;
    }
    body += "    " + std::to_string(png.width) + ", " + std::to_string(png.height) + ",\n";
    for (size_t k = 0; k < px.size(); ++k) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X,", px[k]);
      body += (k % 8 ? " " : "    ") + std::string(hex) + (k % 8 == 7 ? "\n" : "");
    }
    body += "\n";
    longs += 2 + static_cast<long>(px.size());
  }
  std::ofstream out(outPath);
  out << "// Made by qb-icon embed from data/icons/*.png.\n#include \"shell/windowicon.h\"\n\n"
      << "const unsigned long kWindowIcon[] = {\n"
      << body << "};\nconst long kWindowIconLength = " << longs << ";\n";
  return out.good() ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "draw") return draw(argv[2], std::atoi(argv[3]), argv[4]);
  if (argc >= 4 && std::string(argv[1]) == "embed") return embed(argv[2], argc - 3, argv + 3);
  std::fprintf(stderr, "usage: qb-icon draw MAP SIZE OUT.png | qb-icon embed OUT.cpp PNG...\n");
  return 2;
}
