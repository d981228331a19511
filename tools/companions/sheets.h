// The label sheets quorbanel-print knows and the calibrations it keeps for them. Sheets
// come from sheets files (a documented text format, one sheet a line: see the shipped
// data/sheets.txt): the user's own in $XDG_CONFIG_HOME/quorbanel/sheets.txt first, then
// the shipped one, installed in share/quorbanel or else built into the program.
// Calibrations live in $XDG_CONFIG_HOME/quorbanel/calibration.txt, one line per sheet.
#pragma once
#include <string>
#include <vector>

#include "tools/companions/pdf.h"

class StoreFs;

constexpr double kA4W = 210, kA4H = 297;
constexpr int kMaxGrid = 40;  // columns or rows a sheet may have

struct Sheet {
  std::vector<std::string> names;  // its name first, then the others it answers to
  int cols = 0, rows = 0;
  double w = 0, h = 0, top = 0, left = 0, hpitch = 0, vpitch = 0, radius = 0;  // mm
  std::string from;  // "FILE:LINE" it was read from, or "" for one described on the command line
  const std::string& name() const { return names.front(); }
  int labels() const { return cols * rows; }
  Box label(int i) const;  // label i (0 .. labels() - 1), left to right and top to bottom
};

// What a sheet's labels must leave room for: the text area inside each label.
constexpr double kLabelPadX = 4, kLabelPadY = 2;

// A plain decimal number: digits with at most one point, and a minus first when sign is set.
bool number(const std::string& s, double& v, bool sign = false);

// "" when the geometry is one a sheet can have, else what is wrong with it (overlapping
// labels, labels too small for a line, labels past the A4 sheet).
std::string sheetProblem(const Sheet& s);
// A described sheet, COLSxROWS:WxH:TOP,LEFT:HPITCH,VPITCH in mm; false when it has not
// that form (sheetProblem then judges its figures).
bool describedSheet(const std::string& text, Sheet& s);

// Every sheet of the sheets files, the user's first; a sheet of the user's file takes
// the place of a shipped one with any of the same names. Lines that are not sheets are
// named in `problems` ("FILE:LINE: what is wrong") and left out.
struct SheetFiles {
  std::vector<Sheet> sheets;
  std::vector<std::string> read;  // the files read
  std::vector<std::string> problems;
};
SheetFiles readSheetFiles();
// The sheet answering to a name (letter case aside), or null.
const Sheet* findSheet(const SheetFiles& files, const std::string& name);
// Parses the text of a sheets file into `sheets` (problems as above, named after `file`).
void parseSheets(const std::string& text, const std::string& file, std::vector<Sheet>& sheets,
                 std::vector<std::string>& problems);

// The folder of the user's settings, $XDG_CONFIG_HOME/quorbanel or ~/.config/quorbanel
// ("" when neither is set), and the installed data folder, share/quorbanel beside the
// program's bin/ ("" when there is none: the program's built-in sheets.txt serves then).
std::string configDir();
std::string installedDataDir();

// The kept calibrations: a placement for a sheet's name.
struct Calibration {
  std::string sheet;
  Placement placement;
};
constexpr double kMaxOffset = 20, kMinScale = 0.9, kMaxScale = 1.1;
std::string calibrationFile();  // "" when there is no settings folder
// The calibrations of the file; a line that is not one is named in `problems`.
std::vector<Calibration> readCalibrations(std::vector<std::string>& problems);
// Keeps the placement for the sheet (none for the identity), writing the file whole
// again through fs; "" or what went wrong.
std::string keepCalibration(StoreFs& fs, const std::string& sheet, Placement p);
