// quorbanel-print: a mailshot of the LETTERS tab as a PDF that prints as it is: A4
// label sheets, envelopes, or merged letters one page each; the test sheet and the
// calibration that make labels land on their labels; the list of the sheets it knows.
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
#include <string>
#include <vector>

#include "store/layout.h"
#include "store/postcode.h"
#include "store/wholefiles.h"
#include "tools/companions/launch.h"
#include "tools/companions/mailshot.h"
#include "tools/companions/pdf.h"
#include "tools/companions/printletter.h"
#include "tools/companions/printstore.h"
#include "tools/companions/progress.h"
#include "tools/companions/report.h"
#include "tools/companions/sheets.h"
#include "tools/companions/tools.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-print labels [--sheet NAME|LAYOUT] [--start N] [PLACE] [ADDRESS] [--open] FILE OUT.pdf\n"
    "       quorbanel-print envelopes [--size DL|C5|C6] [--return-address] [PLACE] [ADDRESS] [--open]\n"
    "                                 FILE OUT.pdf\n"
    "       quorbanel-print letters [--window] [--no-letterhead] [--font serif|sans|mono] [PLACE] [ADDRESS]\n"
    "                               [--open] FILE OUT.pdf\n"
    "       quorbanel-print test-sheet [--sheet NAME|LAYOUT] [PLACE] [--open] OUT.pdf\n"
    "       quorbanel-print calibrate --sheet NAME [--offset X,Y] [--scale F]\n"
    "       quorbanel-print sheets\n"
    "  PLACE is [--offset X,Y] [--scale F]; ADDRESS is [--store DIR] [--county] [--as-written]\n"
    "  [--sort postcode].\n";
constexpr const char* kHelp =
    "Turns FILE, a mailshot the LETTERS tab wrote (BMAIL, with or without MERGE), into OUT.pdf.\n"
    "Print the PDF at actual size (100 %%, no \"fit to page\"): it asks the viewer for that.\n"
    "  labels      A4 label sheets, one address per label, left to right and top to bottom, each\n"
    "              address centred across its label, one size for a whole sheet (10 pt, or the\n"
    "              size the fullest label needs, not under 7 pt). --sheet NAME chooses the sheet\n"
    "              (quorbanel-print sheets lists them), 21-63.5x38.1 by default; --sheet\n"
    "              COLSxROWS:WxH:TOP,LEFT:HPITCH,VPITCH describes any other in mm. --start N\n"
    "              begins on label N of the first sheet, for a sheet partly used.\n"
    "  envelopes   one envelope per page, --size DL (default), C5 or C6; --return-address prints\n"
    "              record 1's address small at the top left.\n"
    "  letters     one A4 page per merged letter (a longer one continues on the next page), record\n"
    "              1 as the letterhead at the top right of the first page (--no-letterhead: none),\n"
    "              in DejaVu Serif (--font sans, or mono for the look of the file); --window puts\n"
    "              the address block in the window of a DL window envelope and prints fold marks.\n"
    "  test-sheet  the sheet's label outlines, a millimetre ruler along the top and left edges and\n"
    "              the sheet's name, to hold against a sheet of labels.\n"
    "  calibrate   keeps --offset and --scale for the sheet: its labels and test sheets are placed\n"
    "              so from then on (--offset 0,0 --scale 1 forgets them).\n"
    "  sheets      lists the sheets, from %s.\n"
    "  --offset X,Y  moves the whole print X mm right and Y mm down (up to %g mm either way);\n"
    "  --scale F     makes it F times as large about the page's top left corner (%g to %g).\n"
    "  --open        opens OUT.pdf with the browser setting (QUORBANEL_BROWSER, or xdg-open).\n"
    "Addresses are printed as the Post Office asks: the post town in capitals, the postcode in\n"
    "its standard form (\"LS1 1AA\") and the county left out (--county keeps it). The store the\n"
    "mailshot was made from tells which line is which: the working directory whose targets/\n"
    "holds FILE, or --store DIR; --as-written prints the lines as the file has them. --sort\n"
    "postcode puts the addresses in postcode order, for the postal sorting discounts. The first\n"
    "line of an address block loses the salutation and sign-off marks it ends in (\"Dr S Hughes\n"
    "(Siobhan) #R\" is printed Dr S Hughes). An address line too wide for its label even at 7 pt\n"
    "is printed cut and named on standard error.\n"
    "Exit status: 0 written, 1 FILE is not a mailshot or holds nothing to print (or the sender's\n"
    "record could not be read), 2 wrong usage, 3 OUT.pdf (or the calibration) could not be\n"
    "written, 4 written but the browser could not be started.\n";

enum Status { kWritten = 0, kBadInput = 1, kBadUsage = 2, kNotWritten = 3, kNotOpened = 4 };
enum Command { kLabels = 1, kEnvelopes = 2, kLetters = 4, kTestSheet = 8, kCalibrate = 16, kSheetList = 32 };
constexpr int kMailshotCommands = kLabels | kEnvelopes | kLetters;
constexpr const char* kCommandNames[] = {"labels", "envelopes", "letters", "test-sheet", "calibrate", "sheets"};
constexpr const char* kDefaultSheet = "21-63.5x38.1";
constexpr double kLabelPt = 10;

struct Envelope {
  const char* name;
  double w, h;  // mm, landscape
  Box address;  // where the recipient's block goes, below the stamp's corner
};
constexpr Envelope kEnvelopeSizes[] = {
    {"DL", 220, 110, {95, 50, 115, 45}},
    {"C5", 229, 162, {100, 80, 119, 67}},
    {"C6", 162, 114, {70, 55, 82, 44}},
};
constexpr double kEnvelopePt = 11;
constexpr Box kReturnBox = {10, 10, 75, 35};
constexpr double kReturnPt = 8;

// The return address: record 1's address lines in their order; the letterhead: its
// company, address and means of reaching it.
constexpr int kReturnLines[] = {kContactLine, kJobTitleLine, kCompanyLine, 2, 3, 4, 5, kPostCodeLine};
constexpr int kLetterheadLines[] = {kCompanyLine, 2, 3, 4, 5, kPostCodeLine, kPhoneLine, kEmailLine, kWebLine};
constexpr int kTownLine = 4, kCountyLine = 5;

// The test sheet: outlines in black, the ruler and the words in grey.
constexpr double kOutlineWidth = 0.2, kTickWidth = 0.15, kRulerAt = 6, kGrey = 0.45;

struct Options {
  int command = 0;
  std::string commandName;
  const char* in = nullptr;
  const char* out = nullptr;
  std::string sheetText;
  Sheet sheet;
  long start = 1;
  std::string startText;
  const Envelope* envelope = &kEnvelopeSizes[0];
  bool returnAddress = false;
  std::string store;  // the working directory of --store
  bool window = false, letterhead = true;
  Font font = Font::Serif;
  bool open = false;
  bool offsetGiven = false, scaleGiven = false;
  Placement placement;
  bool county = false, asWritten = false, sortByPostcode = false;
};

int usage(const std::string& why) {
  reportLine(stderr, "quorbanel-print: %s\n", why.c_str());
  std::fprintf(stderr, "%s", kUsage);
  return kBadUsage;
}

std::string figure(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

std::string placementText(const Placement& p) {
  return "offset " + figure(p.dx) + "," + figure(p.dy) + " mm, scale " + figure(p.scale);
}

// Sheets named NAME or just a count, the shipped ones and the user's.
std::string sheetNames(const SheetFiles& files) {
  std::string names;
  for (const Sheet& s : files.sheets) names += std::string(names.empty() ? "" : ", ") + s.name();
  return names;
}

// Resolves a --sheet value (or the default) into o.sheet; "" or what is wrong.
std::string resolveSheet(Options& o, const SheetFiles& files) {
  std::string v = o.sheetText.empty() ? kDefaultSheet : o.sheetText;
  if (const Sheet* s = findSheet(files, v)) {
    o.sheet = *s;
    return "";
  }
  std::string bad = "--sheet " + v + ": ";
  if (o.command == kCalibrate) return bad + "no sheet of that name (quorbanel-print sheets lists them)";
  Sheet s;
  if (!describedSheet(v, s)) {
    if (files.sheets.empty())
      return bad + "not COLSxROWS:WxH:TOP,LEFT:HPITCH,VPITCH in mm, and no sheets file could be read";
    return bad + "neither a sheet name (" + sheetNames(files) + ") nor COLSxROWS:WxH:TOP,LEFT:HPITCH,VPITCH in mm";
  }
  if (s.cols < 1 || s.rows < 1)
    return bad + "columns and rows must be whole numbers from 1 to " + std::to_string(kMaxGrid);
  std::string problem = sheetProblem(s);
  if (!problem.empty()) return bad + problem;
  o.sheet = s;
  return "";
}

void printHelp(const SheetFiles& files) {
  std::printf("%s", kUsage);
  std::string from;
  for (const std::string& f : files.read) from += (from.empty() ? "" : " and ") + f;
  if (from.empty()) from = "no sheets file (none could be read)";
  std::printf(kHelp, from.c_str(), kMaxOffset, kMinScale, kMaxScale);
  std::vector<std::string> problems;
  std::vector<Calibration> kept = readCalibrations(problems);
  std::string file = calibrationFile();
  if (kept.empty()) {
    std::printf("No calibration is kept%s%s%s.\n", file.empty() ? "" : " (", file.c_str(), file.empty() ? "" : ")");
    return;
  }
  std::printf("Calibrations kept in %s:\n", file.c_str());
  for (const Calibration& c : kept)
    std::printf("  %-16s %s\n", printable(c.sheet).c_str(), placementText(c.placement).c_str());
}

// Parses the arguments into o; returns -1 to go on, or the exit status.
int parseArgs(int argc, char** argv, Options& o, const SheetFiles& files) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printHelp(files);
      return kWritten;
    }
  if (argc < 2) return usage("what to do: labels, envelopes, letters, test-sheet, calibrate or sheets?");
  o.commandName = argv[1];
  for (int c = 0; c < 6; ++c)
    if (o.commandName == kCommandNames[c]) o.command = 1 << c;
  if (!o.command)
    return usage("unknown output " + o.commandName +
                 " (labels, envelopes, letters, test-sheet, calibrate or sheets)");
  struct Option {
    const char* name;
    int commands;  // the commands it belongs to
    bool value;
  };
  static constexpr Option kOptions[] = {
      {"--sheet", kLabels | kTestSheet | kCalibrate, true},
      {"--start", kLabels, true},
      {"--size", kEnvelopes, true},
      {"--return-address", kEnvelopes, false},
      {"--store", kMailshotCommands, true},
      {"--window", kLetters, false},
      {"--no-letterhead", kLetters, false},
      {"--font", kLetters, true},
      {"--offset", kMailshotCommands | kTestSheet | kCalibrate, true},
      {"--scale", kMailshotCommands | kTestSheet | kCalibrate, true},
      {"--county", kMailshotCommands, false},
      {"--as-written", kMailshotCommands, false},
      {"--sort", kMailshotCommands, true},
      {"--open", kMailshotCommands | kTestSheet, false},
  };
  std::vector<const char*> files_;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i], value;
    if (a.size() < 2 || a[0] != '-') {
      files_.push_back(argv[i]);
      continue;
    }
    const Option* opt = nullptr;
    for (const Option& k : kOptions) {
      std::string n = k.name;
      if (a == n || (k.value && a.rfind(n + "=", 0) == 0)) opt = &k;
    }
    if (!opt) return usage("unknown option " + a);
    if (!(opt->commands & o.command)) {
      std::string for_;
      for (int c = 0; c < 6; ++c)
        if (opt->commands & (1 << c)) for_ += std::string(for_.empty() ? "" : ", ") + kCommandNames[c];
      return usage(std::string(opt->name) + " is for " + for_ + " only");
    }
    std::string n = opt->name;
    if (opt->value) {
      if (a.size() > n.size()) value = a.substr(n.size() + 1);
      else if (i + 1 < argc) value = argv[++i];
      else return usage(n + " needs a value");
    }
    if (n == "--sheet") o.sheetText = value;
    else if (n == "--start") {
      char* end = nullptr;
      errno = 0;
      o.start = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || errno) o.start = LONG_MIN;
      o.startText = value;
    } else if (n == "--size") {
      o.envelope = nullptr;
      for (const Envelope& e : kEnvelopeSizes)
        if (value == e.name) o.envelope = &e;
      if (!o.envelope) return usage("--size " + value + ": the envelope sizes are DL, C5 and C6");
    } else if (n == "--return-address") o.returnAddress = true;
    else if (n == "--store") o.store = value;
    else if (n == "--window") o.window = true;
    else if (n == "--no-letterhead") o.letterhead = false;
    else if (n == "--font") {
      if (value == "serif") o.font = Font::Serif;
      else if (value == "sans") o.font = Font::Sans;
      else if (value == "mono") o.font = Font::Mono;
      else return usage("--font " + value + ": the fonts are serif, sans and mono");
    } else if (n == "--offset") {
      size_t comma = value.find(',');
      if (comma == std::string::npos || !number(value.substr(0, comma), o.placement.dx, true) ||
          !number(value.substr(comma + 1), o.placement.dy, true) || std::fabs(o.placement.dx) > kMaxOffset ||
          std::fabs(o.placement.dy) > kMaxOffset)
        return usage("--offset " + value + ": X,Y in mm, each from -" + figure(kMaxOffset) + " to " +
                     figure(kMaxOffset));
      o.offsetGiven = true;
    } else if (n == "--scale") {
      if (!number(value, o.placement.scale) || o.placement.scale < kMinScale || o.placement.scale > kMaxScale)
        return usage("--scale " + value + ": a factor from " + figure(kMinScale) + " to " + figure(kMaxScale));
      o.scaleGiven = true;
    } else if (n == "--county") o.county = true;
    else if (n == "--as-written") o.asWritten = true;
    else if (n == "--sort") {
      if (value != "postcode") return usage("--sort " + value + ": mailshots are sorted by postcode only");
      o.sortByPostcode = true;
    } else o.open = true;
  }
  size_t want = o.command & kMailshotCommands ? 2 : o.command == kTestSheet ? 1 : 0;
  if (files_.size() != want) {
    if (o.command & kMailshotCommands) return usage("give the mailshot FILE and the OUT.pdf to write");
    if (o.command == kTestSheet) return usage("give the OUT.pdf to write");
    return usage(o.commandName + " takes no file");
  }
  if (want == 2) o.in = files_[0];
  if (want > 0) o.out = files_[want - 1];
  if (o.command == kCalibrate) {
    if (o.sheetText.empty()) return usage("calibrate needs the --sheet to keep the calibration for");
    if (!o.offsetGiven && !o.scaleGiven) return usage("calibrate needs --offset, --scale or both");
  }
  if (o.command & (kLabels | kTestSheet | kCalibrate)) {
    std::string problem = resolveSheet(o, files);
    if (!problem.empty()) return usage(problem);
  }
  long labels = o.sheet.labels();
  if (o.command == kLabels && (o.start < 1 || o.start > labels))
    return usage("--start " + o.startText + ": a label from 1 to " + std::to_string(labels) + " of the sheet");
  return -1;
}

// The placement of a run: what the command line gives, the rest from the sheet's kept
// calibration (for labels and test sheets), else none.
Placement runPlacement(const Options& o, bool& calibrated) {
  Placement p = o.placement;
  calibrated = false;
  if (!(o.command & (kLabels | kTestSheet)) || o.sheet.from.empty()) return p;
  std::vector<std::string> problems;
  for (const Calibration& c : readCalibrations(problems))
    if (strcasecmp(c.sheet.c_str(), o.sheet.name().c_str()) == 0) {
      if (!o.offsetGiven) p.dx = c.placement.dx, p.dy = c.placement.dy;
      if (!o.scaleGiven) p.scale = c.placement.scale;
      calibrated = !o.offsetGiven || !o.scaleGiven;
    }
  for (const std::string& l : problems) reportLine(stderr, "quorbanel-print: %s; left out\n", l.c_str());
  return p;
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// --- Addresses as they are printed ---

std::string upper(std::string latin1) {
  for (char& ch : latin1) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) ch = static_cast<char>(c - 0x20);
  }
  return latin1;
}

// A UK postcode as it sorts: its post area, its district by number (LS2 before LS10),
// what follows the number, and the inward code; false when the text is not a postcode.
bool postcodeKey(const std::string& text, std::string& key) {
  const std::string pc = postcodeStandardForm(text);
  if (pc.empty()) return false;
  const size_t area = postcodeArea(pc).size(), blank = pc.find(' ');
  const std::string district = pc.substr(area, blank - area);
  size_t digits = district.find_first_not_of("0123456789");
  if (digits == std::string::npos) digits = district.size();
  char number[8];
  std::snprintf(number, sizeof number, "%02d", std::atoi(district.c_str()));
  key =
      pc.substr(0, area) + std::string(2 - area, ' ') + number + district.substr(digits) + " " + pc.substr(blank + 1);
  return true;
}

// The addresses of a mailshot as they are to be printed, and what the store told of them.
struct Addressing {
  bool postal = false;   // whether the store's records are looked at
  bool optOuts = false;  // whether they are looked at for "Opt-outs" alone (--as-written)
  PrintStore store;
  long matched = 0, unmatched = 0;
  long omitted = 0;  // entries left out: their records refused post
};

// One entry of the mailshot as printed: an address block (labels, envelopes) or a whole
// letter, its block in place; the postcode it sorts by.
struct Entry {
  std::vector<std::string> lines;  // ISO-8859-1
  std::string sortKey;             // "" when it has no postcode
};

// The block's lines as the Post Office would have them, where the record they came from
// is known: the post town in capitals, the postcode in its standard form and, unless
// kept, the county left out. The contact name loses its marks in any case.
// A record that refused post is left out: *omitted is set when the block is its. A
// record that refused it and is not the block's was left out when the mailshot was made.
std::vector<std::string> postalBlock(const Options& o, Addressing& ad, const std::vector<std::string>& block,
                                     bool letter, std::string& sortKey, bool* omitted) {
  std::vector<std::string> out = block;
  std::vector<std::string> rec;
  std::vector<int> from;
  bool known = false;
  *omitted = false;
  if (ad.postal || ad.optOuts) {
    bool got;
    while ((got = nextRecordAddress(ad.store, !letter, rec, from)) && ad.store.refused && rec != block) {
    }
    known = got && rec == block;
    if (ad.postal) ++(known ? ad.matched : ad.unmatched);
    if (known && ad.store.refused) {
      *omitted = true;
      ++ad.omitted;
      if (ad.postal) --ad.matched;
      return {};
    }
    known = known && ad.postal;
  }
  sortKey.clear();
  if (known) {
    out.clear();
    const bool countyAlone = rec.size() == 1;  // an address of nothing else keeps it
    for (size_t i = 0; i < rec.size(); ++i) {
      if (from[i] == kCountyLine && !o.county && !countyAlone) continue;
      std::string line = from[i] == kTownLine ? upper(rec[i]) : rec[i];
      if (from[i] == kPostCodeLine && postcodeKey(rec[i], sortKey)) line = postcodeStandardForm(rec[i]);
      out.push_back(line);
    }
  } else if (!block.empty()) {
    postcodeKey(block.back(), sortKey);
  }
  if (!out.empty() && (!known || from.front() == kContactLine)) out.front() = withoutMarks(out.front());
  return out;
}

bool nextEntry(const Options& o, Mailshot& m, Addressing& ad, Entry& e) {
  for (bool omitted = true; omitted;) {
    if (o.command != kLetters) {
      if (!nextAddress(m, e.lines)) return false;
      e.lines = postalBlock(o, ad, e.lines, false, e.sortKey, &omitted);
      continue;
    }
    if (!nextLetter(m, e.lines)) return false;
    // The address block of a merged letter: its lines that are not empty, in place.
    const size_t from = kLetterBlockLine, to = std::min(e.lines.size(), from + kLetterBlockLines);
    if (e.lines.size() <= from) return true;
    std::vector<std::string> block;
    for (size_t i = from; i < to; ++i)
      if (!e.lines[i].empty()) block.push_back(e.lines[i]);
    block = postalBlock(o, ad, block, true, e.sortKey, &omitted);
    for (size_t i = from; i < to; ++i) e.lines[i] = i - from < block.size() ? block[i - from] : "";
  }
  return true;
}

// The entries one after the other: straight from the file, or all of them read first
// and put in postcode order (those without a postcode last, each group in file order).
struct Entries {
  const Options& o;
  Mailshot& m;
  Addressing& ad;
  Progress& bar;
  std::vector<Entry> sorted;
  size_t next = 0;
  Entries(const Options& opts, Mailshot& ms, Addressing& a, Progress& b) : o(opts), m(ms), ad(a), bar(b) {
    if (!o.sortByPostcode) return;
    for (Entry e; nextEntry(o, m, ad, e);) {
      sorted.push_back(e);
      bar.step(mailshotRead(m) & ~1023L, m.size * 2);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
      if (a.sortKey.empty() != b.sortKey.empty()) return b.sortKey.empty();
      return a.sortKey < b.sortKey;
    });
  }
  bool get(Entry& e) {
    if (!o.sortByPostcode) {
      if (!nextEntry(o, m, ad, e)) return false;
      bar.step(mailshotRead(m) & ~1023L, m.size);
      return true;
    }
    if (next == sorted.size()) return false;
    e = std::move(sorted[next++]);
    bar.step(static_cast<long>(sorted.size() + next), static_cast<long>(2 * sorted.size()));
    return true;
  }
};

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
  const std::string& who = lines.front();
  for (size_t i = 0; i < b.lines.size(); ++i)
    if (b.lines[i].cut)
      reportLine(stderr,
                 "quorbanel-print: %s: address %ld (%s): line %zu does not fit the %s even at %g pt; printed cut "
                 "to \"%s\"\n",
                 o.in, n, who.c_str(), i + 1, on, kMinAddressPt, b.lines[i].text.c_str());
  for (size_t i = lines.size() - b.dropped; i < lines.size(); ++i)
    reportLine(stderr, "quorbanel-print: %s: address %ld (%s): line %zu does not fit on the %s; left off: \"%s\"\n",
               o.in, n, who.c_str(), i + 1, on, lines[i].c_str());
}

// The text area of label i of the sheet.
Box labelArea(const Sheet& s, long i) {
  Box b = s.label(static_cast<int>(i));
  return {b.x + kLabelPadX, b.y + kLabelPadY, b.w - 2 * kLabelPadX, b.h - 2 * kLabelPadY};
}

// Labels a sheet at a time: the sheet's addresses are read first, so that all of them
// are printed at the one size the fullest needs.
long printLabels(const Options& o, Entries& entries, Pdf& pdf, Progress& bar) {
  const Sheet& s = o.sheet;
  const long perSheet = s.labels();
  long n = 0, at = o.start - 1;
  std::vector<std::vector<std::string>> page;
  bool more = true;
  while (more) {
    page.clear();
    Entry e;
    while (at % perSheet + static_cast<long>(page.size()) < perSheet && (more = entries.get(e)))
      page.push_back(utf8Lines(e.lines));
    if (page.empty()) break;
    double size = kLabelPt;
    long first = at % perSheet;
    for (size_t i = 0; i < page.size(); ++i)
      size = std::min(size, fittingSize(pdf, page[i], labelArea(s, first + static_cast<long>(i)), kLabelPt));
    for (size_t i = 0; i < page.size(); ++i) {
      AddressBlock b = placeAddress(pdf, page[i], labelArea(s, first + static_cast<long>(i)), size, Align::Middle,
                                    Across::Centred);
      reportFit(o, bar, ++n, page[i], b, "label");
      drawAddress(pdf, b);
    }
    at += static_cast<long>(page.size());
    pdfEndPage(pdf);
  }
  return n;
}

long printEnvelopes(const Options& o, Entries& entries, Pdf& pdf, Progress& bar,
                    const std::vector<std::string>& sender) {
  const Envelope& e = *o.envelope;
  AddressBlock from =
      placeAddress(pdf, sender, kReturnBox, fittingSize(pdf, sender, kReturnBox, kReturnPt), Align::Top);
  for (const PlacedLine& l : from.lines)
    if (l.cut)
      reportLine(stderr, "quorbanel-print: the return address line \"%s\" is printed cut to fit\n", l.text.c_str());
  for (size_t i = sender.size() - from.dropped; i < sender.size(); ++i)
    reportLine(stderr, "quorbanel-print: the return address line \"%s\" does not fit; left off\n", sender[i].c_str());
  long n = 0;
  for (Entry en; entries.get(en);) {
    ++n;
    std::vector<std::string> lines = utf8Lines(en.lines);
    AddressBlock b = placeAddress(pdf, lines, e.address, fittingSize(pdf, lines, e.address, kEnvelopePt), Align::Top);
    reportFit(o, bar, n, lines, b, "envelope");
    drawAddress(pdf, from);
    drawAddress(pdf, b);
    pdfEndPage(pdf);
  }
  return n;
}

long printLetters(const Options& o, Entries& entries, Pdf& pdf, Progress& bar, const LetterLayout& layout) {
  long n = 0;
  for (Entry e; entries.get(e);) {
    LetterNotes notes = printLetter(pdf, layout, e.lines);
    ++n;
    if (notes.wrapped) {
      bar.done();
      reportLine(stderr,
                 "quorbanel-print: %s: letter %ld has lines too long for the page even at %g pt; they are wrapped "
                 "at %d characters\n",
                 o.in, n, kLetterMinPt, kWrapColumns);
    }
  }
  return n;
}

// --- The test sheet ---

// The sheet's outlines, numbered, its name and placement in the first label, and a
// ruler in millimetres along the top and the left edge.
void printTestSheet(const Options& o, Pdf& pdf, bool calibrated) {
  const Sheet& s = o.sheet;
  setGrey(pdf, kGrey);
  for (int mm = 0; mm <= kA4W; ++mm) {
    double len = mm % 10 == 0 ? 3 : mm % 5 == 0 ? 2 : 1;
    drawLine(pdf, mm, kRulerAt, mm, kRulerAt + len, kTickWidth);
    if (mm % 10 == 0 && mm > 10 && mm < kA4W) {  // none by the corner, where the rulers meet
      std::string t = std::to_string(mm);
      drawText(pdf, Font::Sans, 5, mm - textWidth(pdf, Font::Sans, 5, t) / 2, kRulerAt + 5.5, t);
    }
  }
  for (int mm = 0; mm <= kA4H; ++mm) {
    double len = mm % 10 == 0 ? 3 : mm % 5 == 0 ? 2 : 1;
    drawLine(pdf, kRulerAt, mm, kRulerAt + len, mm, kTickWidth);
    if (mm % 10 == 0 && mm > 10 && mm < kA4H)
      drawText(pdf, Font::Sans, 5, kRulerAt + 3.5, mm + 0.9, std::to_string(mm));
  }
  drawLine(pdf, 0, kRulerAt, kA4W, kRulerAt, kTickWidth);
  drawLine(pdf, kRulerAt, 0, kRulerAt, kA4H, kTickWidth);
  std::vector<std::string> title = {
      s.name(), plural(s.labels(), "label", "labels") + " of " + figure(s.w) + " x " + figure(s.h) + " mm"};
  if (calibrated || o.offsetGiven || o.scaleGiven) title.push_back(placementText(pdf.placement));
  title.push_back("Print at actual size");
  Box first = labelArea(s, 0);
  drawAddress(pdf,
              placeAddress(pdf, title, first, fittingSize(pdf, title, first, 8), Align::Middle, Across::Centred));
  for (int i = 1; i < s.labels(); ++i) {
    Box b = s.label(i);
    std::string t = std::to_string(i + 1);
    drawText(pdf, Font::Sans, 6, b.x + (b.w - textWidth(pdf, Font::Sans, 6, t)) / 2, b.y + b.h / 2 + 1, t);
  }
  setGrey(pdf, 0);  // the outlines last, over the ruler where they cross it
  for (int i = 0; i < s.labels(); ++i) drawOutline(pdf, s.label(i), s.radius, kOutlineWidth);
  pdfEndPage(pdf);
}

void listSheets(const SheetFiles& files) {
  std::printf("%-22s %6s %5s %-15s %s\n", "NAME", "LABELS", "GRID", "LABEL (mm)", "ALSO");
  for (const Sheet& s : files.sheets) {
    std::string also;
    for (size_t i = 1; i < s.names.size(); ++i) also += std::string(i > 1 ? " " : "") + s.names[i];
    std::string grid = std::to_string(s.cols) + "x" + std::to_string(s.rows);
    std::string size = figure(s.w) + " x " + figure(s.h);
    std::printf("%-22s %6d %5s %-15s %s\n", printable(s.name()).c_str(), s.labels(), grid.c_str(), size.c_str(),
                printable(also).c_str());
  }
  for (const std::string& f : files.read) std::printf("from %s\n", printable(f).c_str());
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The UTF-8 lines of the sender's record that are not empty, of the given name lines;
// the contact name without its marks.
std::vector<std::string> senderText(const NameLines& nl, const int* lines, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    int l = lines[i];
    if (nl.len[l] < 0 || !nl.text[l][0]) continue;
    std::string text = nl.text[l];
    if (l == kContactLine) text = withoutMarks(text);
    out.push_back(latin1ToUtf8(text));
  }
  return out;
}

// Writes OUT.pdf whole or not at all and opens it when asked; the exit status.
template <typename Draw>
int writePdf(StoreFs& fs, const Options& o, double w, double h, const char* title, Placement place, Draw draw) {
  // The PDF is written beside OUT and takes OUT's name only when it is complete, so
  // that a failure never leaves half a PDF (or a removed old one).
  OutputFile part = createFile(fs, o.out, FailureLine::kLeftToCaller);
  if (!part.f) {
    reportLine(stderr, "quorbanel-print: cannot write %s: %s\n", o.out, std::strerror(part.error));
    return -kNotWritten;
  }
  Pdf pdf;
  std::string problem = pdfOpen(pdf, part.f, w, h, title, place);
  if (!problem.empty()) {
    discardFile(part);
    reportLine(stderr, "quorbanel-print: %s\n", problem.c_str());
    return -kNotWritten;
  }
  int drawn = draw(pdf);  // 0, or the status of a failure it has reported
  bool closed = pdfClose(pdf);
  int why = closed ? 0 : errno;
  bool written = drawn == 0 && closed && closeFile(part);
  if (drawn == 0 && closed && !written) why = part.error;
  if (!written) {
    discardFile(part);
    if (drawn) return -drawn;
    reportLine(stderr, "quorbanel-print: cannot write %s%s%s\n", o.out, why ? ": " : "",
               why ? std::strerror(why) : "");
    return -kNotWritten;
  }
  if (!pdf.scalingHint)
    reportLine(stderr, "quorbanel-print: %s holds no hint against scaling to the page: print it at actual size\n",
               o.out);
  return 0;
}

int openPdf(const Options& o) {
  if (!o.open) return kWritten;
  char full[PATH_MAX];
  std::string arg = realpath(o.out, full) ? full : o.out;
  std::string browser = browserSetting();
  std::string problem = launchProgram(browser, arg);
  if (problem.empty()) return kWritten;
  reportLine(stderr, "quorbanel-print: cannot start %s: %s\n", browser.c_str(), problem.c_str());
  return kNotOpened;
}

int runMailshot(StoreFs& fs, const Options& o, const SheetFiles&) {
  if (sameFile(o.in, o.out)) return usage(std::string(o.out) + " is the mailshot itself");
  Mailshot m;
  std::string problem = mailshotOpen(m, o.in);
  if (problem.empty() && m.kind == MailshotKind::NoEntries)
    problem = std::string(o.in) + " holds no entries: the lists it was made from selected no records";
  if (problem.empty() && o.command == kLetters && m.kind != MailshotKind::Letters)
    problem = std::string(o.in) + " holds address blocks, not letters: generate it with MERGE lit and a letter text";
  // The store: for the sender's record and for telling the lines of each address.
  bool sender = o.returnAddress || (o.command == kLetters && o.letterhead);
  const char* senderUse = o.returnAddress ? "--return-address" : "the letterhead";
  Addressing ad;
  std::string dir = storeDirFor(o.in, o.store), storeProblem;
  if (problem.empty() && (sender || !o.asWritten)) {
    if (dir.empty())
      storeProblem = std::string(o.in) +
                     " is not in a working directory's targets/; name the working directory with "
                     "--store DIR";
    else storeProblem = openPrintStore(fs, ad.store, dir);
  }
  std::vector<std::string> senderLines_;
  if (problem.empty() && sender) {
    NameLines nl;
    if (!storeProblem.empty()) problem = std::string(senderUse) + ": " + storeProblem;
    else if (!senderLines(ad.store, nl))
      problem =
          std::string(senderUse) + ": " + dir + "/" + kRecordFile + " holds no record 1, the sender's own record";
    else if (o.returnAddress) senderLines_ = senderText(nl, kReturnLines, std::size(kReturnLines));
    else senderLines_ = senderText(nl, kLetterheadLines, std::size(kLetterheadLines));
    if (problem.empty() && o.returnAddress && senderLines_.empty())
      problem = "--return-address: record 1 of " + dir + "/" + kRecordFile + " has no address lines";
    if (!problem.empty() && o.command == kLetters && !o.returnAddress)
      problem += "; or print without one with --no-letterhead";
  }
  if (!problem.empty()) {
    mailshotClose(m);
    closePrintStore(ad.store);
    reportLine(stderr, "quorbanel-print: %s\n", problem.c_str());
    return kBadInput;
  }
  if (o.asWritten && !dir.empty() && !ad.store.store && openPrintStore(fs, ad.store, dir).empty() &&
      !ad.store.optOuts.any())
    closePrintStore(ad.store);  // printed as written: the store is looked at only for opt-outs
  if (o.asWritten && ad.store.store && ad.store.optOuts.any()) {
    ad.optOuts = true;
    takeMailshotRecords(ad.store, dir, m.region, m.profile);
  } else if (!o.asWritten && storeProblem.empty()) {
    ad.postal = true;
    takeMailshotRecords(ad.store, dir, m.region, m.profile);
  } else if (!o.asWritten) {
    reportLine(stderr,
               "quorbanel-print: %s: the addresses are printed as written (county kept, post town as typed)\n",
               storeProblem.c_str());
  }
  bool calibrated = false;
  Placement place = runPlacement(o, calibrated);
  double w = o.command == kEnvelopes ? o.envelope->w : kA4W, h = o.command == kEnvelopes ? o.envelope->h : kA4H;
  long printed = 0;
  bool readFailed = false;
  int pages = 0;
  int status = writePdf(fs, o, w, h, baseName(o.in).c_str(), place, [&](Pdf& pdf) {
    {
      Progress bar("printing");
      Entries entries(o, m, ad, bar);
      if (o.command == kLabels) printed = printLabels(o, entries, pdf, bar);
      else if (o.command == kEnvelopes) printed = printEnvelopes(o, entries, pdf, bar, senderLines_);
      else printed = printLetters(o, entries, pdf, bar, {o.font, o.window, senderLines_});
    }
    pages = pdf.pages;
    readFailed = mailshotFailed(m);
    if (readFailed) reportLine(stderr, "quorbanel-print: %s: cannot be read\n", o.in);
    else if (printed == 0) reportLine(stderr, "quorbanel-print: %s holds nothing to print\n", o.in);
    return readFailed || printed == 0 ? kBadInput : 0;
  });
  mailshotClose(m);
  closePrintStore(ad.store);
  if (status < 0) return -status;
  if (ad.postal && ad.unmatched > 0)
    reportLine(stderr,
               "quorbanel-print: %s: %s of %ld %s no longer as %s (the lists or the records changed since it was "
               "made): printed as written\n",
               o.in, plural(ad.unmatched, "address", "addresses").c_str(), ad.matched + ad.unmatched,
               ad.unmatched == 1 ? "is" : "are",
               ad.unmatched == 1 ? "its record holds it" : "their records hold them");
  const char* kinds[][2] = {{"label", "labels"}, {"envelope", "envelopes"}, {"letter", "letters"}};
  int k = o.command == kLabels ? 0 : o.command == kEnvelopes ? 1 : 2;
  if (ad.omitted > 0)
    reportLine(stdout, "%s left out: %s post (Opt-outs)\n", plural(ad.omitted, kinds[k][0], kinds[k][1]).c_str(),
               ad.omitted == 1 ? "its record refused" : "their records refused");
  std::string line =
      std::string(o.out) + ": " + plural(printed, kinds[k][0], kinds[k][1]) + " on " + plural(pages, "page", "pages");
  if (calibrated) line += " (calibrated: " + placementText(place) + ")";
  reportLine(stdout, "%s\n", line.c_str());
  return openPdf(o);
}
}  // namespace

int printMain(int argc, char** argv, StoreFs& fs) {
  SheetFiles files = readSheetFiles();
  for (const std::string& p : files.problems) reportLine(stderr, "quorbanel-print: %s; left out\n", p.c_str());
  Options o;
  if (int status = parseArgs(argc, argv, o, files); status >= 0) return status;
  if (o.command == kSheetList) {
    listSheets(files);
    return kWritten;
  }
  if (o.command == kCalibrate) {
    std::vector<std::string> problems;
    Placement p;
    for (const Calibration& c : readCalibrations(problems))
      if (strcasecmp(c.sheet.c_str(), o.sheet.name().c_str()) == 0) p = c.placement;
    if (o.offsetGiven) p.dx = o.placement.dx, p.dy = o.placement.dy;
    if (o.scaleGiven) p.scale = o.placement.scale;
    std::string problem = keepCalibration(fs, o.sheet.name(), p);
    if (!problem.empty()) {
      reportLine(stderr, "quorbanel-print: %s\n", problem.c_str());
      return kNotWritten;
    }
    bool identity = p.dx == 0 && p.dy == 0 && p.scale == 1;
    reportLine(stdout, "%s: %s, kept in %s\n", o.sheet.name().c_str(),
               identity ? "no calibration" : placementText(p).c_str(), calibrationFile().c_str());
    return kWritten;
  }
  if (o.command == kTestSheet) {
    bool calibrated = false;
    Placement place = runPlacement(o, calibrated);
    int status = writePdf(fs, o, kA4W, kA4H, o.sheet.name().c_str(), place, [&](Pdf& pdf) {
      printTestSheet(o, pdf, calibrated);
      return 0;
    });
    if (status < 0) return -status;
    std::string line = std::string(o.out) + ": the test sheet of " + o.sheet.name();
    if (calibrated) line += " (calibrated: " + placementText(place) + ")";
    reportLine(stdout, "%s\n", line.c_str());
    return openPdf(o);
  }
  return runMailshot(fs, o, files);
}
