// quorbanel-print: a mailshot of the LETTERS tab as a PDF that prints as it is: A4
// label sheets, envelopes, or merged letters one page each.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/layout.h"
#include "store/namelines.h"
#include "store/record.h"
#include "store/store.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tools/companions/launch.h"
#include "tools/companions/mailshot.h"
#include "tools/companions/pdf.h"
#include "tools/companions/progress.h"
#include "tools/companions/report.h"
#include "tools/companions/tools.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-print labels [--sheet NAME|LAYOUT] [--start N] [--open] FILE OUT.pdf\n"
    "       quorbanel-print envelopes [--size DL|C5|C6] [--return-address [--store DIR]]\n"
    "                                 [--open] FILE OUT.pdf\n"
    "       quorbanel-print letters [--window] [--open] FILE OUT.pdf\n";
constexpr const char* kHelp =
    "Turns FILE, a mailshot the LETTERS tab wrote (BMAIL, with or without MERGE), into OUT.pdf.\n"
    "  labels     A4 label sheets, one address per label, left to right and top to bottom.\n"
    "             --sheet NAME (or just its count) chooses the sheet, 21 by default:\n"
    "%s"
    "             --sheet COLSxROWS:WxH:TOP,LEFT:HPITCH,VPITCH describes any other sheet in mm.\n"
    "             --start N begins on label N of the first sheet, for a sheet partly used.\n"
    "  envelopes  one envelope per page, --size DL (default), C5 or C6; --return-address\n"
    "             prints record 1's address small at the top left, from the store of the\n"
    "             working directory whose targets/ holds FILE, or of --store DIR.\n"
    "  letters    one A4 page per merged letter (a longer one continues on the next page);\n"
    "             --window puts the address block in the window of a DL window envelope\n"
    "             and prints fold marks.\n"
    "  --open     opens OUT.pdf with the browser setting (QUORBANEL_BROWSER, or xdg-open).\n"
    "Labels and envelopes take the address blocks of merged letters as well. An address\n"
    "line too wide for its label even at 7 pt is printed cut and named on standard error.\n"
    "The first line of an address block loses the salutation and sign-off marks it ends\n"
    "in (\"Dr S Hughes (Siobhan) #R\" is printed Dr S Hughes); the rest is printed as written.\n"
    "Exit status: 0 written, 1 FILE is not a mailshot or holds nothing to print, 2 wrong\n"
    "usage, 3 OUT.pdf could not be written, 4 written but the browser could not be started.\n";

enum Status { kWritten = 0, kBadInput = 1, kBadUsage = 2, kNotWritten = 3, kNotOpened = 4 };

constexpr double kA4W = 210, kA4H = 297;

struct Sheet {
  const char* name;
  int cols, rows;
  double w, h, top, left, hpitch, vpitch;  // mm
};
// The common A4 sheets, each centred on the page with 2.5 mm between columns.
constexpr Sheet kSheets[] = {
    //  name          cols rows   w     h     top   left  hpitch vpitch
    {"21-63.5x38.1", 3, 7, 63.5, 38.1, 15.15, 7.25, 66.0, 38.1},
    {"14-99.1x38.1", 2, 7, 99.1, 38.1, 15.15, 4.65, 101.6, 38.1},
    {"16-99.1x33.9", 2, 8, 99.1, 33.9, 12.9, 4.65, 101.6, 33.9},
    {"18-63.5x46.6", 3, 6, 63.5, 46.6, 8.7, 7.25, 66.0, 46.6},
    {"24-63.5x33.9", 3, 8, 63.5, 33.9, 12.9, 7.25, 66.0, 33.9},
    {"8-99.1x67.7", 2, 4, 99.1, 67.7, 13.1, 4.65, 101.6, 67.7},
};
constexpr int kMaxGrid = 40;                      // columns or rows a described sheet may have
constexpr double kLabelPadX = 4, kLabelPadY = 2;  // the text area inside a label
constexpr double kLabelPt = 10;
constexpr double kFit = 0.01;  // mm a described sheet may overrun A4 by rounding

struct Envelope {
  const char* name;
  double w, h;  // mm, landscape
  Box address;  // where the recipient's block goes, below the stamp's corner
};
constexpr Envelope kEnvelopes[] = {
    {"DL", 220, 110, {95, 50, 115, 45}},
    {"C5", 229, 162, {100, 80, 119, 67}},
    {"C6", 162, 114, {70, 55, 82, 44}},
};
constexpr double kEnvelopePt = 11;
constexpr Box kReturnBox = {10, 10, 75, 35};
constexpr double kReturnPt = 8;

// Letters: monospaced, at most 10 pt, smaller where the longest line needs it.
constexpr double kMargin = 20;
constexpr double kLetterMaxPt = 10, kLetterMinPt = 6;
constexpr double kLetterLeading = 1.2;
constexpr int kTab = 8;
constexpr int kWrapColumns = 80;  // for a letter whose lines are too long even at the smallest size
// A merged letter whose text has 37 lines has 61: the longest the LETTERS tab lays out
// for one page, so that a page holds that many at least.
constexpr int kPageLines = 61;
// A DL window envelope (220 × 110 mm) has its 90 × 45 mm window 20 mm from the left
// and 15 mm from the bottom. An A4 letter folded in three (99 mm) can lie anywhere in
// it; the part of the top panel the window shows wherever it lies is this box.
constexpr Box kWindowText = {25, 52, 70, 32};
constexpr double kFolds[] = {99, 198};    // fold marks of the three panels, mm from the top
constexpr double kFoldMark[2] = {5, 10};  // their x extent

// The address lines of record 1 in their order.
constexpr int kAddressLines[] = {11, 12, 0, 2, 3, 4, 5, 6};

struct Options {
  std::string command;
  const char* in = nullptr;
  const char* out = nullptr;
  Sheet sheet = kSheets[0];
  long start = 1;
  std::string startText;
  const Envelope* envelope = &kEnvelopes[0];
  bool returnAddress = false;
  std::string store;  // the working directory of --store
  bool window = false;
  bool open = false;
};

int usage(const std::string& why) {
  reportLine(stderr, "quorbanel-print: %s\n", why.c_str());
  std::fprintf(stderr, "%s", kUsage);
  return kBadUsage;
}

// A plain decimal number: digits with at most one point.
bool number(const std::string& s, double& v) {
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(s.begin(), s.end(), '.') > 1 || s == ".")
    return false;
  v = std::strtod(s.c_str(), nullptr);
  return true;
}

bool pair(const std::string& s, char sep, double& a, double& b) {
  size_t at = s.find(sep);
  return at != std::string::npos && number(s.substr(0, at), a) && number(s.substr(at + 1), b);
}

// A --sheet value: a name of kSheets (or just its count), or a described sheet. Returns
// "" or what is wrong with it.
std::string parseSheet(const std::string& v, Sheet& sheet) {
  for (const Sheet& s : kSheets) {
    std::string name = s.name;
    if (v == name || v == name.substr(0, name.find('-'))) {
      sheet = s;
      return "";
    }
  }
  std::string bad = "--sheet " + v + ": ";
  std::vector<std::string> part;
  for (size_t from = 0;;) {
    size_t at = v.find(':', from);
    part.push_back(v.substr(from, at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  double cols, rows;
  Sheet s{"", 0, 0, 0, 0, 0, 0, 0, 0};
  if (part.size() != 4 || !pair(part[0], 'x', cols, rows) || !pair(part[1], 'x', s.w, s.h) ||
      !pair(part[2], ',', s.top, s.left) || !pair(part[3], ',', s.hpitch, s.vpitch)) {
    std::string names;
    for (const Sheet& k : kSheets) names += std::string(names.empty() ? "" : ", ") + k.name;
    return bad + "neither a sheet name (" + names + ") nor COLSxROWS:WxH:TOP,LEFT:HPITCH,VPITCH in mm";
  }
  if (cols != std::floor(cols) || rows != std::floor(rows) || cols < 1 || rows < 1 || cols > kMaxGrid ||
      rows > kMaxGrid)
    return bad + "columns and rows must be whole numbers from 1 to " + std::to_string(kMaxGrid);
  s.cols = static_cast<int>(cols);
  s.rows = static_cast<int>(rows);
  char b[160];
  if (s.w < 2 * kLabelPadX + 5 || s.h < 2 * kLabelPadY + 3) {
    std::snprintf(b, sizeof b, "labels of %g x %g mm leave no room for a line (at least %g x %g mm)", s.w, s.h,
                  2 * kLabelPadX + 5, 2 * kLabelPadY + 3);
    return bad + b;
  }
  if ((s.cols > 1 && s.hpitch < s.w) || (s.rows > 1 && s.vpitch < s.h)) {
    std::snprintf(b, sizeof b, "labels of %g x %g mm overlap at pitches of %g and %g mm", s.w, s.h, s.hpitch,
                  s.vpitch);
    return bad + b;
  }
  double right = s.left + (s.cols - 1) * s.hpitch + s.w, bottom = s.top + (s.rows - 1) * s.vpitch + s.h;
  if (right > kA4W + kFit || bottom > kA4H + kFit) {
    std::snprintf(b, sizeof b, "the labels reach %g mm across and %g mm down, past the A4 sheet (%g x %g mm)", right,
                  bottom, kA4W, kA4H);
    return bad + b;
  }
  s.name = "described";
  sheet = s;
  return "";
}

// Parses the arguments into o; returns -1 to go on, or the exit status.
int parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::string names;
      for (const Sheet& s : kSheets) {
        char b[120];
        std::snprintf(b, sizeof b, "               %-13s %2d labels of %g x %g mm\n", s.name, s.cols * s.rows, s.w,
                      s.h);
        names += b;
      }
      std::printf("%s", kUsage);
      std::printf(kHelp, names.c_str());
      return kWritten;
    }
  if (argc < 2) return usage("which output: labels, envelopes or letters?");
  o.command = argv[1];
  if (o.command != "labels" && o.command != "envelopes" && o.command != "letters")
    return usage("unknown output " + o.command + " (labels, envelopes or letters)");
  struct Option {
    const char* name;
    const char* command;  // the one output it belongs to, or null for all
    bool value;
  };
  static constexpr Option kOptions[] = {{"--sheet", "labels", true},    {"--start", "labels", true},
                                        {"--size", "envelopes", true},  {"--return-address", "envelopes", false},
                                        {"--store", "envelopes", true}, {"--window", "letters", false},
                                        {"--open", nullptr, false}};
  std::vector<const char*> files;
  std::string sheetText;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i], value;
    if (a.size() < 2 || a[0] != '-') {
      files.push_back(argv[i]);
      continue;
    }
    const Option* opt = nullptr;
    for (const Option& k : kOptions) {
      std::string n = k.name;
      if (a == n || (k.value && a.rfind(n + "=", 0) == 0)) opt = &k;
    }
    if (!opt) return usage("unknown option " + a);
    if (opt->command && o.command != opt->command)
      return usage(std::string(opt->name) + " is for " + opt->command + " only");
    if (opt->value) {
      std::string n = opt->name;
      if (a.size() > n.size()) value = a.substr(n.size() + 1);
      else if (i + 1 < argc) value = argv[++i];
      else return usage(n + " needs a value");
    }
    std::string n = opt->name;
    if (n == "--sheet") sheetText = value;
    else if (n == "--start") {
      char* end = nullptr;
      errno = 0;
      o.start = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || errno) o.start = LONG_MIN;
      o.startText = value;
    } else if (n == "--size") {
      o.envelope = nullptr;
      for (const Envelope& e : kEnvelopes)
        if (value == e.name) o.envelope = &e;
      if (!o.envelope) return usage("--size " + value + ": the envelope sizes are DL, C5 and C6");
    } else if (n == "--return-address") o.returnAddress = true;
    else if (n == "--store") o.store = value;
    else if (n == "--window") o.window = true;
    else o.open = true;
  }
  if (files.size() != 2) return usage("give the mailshot FILE and the OUT.pdf to write");
  o.in = files[0];
  o.out = files[1];
  if (!sheetText.empty()) {
    std::string problem = parseSheet(sheetText, o.sheet);
    if (!problem.empty()) return usage(problem);
  }
  long labels = static_cast<long>(o.sheet.cols) * o.sheet.rows;
  if (o.start < 1 || o.start > labels)
    return usage("--start " + o.startText + ": a label from 1 to " + std::to_string(labels) + " of the sheet");
  if (!o.store.empty() && !o.returnAddress) return usage("--store names the store of --return-address");
  return -1;
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The working directory whose store gives the return address: --store DIR, or the one
// whose targets/ directory holds the mailshot.
std::string senderDir(const Options& o, std::string& problem) {
  if (!o.store.empty()) return o.store;
  std::string dir = dirName(o.in);
  if (baseName(dir) == "targets") return dirName(dir);
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved) && baseName(resolved) == "targets") return dirName(resolved);
  problem = std::string("--return-address: ") + o.in +
            " is not in a working directory's targets/; name the working directory with --store DIR";
  return "";
}

// Record 1's address lines (UTF-8), its contact name without the salutation and
// sign-off mark-up. Returns "" or what went wrong.
std::string readSender(StoreFs& fs, const std::string& dir, std::vector<std::string>& lines) {
  std::string path = dir + "/" + kRecordFile;
  struct stat st;
  if (fs.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return "--return-address: " + path + " is a directory, not a store file";
  OpenFailure failure;
  std::unique_ptr<Store> store = Store::openRecordFile(fs, dir, StoreAccess::kReadOnly, &failure);
  if (!store && !failure.missing && !failure.error) return "--return-address: " + path + " " + failure.problem;
  if (!store)
    return "--return-address: cannot read " + path + ": " + std::strerror(failure.error ? failure.error : ENOENT);
  NameLines sender = readNameLines(*store, 1);  // as the LETTERS tab reads them
  unsigned char first;
  bool held = lastRecord(*store) >= 1, failed = fs.pread(store->fd[0], &first, 1, 0) < 0;
  store.reset();
  if (failed) return "--return-address: cannot read " + path;
  if (!held) return "--return-address: " + path + " holds no record 1, the sender's own record";
  lines.clear();
  for (int l : kAddressLines) {
    if (sender.len[l] < 0) continue;
    std::string text = sender.text[l];
    if (l == kContactLine) {
      size_t mark = text.find_first_of("(#");
      if (mark != std::string::npos) text.resize(mark > 0 && text[mark - 1] == ' ' ? mark - 1 : mark);
    }
    if (!text.empty()) lines.push_back(latin1ToUtf8(text));
  }
  return lines.empty() ? "--return-address: record 1 of " + path + " has no address lines" : "";
}

std::vector<std::string> utf8Lines(const std::vector<std::string>& latin1) {
  std::vector<std::string> u;
  for (const std::string& l : latin1) u.push_back(latin1ToUtf8(l));
  return u;
}

// Names every line that had to be cut or left off, so that nothing is lost unseen.
void reportFit(const Options& o, Progress& bar, long n, const std::vector<std::string>& lines, const AddressBlock& b,
               const char* on) {
  if (b.dropped == 0 && std::none_of(b.lines.begin(), b.lines.end(), [](const PlacedLine& l) { return l.cut; }))
    return;
  bar.done();
  std::string who = latin1ToUtf8(lines.front());
  for (size_t i = 0; i < b.lines.size(); ++i)
    if (b.lines[i].cut)
      reportLine(stderr,
                 "quorbanel-print: %s: address %ld (%s): line %zu does not fit the %s even at %g pt; printed cut "
                 "to \"%s\"\n",
                 o.in, n, who.c_str(), i + 1, on, kMinAddressPt, b.lines[i].text.c_str());
  for (size_t i = lines.size() - b.dropped; i < lines.size(); ++i)
    reportLine(stderr, "quorbanel-print: %s: address %ld (%s): line %zu does not fit on the %s; left off: \"%s\"\n",
               o.in, n, who.c_str(), i + 1, on, latin1ToUtf8(lines[i]).c_str());
}

void stepBar(Progress& bar, const Mailshot& m) { bar.step(mailshotRead(m) & ~1023L, m.size); }

long printLabels(const Options& o, Mailshot& m, Pdf& pdf, Progress& bar) {
  const Sheet& s = o.sheet;
  const long perSheet = static_cast<long>(s.cols) * s.rows;
  std::vector<std::string> lines;
  long n = 0;
  for (long at = o.start - 1; nextAddress(m, lines); ++at) {
    lines.front() = withoutMarks(lines.front());
    long pos = at % perSheet;
    if (n++ > 0 && pos == 0) pdfEndPage(pdf);
    Box area{s.left + (pos % s.cols) * s.hpitch + kLabelPadX, s.top + (pos / s.cols) * s.vpitch + kLabelPadY,
             s.w - 2 * kLabelPadX, s.h - 2 * kLabelPadY};
    AddressBlock b = fitAddress(pdf, utf8Lines(lines), area, kLabelPt, Align::Middle);
    reportFit(o, bar, n, lines, b, "label");
    drawAddress(pdf, b);
    stepBar(bar, m);
  }
  if (n > 0) pdfEndPage(pdf);
  return n;
}

long printEnvelopes(const Options& o, Mailshot& m, Pdf& pdf, Progress& bar, const std::vector<std::string>& sender) {
  const Envelope& e = *o.envelope;
  AddressBlock from = fitAddress(pdf, sender, kReturnBox, kReturnPt, Align::Top);
  for (const PlacedLine& l : from.lines)
    if (l.cut)
      reportLine(stderr, "quorbanel-print: the return address line \"%s\" is printed cut to fit\n", l.text.c_str());
  for (size_t i = sender.size() - from.dropped; i < sender.size(); ++i)
    reportLine(stderr, "quorbanel-print: the return address line \"%s\" does not fit; left off\n", sender[i].c_str());
  std::vector<std::string> lines;
  long n = 0;
  while (nextAddress(m, lines)) {
    ++n;
    lines.front() = withoutMarks(lines.front());
    AddressBlock b = fitAddress(pdf, utf8Lines(lines), e.address, kEnvelopePt, Align::Top);
    reportFit(o, bar, n, lines, b, "envelope");
    drawAddress(pdf, from);
    drawAddress(pdf, b);
    pdfEndPage(pdf);
    stepBar(bar, m);
  }
  return n;
}

// A letter's lines as printed: tabs expanded, and wrapped at blanks when a line is too
// long for the smallest size.
struct LetterText {
  std::vector<std::string> lines;  // ISO-8859-1
  size_t columns = 0;              // of the longest
  bool wrapped = false;
};

LetterText letterText(const std::vector<std::string>& raw, double maxColumns) {
  LetterText t;
  for (const std::string& r : raw) {
    std::string l;
    for (char c : r) {
      if (c == '\t') l.append(kTab - l.size() % kTab, ' ');
      else l += c;
    }
    t.lines.push_back(l);
    t.columns = std::max(t.columns, l.size());
  }
  if (t.columns <= maxColumns) return t;
  t.wrapped = true;
  std::vector<std::string> wrapped;
  for (std::string& l : t.lines) {
    while (l.size() > kWrapColumns) {
      size_t cut = l.rfind(' ', kWrapColumns);
      if (cut == std::string::npos || cut == 0) cut = kWrapColumns;
      wrapped.push_back(l.substr(0, cut));
      size_t next = l.find_first_not_of(' ', cut);
      l.erase(0, next == std::string::npos ? l.size() : next);
    }
    wrapped.push_back(l);
  }
  t.lines.swap(wrapped);
  t.columns = 0;
  for (const std::string& l : t.lines) t.columns = std::max(t.columns, l.size());
  return t;
}

void printLetter(const Options& o, Pdf& pdf, Progress& bar, long n, const std::vector<std::string>& raw) {
  const double width = kA4W - 2 * kMargin, bottom = kA4H - kMargin;
  const double advance = pdf.monoAdvance / kPtPerMm;  // mm per character of a 1 pt font
  LetterText t = letterText(raw, width / (advance * kLetterMinPt));
  if (t.wrapped) {
    bar.done();
    reportLine(stderr,
               "quorbanel-print: %s: letter %ld has lines too long for the page even at %g pt; they are wrapped at "
               "%d characters\n",
               o.in, n, kLetterMinPt, kWrapColumns);
  }
  const double size = t.columns ? std::min(kLetterMaxPt, width / (advance * t.columns)) : kLetterMaxPt;
  const double a = ascentMm(pdf, Font::Mono, size), d = descentMm(pdf, Font::Mono, size);
  // The pitch lets a letter laid out for one page fit its first page.
  double pitch = std::min(kLetterLeading * size / kPtPerMm, (bottom - kMargin - a - d) / (kPageLines - 1));
  const double windowLine = kWindowText.y + a;  // baseline of the address block's first line
  if (o.window) {
    pitch = std::min(pitch, (bottom - d - windowLine) / (kPageLines - 1 - kLetterBlockLine));
    pitch = std::min(pitch, (kWindowText.h - a - d) / (kLetterBlockLines - 2));  // its eight text lines
    for (double y : kFolds) drawLine(pdf, kFoldMark[0], y, kFoldMark[1], y);
  }
  double baseline = kMargin + a;
  bool firstPage = true;
  for (size_t k = 0; k < t.lines.size(); ++k) {
    bool inBlock = o.window && firstPage && k >= kLetterBlockLine && k < kLetterBlockLine + kLetterBlockLines;
    if (inBlock && k == kLetterBlockLine) baseline = windowLine;
    if (baseline + d > bottom) {
      pdfEndPage(pdf);
      firstPage = false;
      inBlock = false;
      baseline = kMargin + a;
    }
    drawText(pdf, Font::Mono, size, inBlock ? kWindowText.x : kMargin, baseline, latin1ToUtf8(t.lines[k]));
    baseline += pitch;
  }
  pdfEndPage(pdf);
}

long printLetters(const Options& o, Mailshot& m, Pdf& pdf, Progress& bar) {
  std::vector<std::string> lines;
  long n = 0;
  while (nextLetter(m, lines)) {
    // The address block's first line, the contact name, loses its marks; the text of
    // the letter is printed as merged.
    if (lines.size() > kLetterBlockLine) lines[kLetterBlockLine] = withoutMarks(lines[kLetterBlockLine]);
    printLetter(o, pdf, bar, ++n, lines);
    stepBar(bar, m);
  }
  return n;
}

bool sameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
}  // namespace

int printMain(int argc, char** argv, StoreFs& fs) {
  Options o;
  if (int status = parseArgs(argc, argv, o); status >= 0) return status;
  if (sameFile(o.in, o.out)) return usage(std::string(o.out) + " is the mailshot itself");
  Mailshot m;
  std::string problem = mailshotOpen(m, o.in);
  if (problem.empty() && m.kind == MailshotKind::NoEntries)
    problem = std::string(o.in) + " holds no entries: the lists it was made from selected no records";
  if (problem.empty() && o.command == "letters" && m.kind != MailshotKind::Letters)
    problem = std::string(o.in) + " holds address blocks, not letters: generate it with MERGE lit and a letter text";
  std::vector<std::string> sender;
  if (problem.empty() && o.returnAddress) {
    std::string dir = senderDir(o, problem);
    if (problem.empty()) problem = readSender(fs, dir, sender);
  }
  if (!problem.empty()) {
    mailshotClose(m);
    reportLine(stderr, "quorbanel-print: %s\n", problem.c_str());
    return kBadInput;
  }
  // The PDF is written beside OUT and takes OUT's name only when it is complete, so
  // that a failure never leaves half a PDF (or a removed old one).
  OutputFile part = createFile(fs, o.out, FailureLine::kLeftToCaller);
  FILE* out = part.f;
  if (!out) {
    reportLine(stderr, "quorbanel-print: cannot write %s: %s\n", o.out, std::strerror(part.error));
    mailshotClose(m);
    return kNotWritten;
  }
  double w = o.command == "envelopes" ? o.envelope->w : kA4W, h = o.command == "envelopes" ? o.envelope->h : kA4H;
  Pdf pdf;
  problem = pdfOpen(pdf, out, w, h, baseName(o.in).c_str());
  if (!problem.empty()) {
    discardFile(part);
    mailshotClose(m);
    reportLine(stderr, "quorbanel-print: %s\n", problem.c_str());
    return kNotWritten;
  }
  long printed;
  {
    Progress bar("printing");
    printed = o.command == "labels"      ? printLabels(o, m, pdf, bar)
              : o.command == "envelopes" ? printEnvelopes(o, m, pdf, bar, sender)
                                         : printLetters(o, m, pdf, bar);
  }
  bool readFailed = mailshotFailed(m);
  mailshotClose(m);
  int pages = pdf.pages;
  bool keep = !readFailed && printed > 0;
  bool drawn = pdfClose(pdf);
  int why = drawn ? 0 : errno;
  bool written = keep && drawn && closeFile(part);
  if (keep && drawn && !written) why = part.error;
  if (!keep || !written) {
    discardFile(part);
    if (readFailed) reportLine(stderr, "quorbanel-print: %s: cannot be read\n", o.in);
    else if (printed == 0) reportLine(stderr, "quorbanel-print: %s holds nothing to print\n", o.in);
    else
      reportLine(stderr, "quorbanel-print: cannot write %s%s%s\n", o.out, why ? ": " : "",
                 why ? std::strerror(why) : "");
    return readFailed || printed == 0 ? kBadInput : kNotWritten;
  }
  reportLine(stdout, "%s: %ld %s on %d pages\n", o.out, printed, o.command.c_str(), pages);
  if (o.open) {
    char full[PATH_MAX];
    std::string arg = realpath(o.out, full) ? full : o.out;
    std::string browser = browserSetting();
    problem = launchProgram(browser, arg);
    if (!problem.empty()) {
      reportLine(stderr, "quorbanel-print: cannot start %s: %s\n", browser.c_str(), problem.c_str());
      return kNotOpened;
    }
  }
  return kWritten;
}
