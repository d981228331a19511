// Fixture writers for the ADDRESS tab's tests: map files in the documented layout and
// stand-ins for the desktop programs that record how they were started.
#pragma once
#include <string>

// A map file image: every coastline point starts as a pen-up marker, all areas empty.
struct MapImage {
  std::string bytes;
  MapImage();
  void area(int i, int code, int first, int points);  // areaCodes, areaFirstPoints, areaPointCounts of area i
  void coast(int i, int x, int y);
  void point(int i, int x, int y);  // outline point i of areaPoints
  void write() const;               // "maps/uk.map"
};

// Makes `prog` a shell script that appends one line per start to `log`: the number of
// arguments, then each argument in brackets ("1 [clip.txt]").
void writeRecorderScript(const std::string& prog, const std::string& log);
