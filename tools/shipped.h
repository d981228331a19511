// The default data built into the programs from data/ (cmake/embed.cmake), so that they
// are complete wherever they were copied or installed: what quorbanel-init writes into a
// new working directory (the map, the regions, the letter texts, the help page and its
// pictures) in kShippedFiles, and quorbanel-print's label sheets (sheets.txt) in
// kShippedSheetsFiles.
#pragma once

struct ShippedFile {
  const char* name;  // relative to data/, as "uk.map" or "help/qrbn.html"
  const unsigned char* bytes;
  unsigned long size;
};
extern const ShippedFile kShippedFiles[];
extern const int kShippedCount;
extern const ShippedFile kShippedSheetsFiles[];
extern const int kShippedSheetsCount;
