#include "tests/support/address_fixtures.h"

#include <sys/stat.h>

#include "tests/support/filebytes.h"

MapImage::MapImage() : bytes(7352, '\0') {
  for (int i = 0; i < 1000; ++i) bytes[600 + 2 * i] = 127;
}

void MapImage::area(int i, int code, int first, int points) {
  bytes.replace(2 * i, 2, be16(static_cast<uint16_t>(code)));
  bytes.replace(240 + 2 * i, 2, be16(static_cast<uint16_t>(first)));
  bytes[480 + i] = static_cast<char>(points);
}

void MapImage::coast(int i, int x, int y) {
  bytes[600 + 2 * i] = static_cast<char>(x);
  bytes[600 + 2 * i + 1] = static_cast<char>(y);
}

void MapImage::point(int i, int x, int y) {
  bytes[2600 + 2 * i] = static_cast<char>(x);
  bytes[2600 + 2 * i + 1] = static_cast<char>(y);
}

void MapImage::write() const { writeFile("maps/uk.map", bytes); }

void writeRecorderScript(const std::string& prog, const std::string& log) {
  writeFile(prog, "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '" +
                      log + "'\n");
  chmod(prog.c_str(), 0755);
}
