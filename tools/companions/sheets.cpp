/*
 * Turns lines of settings text into label-sheet geometry and print calibrations, and writes
 * calibrations back. Text passes through settingLines, its figures through number and pair, and a
 * sheet's geometry through sheetProblem; a line that fails is reported with its file and line
 * number and skipped, and the rest still load. The user's sheets and the shipped ones are parsed
 * into separate lists and then merged, so a clash within one file is a problem while a clash
 * between the two is an override. Nothing is cached: each read goes back to the files, and
 * keepCalibration rereads the calibrations before it writes them.
 */
#include "tools/companions/sheets.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "store/wholefiles.h"
#include "tools/shipped.h"

namespace {
constexpr double kFit = 0.01;  // mm a sheet may overrun A4 by rounding
constexpr const char* kSheetsFile = "sheets.txt";
constexpr const char* kBuiltInSheets = "the built-in sheets.txt";  // named where a file's path would be
constexpr const char* kCalibrationFile = "calibration.txt";

// The lines of a settings file that hold anything, each with its number and its fields
// (separated by blanks, "#" to the end of the line a comment).
struct SettingLine {
  int n;
  std::vector<std::string> f;
};
// Blank and comment lines are dropped but still counted, so n is the number an editor shows. A
// kept line has at least one field, which lets callers read f[0] unchecked. A carriage return
// counts as a blank, so files with CRLF line ends parse alike.
std::vector<SettingLine> settingLines(const std::string& text) {
  std::vector<SettingLine> out;
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    SettingLine l{++n, {}};
    for (std::string w; words >> w;) l.f.push_back(w);
    if (!l.f.empty()) out.push_back(l);
  }
  return out;
}
}  // namespace

// The characters are checked before strtod sees them, because strtod would also take "1e3",
// "0x10", "inf" or a leading plus. "5." and ".5" pass; "", "." and "-" do not. On failure v is
// left as it was.
bool number(const std::string& s, double& v, bool sign) {
  std::string digits = sign && !s.empty() && s[0] == '-' ? s.substr(1) : s;
  if (digits.empty() || digits.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(digits.begin(), digits.end(), '.') > 1 || digits == ".")
    return false;
  v = std::strtod(s.c_str(), nullptr);
  return true;
}

namespace {
// Splits at the first separator, so a second one lands in the right half and number refuses it:
// "1,2,3" is no pair. On false, a may already have been set.
bool pair(const std::string& s, char sep, double& a, double& b, bool sign = false) {
  size_t at = s.find(sep);
  return at != std::string::npos && number(s.substr(0, at), a, sign) && number(s.substr(at + 1), b, sign);
}

// Callers test this before casting to int: 3.5, 0 and 41 all fail, and so does a figure too large
// for an int.
bool wholeCount(double v) { return v == std::floor(v) && v >= 1 && v <= kMaxGrid; }

// found tells a file that cannot be opened from an empty one, as both give "".
std::string readText(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  return found ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "";
}

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool shareName(const Sheet& a, const Sheet& b) {
  for (const std::string& x : a.names)
    for (const std::string& y : b.names)
      if (sameName(x, y)) return true;
  return false;
}

std::string figure(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
}  // namespace

// With 3 columns, label 4 is in column 4 % 3 = 1 and row 4 / 3 = 1, one pitch right and one down
// from the first. cols must not be 0, which describedSheet can leave it.
Box Sheet::label(int i) const { return {left + (i % cols) * hpitch, top + (i / cols) * vpitch, w, h}; }

// Returns the first problem found. Counts below 1 are not reported here, so they must be ruled out
// before the call.
std::string sheetProblem(const Sheet& s) {
  char b[200];
  // The least label is 2 * 4 + 5 = 13 mm wide and 2 * 2 + 3 = 7 mm high.
  if (s.w < 2 * kLabelPadX + 5 || s.h < 2 * kLabelPadY + 3) {
    std::snprintf(b, sizeof b, "labels of %g x %g mm leave no room for a line (at least %g x %g mm)", s.w, s.h,
                  2 * kLabelPadX + 5, 2 * kLabelPadY + 3);
    return b;
  }
  // A pitch matters only where there is a second column or row, so a sheet one label wide may give
  // an HPITCH of 0.
  if ((s.cols > 1 && s.hpitch < s.w) || (s.rows > 1 && s.vpitch < s.h)) {
    std::snprintf(b, sizeof b, "labels of %g x %g mm overlap at pitches of %g and %g mm", s.w, s.h, s.hpitch,
                  s.vpitch);
    return b;
  }
  // The far edges of the last column and row: 3 columns at a pitch of 66 from a left of 7, each 64
  // wide, reach 7 + 2 * 66 + 64 = 203 mm. The near edges need no test for parsed sheets, as their
  // figures cannot carry a minus.
  double right = s.left + (s.cols - 1) * s.hpitch + s.w, bottom = s.top + (s.rows - 1) * s.vpitch + s.h;
  if (right > kA4W + kFit || bottom > kA4H + kFit) {
    std::snprintf(b, sizeof b, "the labels reach %g mm across and %g mm down, past the A4 sheet (%g x %g mm)", right,
                  bottom, kA4W, kA4H);
    return b;
  }
  if (s.radius > std::min(s.w, s.h) / 2) {
    std::snprintf(b, sizeof b, "a corner radius of %g mm is more than half a label of %g x %g mm", s.radius, s.w,
                  s.h);
    return b;
  }
  return "";
}

// "3x8:64x34:15,7:66,34" gives 3 columns, 8 rows, labels of 64 x 34 mm, top 15, left 7 and pitches
// of 66 and 34. The whole text becomes the sheet's name, and the radius stays 0. On false, s has
// been reset and perhaps partly filled.
bool describedSheet(const std::string& v, Sheet& s) {
  std::vector<std::string> part;
  for (size_t from = 0;;) {
    size_t at = v.find(':', from);
    part.push_back(v.substr(from, at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  double cols, rows;
  s = Sheet{};
  s.names = {v};
  if (part.size() != 4 || !pair(part[0], 'x', cols, rows) || !pair(part[1], 'x', s.w, s.h) ||
      !pair(part[2], ',', s.top, s.left) || !pair(part[3], ',', s.hpitch, s.vpitch))
    return false;
  // A count out of range stays out of range, so that sheetProblem is not asked about it.
  s.cols = wholeCount(cols) ? static_cast<int>(cols) : 0;
  s.rows = wholeCount(rows) ? static_cast<int>(rows) : 0;
  return true;
}

void parseSheets(const std::string& text, const std::string& file, std::vector<Sheet>& sheets,
                 std::vector<std::string>& problems) {
  for (const SettingLine& l : settingLines(text)) {
    const std::vector<std::string>& f = l.f;
    const int n = l.n;
    std::string where = file + ":" + std::to_string(n) + ": ";
    Sheet s;
    s.from = file + ":" + std::to_string(n);
    double v[9];
    bool numbers = f.size() == 10;
    // Stops at the first bad field, leaving the rest of v unset; the line is then skipped before v
    // is read.
    for (int i = 0; numbers && i < 9; ++i) numbers = number(f[i + 1], v[i]);
    if (!numbers) {
      problems.push_back(where + "not NAMES ACROSS DOWN WIDTH HEIGHT TOP LEFT HPITCH VPITCH RADIUS");
      continue;
    }
    if (!wholeCount(v[0]) || !wholeCount(v[1])) {
      problems.push_back(where + "labels across and down must be whole numbers from 1 to " +
                         std::to_string(kMaxGrid));
      continue;
    }
    // Empty names are passed over: "a,,b" gives a and b. The last step sets from to one past the
    // size, which ends the loop.
    for (size_t from = 0; from <= f[0].size();) {
      size_t comma = f[0].find(',', from);
      if (comma == std::string::npos) comma = f[0].size();
      if (comma > from) s.names.push_back(f[0].substr(from, comma - from));
      from = comma + 1;
    }
    if (s.names.empty()) {
      problems.push_back(where + "the sheet has no name");
      continue;
    }
    s.cols = static_cast<int>(v[0]);
    s.rows = static_cast<int>(v[1]);
    s.w = v[2], s.h = v[3], s.top = v[4], s.left = v[5], s.hpitch = v[6], s.vpitch = v[7], s.radius = v[8];
    std::string problem = sheetProblem(s);
    if (!problem.empty()) {
      problems.push_back(where + problem);
      continue;
    }
    // Compares with what the caller's list already holds, so of two lines sharing a name the
    // earlier stays.
    auto same = std::find_if(sheets.begin(), sheets.end(), [&](const Sheet& o) { return shareName(o, s); });
    if (same != sheets.end()) {
      problems.push_back(where + "a name of this sheet is taken by " + same->name() + " (" + same->from + ")");
      continue;
    }
    sheets.push_back(s);
  }
}

std::string configDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead.
  if (xdg && *xdg == '/') return std::string(xdg) + "/quorbanel";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/quorbanel";
  return "";
}

std::string installedDataDir() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the length n.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<size_t>(n));
  // Two steps up: /usr/bin/prog gives /usr/bin, then /usr/share/quorbanel.
  std::string bin = path.substr(0, path.find_last_of('/'));
  std::string share = bin.substr(0, bin.find_last_of('/')) + "/share/quorbanel";
  struct stat st;
  return stat(share.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? share : "";
}

SheetFiles readSheetFiles() {
  SheetFiles out;
  std::vector<Sheet> user, shipped;
  std::string dir = configDir();
  bool found = false;
  if (!dir.empty()) {
    std::string path = dir + "/" + kSheetsFile;
    std::string text = readText(path, found);
    if (found) {
      parseSheets(text, path, user, out.problems);
      out.read.push_back(path);
    }
  }
  // The installed sheets file, else the one built into the program.
  std::string path, text;
  found = false;
  if (std::string share = installedDataDir(); !share.empty()) {
    path = share + "/" + kSheetsFile;
    text = readText(path, found);
  }
  // Reached with found still false when there is no installed folder or its sheets file cannot be
  // opened.
  for (int i = 0; !found && i < kShippedSheetsCount; ++i)
    if (kShippedSheetsFiles[i].name == std::string_view(kSheetsFile)) {
      path = kBuiltInSheets;
      text.assign(reinterpret_cast<const char*>(kShippedSheetsFiles[i].bytes), kShippedSheetsFiles[i].size);
      found = true;
    }
  if (found) {
    parseSheets(text, path, shipped, out.problems);
    out.read.push_back(path);
  }
  out.sheets = user;
  // One shared name drops the shipped sheet whole: a user's "A,B" hides a shipped "b,C", and C
  // then finds nothing.
  for (const Sheet& s : shipped)
    if (std::none_of(user.begin(), user.end(), [&](const Sheet& u) { return shareName(u, s); }))
      out.sheets.push_back(s);
  return out;
}

// The pointer is into files.sheets, so files must outlive it and its list stay unchanged.
const Sheet* findSheet(const SheetFiles& files, const std::string& name) {
  for (const Sheet& s : files.sheets)
    for (const std::string& n : s.names)
      if (sameName(n, name)) return &s;
  return nullptr;
}

std::string calibrationFile() {
  std::string dir = configDir();
  return dir.empty() ? "" : dir + "/" + kCalibrationFile;
}

// No settings folder or no file gives an empty list and no problem. Limits are inclusive, and two
// lines for one sheet are both returned.
std::vector<Calibration> readCalibrations(std::vector<std::string>& problems) {
  std::vector<Calibration> out;
  std::string path = calibrationFile();
  bool found = false;
  std::string text = path.empty() ? "" : readText(path, found);
  for (const SettingLine& l : settingLines(text)) {
    const std::vector<std::string>& f = l.f;
    const int n = l.n;
    Calibration c;
    c.sheet = f[0];
    Placement& p = c.placement;
    if (f.size() != 3 || !pair(f[1], ',', p.dx, p.dy, true) || !number(f[2], p.scale) ||
        std::fabs(p.dx) > kMaxOffset || std::fabs(p.dy) > kMaxOffset || p.scale < kMinScale || p.scale > kMaxScale) {
      problems.push_back(path + ":" + std::to_string(n) + ": not SHEET OFFSET-X,OFFSET-Y SCALE within the limits");
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// The file is rebuilt from what readCalibrations accepts, so refused lines and hand-written
// comments are not carried over. The sheet name must be one word without "#", and p within the
// limits, for the line to be read back.
std::string keepCalibration(StoreFs& fs, const std::string& sheet, Placement p) {
  std::string path = calibrationFile();
  if (path.empty()) return "neither XDG_CONFIG_HOME nor HOME is set: there is no settings folder";
  std::string dir = path.substr(0, path.find_last_of('/'));
  std::string parent = dir.substr(0, dir.find_last_of('/'));
  // The result is not looked at: if the parent is still missing, the next mkdir fails and reports
  // it.
  mkdir(parent.c_str(), 0700);  // the settings folders, where they are missing
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "cannot make " + dir + ": " + std::strerror(errno);
  std::vector<std::string> problems;
  std::vector<Calibration> kept = readCalibrations(problems);
  // The old entry goes first, whatever its letter case, so a new placement replaces it and the
  // identity merely removes it.
  std::erase_if(kept, [&](const Calibration& c) { return sameName(c.sheet, sheet); });
  if (p.dx != 0 || p.dy != 0 || p.scale != 1) kept.push_back({sheet, p});
  std::string text =
      "# quorbanel-print's calibrations, written by quorbanel-print calibrate: one label sheet a line,\n"
      "# SHEET OFFSET-X,OFFSET-Y SCALE. Its prints are made SCALE times as large about the sheet's\n"
      "# top left corner, then moved OFFSET-X mm right and OFFSET-Y mm down.\n";
  for (const Calibration& c : kept)
    text += c.sheet + " " + figure(c.placement.dx) + "," + figure(c.placement.dy) + " " + figure(c.placement.scale) +
            "\n";
  OutputFile out = createFile(fs, path.c_str(), FailureLine::kLeftToCaller);
  if (!out.f) return "cannot write " + path + ": " + std::strerror(out.error);
  std::fwrite(text.data(), 1, text.size(), out.f);
  // EIO stands in when no error was recorded, since strerror(0) would describe a success.
  if (!closeFile(out)) return "cannot write " + path + ": " + std::strerror(out.error ? out.error : EIO);
  return "";
}
