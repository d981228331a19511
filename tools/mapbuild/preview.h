// A picture of the built map for checking it by eye: map coordinates drawn four times
// enlarged into a PNG file, with small labels at the towns.
#pragma once
#include <string>
#include <vector>

struct PreviewLine {
  int x1, y1, x2, y2;
  unsigned rgb;
};
struct PreviewMark {
  double x, y;
  std::string label;
};

bool writePreview(const std::string& path, const std::vector<PreviewLine>& lines,
                  const std::vector<PreviewMark>& marks);
