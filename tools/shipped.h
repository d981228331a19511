// The default data quorbanel-init writes into a new working directory (the map, the
// regions, the letter texts, the help page and its pictures), built into the program
// from data/ so that a working directory is complete wherever the program was copied
// or installed.
#pragma once

struct ShippedFile {
  const char* name;  // relative to data/, as "uk.map" or "help/qrbn.html"
  const unsigned char* bytes;
  unsigned long size;
};
extern const ShippedFile kShippedFiles[];
extern const int kShippedCount;
