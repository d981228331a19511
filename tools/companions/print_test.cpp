// quorbanel-print on hand-written mailshots and on the LETTERS tab's own, from small
// stores and the demo store: where the text lands on each page as poppler reads it back
// (pdftotext -bbox, pdfinfo, pdffonts), and the outlines of the test sheet as pdftoppm
// draws them.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/filebytes.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/mailshot_fixtures.h"
#include "tests/support/workdir.h"
#include "tools/companions/mailshot.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace {
// Runs printMain on small mailshots and checks the PDF it writes, not its internals. blocks() and
// merged() build the input, print() runs the tool, and pages(), info() and linesIn() read the
// result back through poppler's command line programs as words with boxes in millimetres. Expected
// positions come from numbers written out here, apart from those in the program. File names are
// relative, so a Workdir has to exist before a test writes or prints anything.
constexpr double kMm = 72.0 / 25.4;  // points per millimetre
// Allowed difference between a measured and an expected position. It is well below the label
// padding of 2 and 4 mm, so text that ignored the padding would still be noticed.
constexpr double kTol = 0.5;         // mm
// The first line of every valid mailshot here. When two merged() texts are joined, the second
// one's copy has to be cut off with substr(kHeader.size()), or it would stand in the middle as
// text.
const std::string kHeader = "# MAILSHOT LIST GEO 1 KEY -1 ON Fri Dec 25 10:00:00 2026\n";

// The settings of every test are in a folder of their own, never the user's: an empty
// one for the whole run, or one a test names for itself.
struct ConfigHome : testing::Environment {
  std::string dir;
  void SetUp() override {
    char t[] = "/tmp/qbprintcfg.XXXXXX";
    dir = mkdtemp(t);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};
testing::Environment* const kConfigHome = testing::AddGlobalTestEnvironment(new ConfigHome);

struct ConfigIn {
  std::string was;
  explicit ConfigIn(const std::string& dir) : was(std::getenv("XDG_CONFIG_HOME")) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigIn() { setenv("XDG_CONFIG_HOME", was.c_str(), 1); }
};

using Address = std::vector<std::string>;  // ISO-8859-1 lines

// A mailshot of address blocks, byte for byte as the LETTERS tab writes one without MERGE.
std::string blocks(const std::vector<Address>& addresses) {
  // An address with lines takes 14 line ends whatever its length: three before it, those between
  // its lines, padding up to eight lines and four more. {"A", "B"} gives 3 + 1 + 6 + 4. More than
  // eight lines would wrap the unsigned 8 - a.size().
  std::string s = kHeader;
  for (const Address& a : addresses) {
    s += "\n\n\n";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? "\n" : "") + a[i];
    s += std::string(8 - a.size(), '\n') + "\n\n\n\n";
  }
  return s;
}

// A merged mailshot: each letter with its date, address block, centring, salutation,
// text, sign-off and sender, ended by a form feed.
std::string merged(const std::vector<Address>& addresses, const std::string& text, const char* date = "25 Dec 2026") {
  int n = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  std::string s = kHeader;
  for (const Address& a : addresses) {
    s += std::string("\n") + date + "\n\n";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? "\n" : "") + a[i];
    s += std::string(8 - a.size(), '\n') + "\n\n";
    s += std::string(n <= 37 ? (38 - n) / 2 : 0, '\n');
    s += "\nDear " + a[0] + "\n\n" + text + "\nYours sincerely\n\n\n\n\n\nAnn Sender\nDirector\n\f";
  }
  return s;
}

// A conversion separate from latin1ToUtf8, so a mistake there is not repeated in the expected
// text. The bytes are taken as unsigned, as otherwise those from 0x80 up could be negative and
// pass as ASCII. 0xE9 becomes 0xC3 0xA9.
std::string toUtf8(const std::string& latin1) {
  std::string u;
  for (unsigned char c : latin1) {
    if (c < 0x80) u += static_cast<char>(c);
    else u += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return u;
}

// Gives a command's standard output. Its exit status is not looked at: a tool that is missing or
// fails shows up as empty output, and so as a failed expectation in the test.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char b[4096];
    for (size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;) out.append(b, n);
    pclose(p);
  }
  return out;
}

// y grows downwards, so y0 is the upper edge and y1 the lower one, by which linesIn groups words.
struct Word {
  double x0, y0, x1, y1;  // mm from the page's top left
  std::string text;
};
struct Page {
  double w, h;  // mm
  std::vector<Word> words;
};

// Reads name="number" out of a tag and turns points into millimetres; the + 2 skips the equals
// sign and the quote. A missing attribute gives -1, which no real position on the page matches.
double attr(const std::string& s, const char* name) {
  size_t at = s.find(std::string(name) + "=\"");
  return at == std::string::npos ? -1 : std::strtod(s.c_str() + at + std::strlen(name) + 2, nullptr) / kMm;
}

std::string unescape(std::string s) {
  // The ampersand must come last. Undone first, "&amp;lt;" would turn into "&lt;" and then wrongly
  // into "<".
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}})
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  return s;
}

// Every page of a PDF with its words, as poppler reads them.
std::vector<Page> pages(const std::string& pdf) {
  // Works line by line and relies on pdftotext putting each page tag and each word on a line of
  // its own. With no readable PDF the result is empty, so tests assert the number of pages before
  // they index it.
  std::vector<Page> ps;
  std::istringstream in(run("pdftotext -bbox '" + pdf + "' - 2>/dev/null"));
  for (std::string l; std::getline(in, l);) {
    if (l.find("<page ") != std::string::npos) ps.push_back({attr(l, "width"), attr(l, "height"), {}});
    size_t open = l.find("<word "), close = l.find("</word>");
    // Passes over lines that are not a complete word, and words before the first page, for which
    // back() would have nothing to refer to.
    if (open == std::string::npos || close == std::string::npos || ps.empty()) continue;
    size_t gt = l.find('>', open);
    ps.back().words.push_back({attr(l, "xMin"), attr(l, "yMin"), attr(l, "xMax"), attr(l, "yMax"),
                               unescape(l.substr(gt + 1, close - gt - 1))});
  }
  return ps;
}

// Page count and page sizes (mm) as pdfinfo gives them, and what it says on standard
// error (nothing for a sound file).
struct Info {
  int pages = -1;
  std::vector<std::pair<double, double>> sizes;
  std::string complaints;
};
Info info(const std::string& pdf) {
  Info i;
  std::istringstream in(run("pdfinfo -f 1 -l 100000 '" + pdf + "' 2>pdfinfo.err"));
  for (std::string l; std::getline(in, l);) {
    double w, h;
    if (l.rfind("Pages:", 0) == 0) i.pages = std::atoi(l.c_str() + 6);
    size_t at = l.find(" size: ");
    if (l.rfind("Page ", 0) == 0 && at != std::string::npos &&
        std::sscanf(l.c_str() + at + 7, "%lf x %lf", &w, &h) == 2)
      i.sizes.push_back({w / kMm, h / kMm});
  }
  i.complaints = readFile("pdfinfo.err");
  std::remove("pdfinfo.err");
  return i;
}

struct Rect {
  double x, y, w, h;
  // The strict test: the whole word box has to lie inside, give or take tol.
  bool holds(const Word& wd, double tol) const {
    return wd.x0 >= x - tol && wd.x1 <= x + w + tol && wd.y0 >= y - tol && wd.y1 <= y + h + tol;
  }
  // Decides which area a word belongs to. A word that sticks out a little is still found by its
  // centre, so the test can then complain about its edges rather than miss it.
  bool holdsCentre(const Word& wd) const {
    double cx = (wd.x0 + wd.x1) / 2, cy = (wd.y0 + wd.y1) / 2;
    return cx >= x && cx <= x + w && cy >= y && cy <= y + h;
  }
};

// The lines of text whose words lie (by their centres) in r, top to bottom, words
// joined by single blanks; each line's box as the union of its words.
struct TextLine {
  std::string text;
  double x0, y0, x1, y1;
};
std::vector<TextLine> linesIn(const Page& p, const Rect& r) {
  std::vector<Word> ws;
  for (const Word& w : p.words)
    if (r.holdsCentre(w)) ws.push_back(w);
  // Words whose lower edges differ by no more than 0.3 mm count as one line and are ordered from
  // left to right. The closest address lines, 7 pt apart, are about 2.5 mm from each other, so
  // lines do not merge.
  std::sort(ws.begin(), ws.end(),
            [](const Word& a, const Word& b) { return std::fabs(a.y1 - b.y1) > 0.3 ? a.y1 < b.y1 : a.x0 < b.x0; });
  std::vector<TextLine> ls;
  for (const Word& w : ws) {
    // Compared with the lower edge of the line's first word, which stays as it is while further
    // words widen the rest of the box.
    if (ls.empty() || std::fabs(ls.back().y1 - w.y1) > 0.3) {
      ls.push_back({w.text, w.x0, w.y0, w.x1, w.y1});
      continue;
    }
    TextLine& l = ls.back();
    l.text += " " + w.text;
    l.x0 = std::min(l.x0, w.x0);
    l.y0 = std::min(l.y0, w.y0);
    l.x1 = std::max(l.x1, w.x1);
  }
  return ls;
}

std::vector<std::string> texts(const std::vector<TextLine>& ls) {
  std::vector<std::string> t;
  for (const TextLine& l : ls) t.push_back(l.text);
  return t;
}

// Brings an address into the form linesIn returns: UTF-8, with single blanks between words. The
// number of blanks in the print is therefore not tested.
std::vector<std::string> expected(const Address& a) {
  std::vector<std::string> e;
  for (const std::string& l : a) {
    std::istringstream words(toUtf8(l));
    std::string line, w;
    while (words >> w) line += (line.empty() ? "" : " ") + w;
    e.push_back(line);
  }
  return e;
}

// Addresses of one to eight short lines, some with characters beyond ASCII.
std::vector<Address> sampleAddresses(int n) {
  const Address pool = {"Mr J Smith", "Buyer",  "Caf\xE9 Zo\xEB Ltd", "Unit 4", "12 High Street", "Ch\xE2teauville",
                        "Devon",      "EX4 3EH"};
  std::vector<Address> as;
  // As 5 and 8 share no factor, eight addresses in a row have each length from 1 to 8 once,
  // beginning 1, 6, 3, 8.
  for (int i = 0; i < n; ++i) {
    Address a;
    int lines = 1 + (i * 5) % 8;
    // Takes the pool's last entries, so a short address is its end: one line gives just the
    // postcode, to which the address's number is then added.
    for (int k = 8 - lines; k < 8; ++k) a.push_back(pool[k]);
    a[0] += ' ' + std::to_string(i + 1);  // tells the addresses apart
    as.push_back(a);
  }
  return as;
}

// A sheet's geometry, read here from the shipped sheets file on its own terms.
struct Geometry {
  std::string name;
  int cols, rows;
  double w, h, top, left, hpitch, vpitch, radius;
  Rect label(int i) const { return {left + (i % cols) * hpitch, top + (i / cols) * vpitch, w, h}; }
};
std::vector<Geometry> shippedSheets() {
  std::vector<Geometry> out;
  std::istringstream in(readFile(std::string(QB_DATA_DIR) + "/sheets.txt"));
  for (std::string l; std::getline(in, l);) {
    l = l.substr(0, l.find('#'));
    std::istringstream f(l);
    Geometry g;
    if (f >> g.name >> g.cols >> g.rows >> g.w >> g.h >> g.top >> g.left >> g.hpitch >> g.vpitch >> g.radius) {
      g.name = g.name.substr(0, g.name.find(','));
      out.push_back(g);
    }
  }
  return out;
}
const Geometry& shipped(const std::string& name) {
  static const std::vector<Geometry> all = shippedSheets();
  for (const Geometry& g : all)
    if (g.name == name) return g;
  static const Geometry none{};
  ADD_FAILURE() << "no shipped sheet " << name;
  return none;
}

ToolRun print(std::vector<std::string> args) { return runTool(printMain, std::move(args)); }
// A run on hand-written files, which no store's records stand behind: the lines as
// written, and letters without a letterhead.
ToolRun printPlain(std::vector<std::string> args) {
  if (!args.empty() && args[0] == "letters") args.insert(args.begin() + 1, "--no-letterhead");
  if (!args.empty()) args.insert(args.begin() + 1, "--as-written");
  return print(std::move(args));
}

// A page drawn by pdftoppm in grey at dpi dots per inch.
struct Grey {
  int w = 0, h = 0, dpi = 0;
  std::string px;
  Grey(const std::string& pdf, int dots) : dpi(dots) {
    run("pdftoppm -gray -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf + "' grey");
    std::string pgm = readFile("grey.pgm");
    int max = 0, off = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &max, &off) == 3) px = pgm.substr(off + 1);
    std::remove("grey.pgm");
  }
  int at(double xmm, double ymm) const {
    int x = static_cast<int>(xmm * dpi / 25.4), y = static_cast<int>(ymm * dpi / 25.4);
    if (x < 0 || y < 0 || x >= w || y >= h) return 255;
    return static_cast<unsigned char>(px[static_cast<size_t>(y) * w + x]);
  }
  // The centre (mm) of the dark run nearest `near` along a row (across) or a column,
  // looked for within 1 mm of it; NAN when there is none.
  double edge(double near, double other, bool across, int dark = 100) const {
    double step = 25.4 / dpi, sum = 0;
    int n = 0;
    for (double v = near - 1; v <= near + 1; v += step)
      if ((across ? at(v, other) : at(other, v)) < dark) sum += v + step / 2, ++n;
    return n ? sum / n : NAN;
  }
};

// The catalog object of a PDF's last trailer, as its bytes have it.
std::string lastCatalog(const std::string& pdf) {
  std::string b = readFile(pdf);
  size_t trailer = b.rfind("trailer"), root = b.find("/Root", trailer);
  if (trailer == std::string::npos || root == std::string::npos) return "";
  int number = std::atoi(b.c_str() + root + 5);
  size_t obj = b.rfind("\n" + std::to_string(number) + " 0 obj");
  size_t end = obj == std::string::npos ? obj : b.find("endobj", obj);
  return end == std::string::npos ? "" : b.substr(obj + 1, end - obj - 1);
}

// Name lines of a record as the record file holds them (the store's layout: slot r at
// r·2048, line l at 32·l, a length byte and the text), "" for an empty one.
std::string nameLine(const std::string& records, int r, int l) {
  size_t at = static_cast<size_t>(r) * 2048 + 32 * l;
  if (at >= records.size()) return "";
  int n = static_cast<unsigned char>(records[at]);
  if (n < 1 || n > 30) return "";
  std::string t = records.substr(at + 1, n);
  return t.substr(0, t.find('\0'));
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The address of record r as the Post Office would have it printed: the contact name
// without its marks, the post town in capitals, no county unless kept.
Address postal(const std::string& records, int r, bool county = false) {
  Address a;
  for (int l : {11, 12, 0, 2, 3, 4, 5, 6}) {
    std::string t = nameLine(records, r, l);
    if (t.empty() || (l == 5 && !county)) continue;
    if (l == 11) t = t.substr(0, std::min(t.find(" ("), t.find(" #")));
    a.push_back(l == 4 ? upper(t) : t);
  }
  return a;
}

// Makes a demo store in dir with quorbanel-init and lets the LETTERS tab's own
// generation write its mailshots for every record but the sender: the records merged
// with letter text 0 into targets/merged.txt, and as address blocks into
// targets/bmail1N.txt.
void makeDemo(const std::string& dir) {
  // A failed ASSERT leaves only makeDemo, not the test that called it.
  ASSERT_EQ(std::system((std::string(QB_INIT) + " --demo " + dir + " >/dev/null").c_str()), 0);
  // Records 2 to 200 make 199 addresses, the number the demo test expects on labels, letters and
  // envelopes.
  std::vector<int32_t> all;
  for (int r = 2; r <= 200; ++r) all.push_back(r);
  ASSERT_TRUE(generateMailshot(dir, all, true, "targets/merged.txt"));
  ASSERT_TRUE(generateMailshot(dir, all, false, "targets/bmail1N.txt"));
}

// The first pages of labels.pdf, letters.pdf, envelopes.pdf and test-sheet.pdf in the
// working directory as root/docs/labels.png, letter.png, envelope.png and
// test-sheet.png, and the first three side by side on grey, to one scale, in
// root/data/help/paper.png.
void writePictures(const std::string& root) {
  const std::pair<const char*, const char*> kinds[] = {
      {"labels", "labels"}, {"letters", "letter"}, {"envelopes", "envelope"}, {"test-sheet", "test-sheet"}};
  constexpr int kHeight = 400, kGap = 16;  // narrower than the help page, so shown unscaled
  std::vector<cairo_surface_t*> pics;
  int width = kGap;
  for (auto [pdf, png] : kinds) {
    std::string out = root + "/docs/" + png;
    ASSERT_EQ(std::system(("pdftoppm -png -r 60 -singlefile " + std::string(pdf) + ".pdf " + out).c_str()), 0);
    if (std::string(png) == "test-sheet") continue;
    pics.push_back(cairo_image_surface_create_from_png((out + ".png").c_str()));
    ASSERT_EQ(cairo_surface_status(pics.back()), CAIRO_STATUS_SUCCESS);
  }
  // One scale for all, so that the envelope shows its size beside the A4 sheets.
  const double f = 0.85 * kHeight / (297 * 60 / 25.4);
  for (cairo_surface_t* p : pics) width += static_cast<int>(cairo_image_surface_get_width(p) * f) + kGap;
  cairo_surface_t* all = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, kHeight);
  cairo_t* cr = cairo_create(all);
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  cairo_paint(cr);
  double x = kGap;
  for (cairo_surface_t* p : pics) {
    double w = cairo_image_surface_get_width(p) * f, h = cairo_image_surface_get_height(p) * f;
    cairo_save(cr);
    cairo_translate(cr, x, (kHeight - h) / 2);
    cairo_scale(cr, f, f);
    cairo_set_source_surface(cr, p, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    x += w + kGap;
    cairo_surface_destroy(p);
  }
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(all, (root + "/data/help/paper.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(all);
}
}  // namespace

// Each address centred across its label: its lines start at one x, the block's middle
// is the label's, and it sits in the middle of the label's height.
TEST(PrintLabels, EverySheetPutsEachAddressCentredInItsLabelInOrder) {
  struct SheetCase {
    const char* arg;  // --sheet value, or null for the default
    Geometry g;
  };
  const SheetCase cases[] = {
      {nullptr, shipped("21-63.5x38.1")},
      {"14", shipped("14-99.1x38.1")},
      {"L7162", shipped("16-99.1x33.9")},
      {"j8161", shipped("18-63.5x46.6")},
      {"24", shipped("24-63.5x33.9")},
      {"8-99.1x67.7", shipped("8-99.1x67.7")},
      {"65-38.1x21.2", shipped("65-38.1x21.2")},
      {"4x10:48.5x25.4:21.5,8:48.5,25.4", {"", 4, 10, 48.5, 25.4, 21.5, 8, 48.5, 25.4, 0}},
  };
  Workdir w;
  for (const SheetCase& c : cases) {
    const int perSheet = c.g.cols * c.g.rows;
    for (int start : {1, perSheet - 1}) {
      SCOPED_TRACE(std::string(c.arg ? c.arg : "default") + " from label " + std::to_string(start));
      std::vector<Address> as = sampleAddresses(perSheet + 3);
      writeFile("in.txt", blocks(as));
      std::vector<std::string> args = {"labels", "in.txt", "out.pdf", "--start", std::to_string(start)};
      if (c.arg) args.insert(args.begin() + 1, {"--sheet", c.arg});
      ToolRun r = printPlain(args);
      ASSERT_EQ(r.status, 0) << r.err;
      if (perSheet < 40) {
        EXPECT_EQ(r.err, "");  // the 65-up sheet is too low for eight lines
      }
      int sheets = (start - 1 + static_cast<int>(as.size()) + perSheet - 1) / perSheet;
      Info inf = info("out.pdf");
      EXPECT_EQ(inf.pages, sheets);
      for (auto [pw, ph] : inf.sizes) {
        EXPECT_NEAR(pw, 210, 0.1);
        EXPECT_NEAR(ph, 297, 0.1);
      }
      std::vector<Page> ps = pages("out.pdf");
      ASSERT_EQ(static_cast<int>(ps.size()), sheets);
      size_t placed = 0;
      for (size_t i = 0; i < as.size(); ++i) {
        SCOPED_TRACE("address " + std::to_string(i + 1));
        int at = start - 1 + static_cast<int>(i), pos = at % perSheet;
        Rect label = c.g.label(pos);
        Rect area{label.x + 4, label.y + 2, label.w - 8, label.h - 4};
        std::vector<TextLine> ls = linesIn(ps[at / perSheet], label);
        ASSERT_FALSE(ls.empty());
        if (perSheet < 40) {
          ASSERT_EQ(texts(ls), expected(as[i]));
        }
        double top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
        for (const TextLine& l : ls) {
          EXPECT_NEAR(l.x0, ls[0].x0, 0.05) << l.text;
          EXPECT_TRUE(area.holds({l.x0, l.y0, l.x1, l.y1, ""}, kTol)) << l.text;
          top = std::min(top, l.y0), bottom = std::max(bottom, l.y1);
          left = std::min(left, l.x0), right = std::max(right, l.x1);
        }
        EXPECT_NEAR((left + right) / 2, label.x + label.w / 2, kTol);
        EXPECT_NEAR((top + bottom) / 2, label.y + label.h / 2, kTol);
        for (const TextLine& l : ls) placed += std::count(l.text.begin(), l.text.end(), ' ') + 1;
      }
      size_t words = 0;
      for (const Page& p : ps) words += p.words.size();
      EXPECT_EQ(words, placed);  // nothing else is printed, and nothing twice
    }
  }
}

// All labels of a sheet at one size: 10 pt while every address fits, else the size the
// fullest needs, down to 7 pt; below that a line is cut and named. The height poppler
// gives a word is its font's, whatever its letters.
TEST(PrintLabels, OneSizeForEveryLabelOfASheet) {
  Workdir w;
  const std::string wide(28, 'W'), fairly = "Harrowgate Marchmont Holdings";
  const std::vector<Address> as = {
      {"Ms A Short", "LS1 1AA"}, {"Mr B Long", fairly, "LS2 2BB"}, {"C", "D", "E", "F", "G", "H", "I", "J"}};
  auto heights = [](const std::vector<Page>& ps) {
    std::vector<double> hs;
    for (const Page& p : ps)
      for (const Word& wd : p.words) hs.push_back(wd.y1 - wd.y0);
    return hs;
  };
  // Short addresses: 10 pt all (a word of 10 pt DejaVu Sans is 4.1 mm high).
  writeFile("in.txt", blocks({as[0], as[0]}));
  ASSERT_EQ(printPlain({"labels", "in.txt", "short.pdf"}).status, 0);
  std::vector<double> base = heights(pages("short.pdf"));
  ASSERT_FALSE(base.empty());
  for (double h : base) EXPECT_NEAR(h, base[0], 0.01);
  // The fairly long line sets the size of every label of the sheet: smaller than 10 pt,
  // just so that it fills the text area's width, and whole.
  writeFile("in.txt", blocks(as) + blocks({as[0]}).substr(kHeader.size()));
  ToolRun r = printPlain({"labels", "--sheet", "14", "in.txt", "fairly.pdf"});  // 99 mm labels
  ASSERT_EQ(r.status, 0);
  r = printPlain({"labels", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 1u);
  std::vector<double> hs = heights(ps);
  for (double h : hs) EXPECT_NEAR(h, hs[0], 0.01);
  EXPECT_LT(hs[0], 0.99 * base[0]);
  EXPECT_GT(hs[0], 0.7 * base[0]);
  const Geometry& g = shipped("21-63.5x38.1");
  std::vector<TextLine> b = linesIn(ps[0], g.label(1));
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[1].text, fairly);
  EXPECT_NEAR(b[1].x1 - b[1].x0, g.w - 8, kTol);
  // On the wider labels of another sheet the same addresses keep 10 pt.
  for (double h : heights(pages("fairly.pdf"))) EXPECT_NEAR(h, base[0], 0.01);
  // A line of capital Ws brings the whole sheet to 7 pt; it is cut there, within the
  // label, and named with its address.
  writeFile("in.txt", blocks({as[0], {"Mr B Long", wide, "LS2 2BB"}}));
  r = printPlain({"labels", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  ps = pages("out.pdf");
  hs = heights(ps);
  for (double h : hs) EXPECT_NEAR(h / base[0], 0.7, 0.01);
  std::vector<TextLine> c = linesIn(ps[0], g.label(1));
  ASSERT_EQ(c.size(), 3u);
  EXPECT_LT(c[1].text.size(), wide.size());
  EXPECT_EQ(wide.rfind(c[1].text, 0), 0u);
  EXPECT_LE(c[1].x1, g.label(1).x + g.w - 4 + kTol);
  EXPECT_EQ(r.err,
            "quorbanel-print: in.txt: address 2 (Mr B Long): line 2 does not fit the label even at 7 pt; "
            "printed cut to \"" +
                c[1].text + "\"\n");
  // pdffonts agrees: one face, DejaVu Sans, embedded.
  std::string fonts = run("pdffonts out.pdf | tail -n +3");
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 1) << fonts;
  EXPECT_NE(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
}

TEST(PrintLabels, LinesBeyondALowLabelAreLeftOffAndNamed) {
  Workdir w;
  writeFile("in.txt", blocks({{"One", "Two", "Three", "Four"}}));
  ToolRun r = printPlain({"labels", "--sheet", "1x1:40x11:10,10:40,11", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(texts(linesIn(ps[0], {10, 10, 40, 11})), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(r.err,
            "quorbanel-print: in.txt: address 1 (One): line 3 does not fit on the label; left off: \"Three\"\n"
            "quorbanel-print: in.txt: address 1 (One): line 4 does not fit on the label; left off: \"Four\"\n");
}

// Every shipped sheet, full: each address whole inside its own label, every label on
// the page, the sheet found by each of its names, and listed by `sheets`.
TEST(PrintSheets, EveryShippedSheetKeepsItsLabelsOnThePage) {
  Workdir w;
  const std::vector<Geometry> all = shippedSheets();
  ASSERT_GE(all.size(), 20u);
  ToolRun list = print({"sheets"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "");
  EXPECT_NE(list.out.find("\nfrom the built-in sheets.txt\n"), std::string::npos) << list.out;
  for (const Geometry& g : all) {
    SCOPED_TRACE(g.name);
    EXPECT_NE(list.out.find(g.name + " "), std::string::npos);
    const int n = g.cols * g.rows;
    std::vector<Address> as;
    for (int i = 0; i < n; ++i) as.push_back({"A" + std::to_string(i + 1), "LS1 1AA"});
    writeFile("in.txt", blocks(as));
    ToolRun r = printPlain({"labels", "--sheet", g.name, "in.txt", "out.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<Page> ps = pages("out.pdf");
    ASSERT_EQ(ps.size(), 1u);
    for (int i = 0; i < n; ++i) {
      Rect l = g.label(i);
      EXPECT_GE(l.x, 0);
      EXPECT_GE(l.y, 0);
      EXPECT_LE(l.x + l.w, 210.01);
      EXPECT_LE(l.y + l.h, 297.01);
      std::vector<TextLine> ls = linesIn(ps[0], l);
      ASSERT_EQ(texts(ls), expected(as[static_cast<size_t>(i)])) << "label " << i + 1;
      for (const TextLine& t : ls) EXPECT_TRUE(l.holds({t.x0, t.y0, t.x1, t.y1, ""}, 0)) << t.text;
    }
  }
  // The maker's codes and the counts of the first six name their sheets too.
  writeFile("in.txt", blocks({{"A"}}));
  for (auto [alias, name] : std::vector<std::pair<std::string, std::string>>{
           {"L7160", "21-63.5x38.1"}, {"j8160", "21-63.5x38.1"}, {"21", "21-63.5x38.1"}, {"L7651", "65-38.1x21.2"}}) {
    ToolRun r = print({"test-sheet", "--sheet", alias, "out.pdf"});
    EXPECT_EQ(r.out, "out.pdf: the test sheet of " + name + "\n") << alias;
  }
}

// A sheets file of the user's own adds sheets and takes the place of shipped ones of the
// same name; its lines that are not sheets are named and left out.
TEST(PrintSheets, TheUsersSheetsFileAddsAndReplaces) {
  Workdir w;
  ConfigIn config(w.path("config"));
  std::filesystem::create_directories("config/quorbanel");
  writeFile("config/quorbanel/sheets.txt",
            "# mine\n"
            "club,CLUB1  2 3  90 80  10 10  100 90  5\n"
            "21-63.5x38.1  1 1  100 50  20 20  100 50  0  # the default, replaced\n"
            "broken  2 x 1 1 1 1 1 1 0\n"
            "huge  3 3  80 80  0 0  80 80  0\n");
  ToolRun list = print({"sheets"});
  ASSERT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("club "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("CLUB1"), std::string::npos);
  EXPECT_NE(list.out.find("from " + w.path("config/quorbanel/sheets.txt")), std::string::npos);
  EXPECT_NE(list.err.find(w.path("config/quorbanel/sheets.txt") + ":4: not NAMES ACROSS DOWN"), std::string::npos)
      << list.err;
  EXPECT_NE(list.err.find(":5: the labels reach 240 mm across"), std::string::npos) << list.err;
  writeFile("in.txt", blocks({{"Ms A One", "LS1 1AA"}, {"Mr B Two"}}));
  ToolRun r = printPlain({"labels", "--sheet", "club1", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(texts(linesIn(ps[0], {110, 10, 90, 80})), (std::vector<std::string>{"Mr B Two"}));
  r = printPlain({"labels", "in.txt", "out.pdf"});  // the default sheet is the user's: one label a page
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "out.pdf: 2 labels on 2 pages\n");
  EXPECT_EQ(texts(linesIn(pages("out.pdf")[0], {20, 20, 100, 50})),
            (std::vector<std::string>{"Ms A One", "LS1 1AA"}));
}

// The test sheet: its outlines where the sheet's labels are, within 0.2 mm, at the
// sheet's offset and scale when it has them.
TEST(PrintCalibration, TheTestSheetOutlinesTheLabels) {
  Workdir w;
  struct Case {
    const char* sheet;
    Geometry g;
    double dx, dy, scale;
  };
  const Case cases[] = {
      {"21-63.5x38.1", shipped("21-63.5x38.1"), 0, 0, 1},     {"65-38.1x21.2", shipped("65-38.1x21.2"), 0, 0, 1},
      {"84-46x11.1", shipped("84-46x11.1"), 0, 0, 1},         {"8-99.1x67.7", shipped("8-99.1x67.7"), 2.5, -1.5, 1},
      {"14-99.1x38.1", shipped("14-99.1x38.1"), -1, 3, 0.97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    std::vector<std::string> args = {"test-sheet", "--sheet", c.sheet, "sheet.pdf"};
    if (c.scale != 1 || c.dx != 0 || c.dy != 0) {
      char off[40], sc[20];
      std::snprintf(off, sizeof off, "%g,%g", c.dx, c.dy);
      std::snprintf(sc, sizeof sc, "%g", c.scale);
      args.insert(args.end() - 1, {"--offset", off, "--scale", sc});
    }
    ToolRun r = print(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Grey g("sheet.pdf", 300);
    ASSERT_GT(g.w, 0);
    auto place = [&](double v, double shift) { return c.scale * v + shift; };
    for (int i = 0; i < c.g.cols * c.g.rows; ++i) {
      Rect l = c.g.label(i);
      double midY = place(l.y + l.h / 2, c.dy), midX = place(l.x + l.w / 2, c.dx);
      EXPECT_NEAR(g.edge(place(l.x, c.dx), midY, true), place(l.x, c.dx), 0.2) << "left of label " << i + 1;
      EXPECT_NEAR(g.edge(place(l.x + l.w, c.dx), midY, true), place(l.x + l.w, c.dx), 0.2) << "right " << i + 1;
      EXPECT_NEAR(g.edge(place(l.y, c.dy), midX, false), place(l.y, c.dy), 0.2) << "top of label " << i + 1;
      EXPECT_NEAR(g.edge(place(l.y + l.h, c.dy), midX, false), place(l.y + l.h, c.dy), 0.2) << "bottom " << i + 1;
    }
    // The name of the sheet and the ruler's figures are on it.
    std::vector<Page> ps = pages("sheet.pdf");
    ASSERT_EQ(ps.size(), 1u);
    std::string all;
    for (const Word& wd : ps[0].words) all += wd.text + " ";
    EXPECT_NE(all.find(c.sheet), std::string::npos) << all;
    EXPECT_NE(all.find(" 100 "), std::string::npos);
    EXPECT_NE(all.find(" 290 "), std::string::npos);
  }
}

// --offset and --scale move every address: a point (x, y) of the page lands at
// (scale·x + dx, scale·y + dy), and its text is scale times as large.
TEST(PrintCalibration, OffsetAndScaleMoveEveryAddress) {
  Workdir w;
  writeFile("in.txt", blocks(sampleAddresses(21)));
  ASSERT_EQ(printPlain({"labels", "in.txt", "plain.pdf"}).status, 0);
  ToolRun r = printPlain({"labels", "--offset", "3,-2", "--scale=1.02", "in.txt", "moved.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Page> a = pages("plain.pdf"), b = pages("moved.pdf");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(a[0].words.size(), b[0].words.size());
  for (size_t i = 0; i < a[0].words.size(); ++i) {
    const Word &p = a[0].words[i], &q = b[0].words[i];
    EXPECT_EQ(p.text, q.text);
    EXPECT_NEAR(q.x0, 1.02 * p.x0 + 3, 0.05) << p.text;
    EXPECT_NEAR(q.y0, 1.02 * p.y0 - 2, 0.05) << p.text;
    EXPECT_NEAR(q.x1, 1.02 * p.x1 + 3, 0.05) << p.text;
    EXPECT_NEAR(q.y1, 1.02 * p.y1 - 2, 0.05) << p.text;
  }
  // Envelopes and letters move the same way.
  writeFile("m.txt", merged({{"Mr A One", "LS1 1AA"}}, "Hello.\n"));
  for (const char* kind : {"envelopes", "letters"}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(printPlain({kind, "m.txt", "plain.pdf"}).status, 0);
    ASSERT_EQ(printPlain({kind, "--offset", "-4,5", "m.txt", "moved.pdf"}).status, 0);
    a = pages("plain.pdf"), b = pages("moved.pdf");
    ASSERT_EQ(a[0].words.size(), b[0].words.size());
    for (size_t i = 0; i < a[0].words.size(); ++i) {
      EXPECT_NEAR(b[0].words[i].x0, a[0].words[i].x0 - 4, 0.05);
      EXPECT_NEAR(b[0].words[i].y0, a[0].words[i].y0 + 5, 0.05);
    }
  }
}

// calibrate keeps a sheet's offset and scale: its next labels and test sheets use them
// (the command line still wins), --help shows them, and the identity forgets them.
TEST(PrintCalibration, AKeptCalibrationIsUsedFromThenOn) {
  Workdir w;
  ConfigIn config(w.path("config"));
  writeFile("in.txt", blocks(sampleAddresses(5)));
  ASSERT_EQ(printPlain({"labels", "--offset", "1.5,-0.5", "--scale", "1.01", "in.txt", "given.pdf"}).status, 0);
  ToolRun r = print({"calibrate", "--sheet", "L7160", "--offset", "1.5,-0.5", "--scale", "1.01"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "21-63.5x38.1: offset 1.5,-0.5 mm, scale 1.01, kept in " +
                       w.path("config/quorbanel/calibration.txt") + "\n");
  std::string kept = readFile("config/quorbanel/calibration.txt");
  EXPECT_NE(kept.find("\n21-63.5x38.1 1.5,-0.5 1.01\n"), std::string::npos) << kept;
  r = printPlain({"labels", "in.txt", "kept.pdf"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "kept.pdf: 5 labels on 1 page (calibrated: offset 1.5,-0.5 mm, scale 1.01)\n");
  std::vector<Page> a = pages("given.pdf"), b = pages("kept.pdf");
  ASSERT_EQ(a[0].words.size(), b[0].words.size());
  for (size_t i = 0; i < a[0].words.size(); ++i) {
    EXPECT_NEAR(a[0].words[i].x0, b[0].words[i].x0, 0.01);
    EXPECT_NEAR(a[0].words[i].y0, b[0].words[i].y0, 0.01);
  }
  // Another sheet is not calibrated; a changed offset keeps the kept scale.
  r = printPlain({"labels", "--sheet", "14", "in.txt", "other.pdf"});
  EXPECT_EQ(r.out, "other.pdf: 5 labels on 1 page\n");
  ASSERT_EQ(print({"calibrate", "--sheet", "21", "--offset", "0,2"}).status, 0);
  r = print({"test-sheet", "sheet.pdf"});
  EXPECT_EQ(r.out, "sheet.pdf: the test sheet of 21-63.5x38.1 (calibrated: offset 0,2 mm, scale 1.01)\n");
  Grey g("sheet.pdf", 300);
  const Geometry& s = shipped("21-63.5x38.1");
  EXPECT_NEAR(g.edge(1.01 * s.top + 2, 1.01 * (s.left + s.w / 2), false), 1.01 * s.top + 2, 0.2);
  ToolRun help = print({"--help"});
  EXPECT_NE(help.out.find("Calibrations kept in " + w.path("config/quorbanel/calibration.txt") +
                          ":\n  21-63.5x38.1     offset 0,2 mm, scale 1.01\n"),
            std::string::npos)
      << help.out;
  ASSERT_EQ(print({"calibrate", "--sheet", "21", "--offset", "0,0", "--scale", "1"}).status, 0);
  EXPECT_EQ(printPlain({"labels", "in.txt", "out.pdf"}).out, "out.pdf: 5 labels on 1 page\n");
  EXPECT_NE(print({"--help"}).out.find("No calibration is kept"), std::string::npos);
}

// Every PDF asks its viewer to print at actual size, by an update poppler reads cleanly.
TEST(PrintPdf, EveryKindAsksToBePrintedAtActualSize) {
  Workdir w;
  writeFile("m.txt", merged({{"Mr A One", "LS1 1AA"}, {"Mrs B Two"}}, "Hello.\n"));
  const std::vector<std::vector<std::string>> runs = {{"labels", "m.txt", "out.pdf"},
                                                      {"envelopes", "m.txt", "out.pdf"},
                                                      {"letters", "--window", "m.txt", "out.pdf"},
                                                      {"test-sheet", "--sheet", "L7651", "out.pdf"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    ToolRun r = args[0] == "test-sheet" ? print(args) : printPlain(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string catalog = lastCatalog("out.pdf");
    EXPECT_NE(catalog.find("/Type /Catalog"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("/ViewerPreferences << /PrintScaling /None >>"), std::string::npos) << catalog;
    Info inf = info("out.pdf");
    EXPECT_EQ(inf.complaints, "");
    EXPECT_GE(inf.pages, 1);
    EXPECT_FALSE(pages("out.pdf")[0].words.empty());
  }
}

TEST(PrintMailshot, EntriesAreReadAsWritten) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<Address> addresses;
  };
  const std::string one = blocks({{"A", "B"}}), gap = blocks({{"A"}, {}, {"C", "D"}});
  std::string crlf = one;
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, 1, '\r');
  const Case cases[] = {
      {"address blocks",
       blocks({{"A", "B"}, {"PC1"}, {"C", "D", "E", "F", "G", "H", "I", "J"}}),
       {{"A", "B"}, {"PC1"}, {"C", "D", "E", "F", "G", "H", "I", "J"}}},
      {"an entry without lines is passed over", gap, {{"A"}, {"C", "D"}}},
      {"carriage returns", crlf, {{"A", "B"}}},
      {"a block without its final empty lines", one.substr(0, one.size() - 5), {{"A", "B"}}},
      {"merged letters give their blocks", merged({{"A", "B"}, {"C"}}, "Hello\nthere\n"), {{"A", "B"}, {"C"}}},
  };
  Workdir w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("m.txt", c.file);
    Mailshot m;
    ASSERT_EQ(mailshotOpen(m, "m.txt"), "");
    EXPECT_EQ(m.region, 1);  // the lists of the header
    EXPECT_EQ(m.profile, -1);
    std::vector<Address> got;
    for (Address a; nextAddress(m, a);) got.push_back(a);
    mailshotClose(m);
    EXPECT_EQ(got, c.addresses);
  }
  // A merged letter is every line up to its form feed, with the last line end's empty
  // line left off; a text after the last form feed is a letter too.
  writeFile("m.txt", merged({{"A"}}, "Hi\n") + "\nP.S.\n");
  Mailshot m;
  ASSERT_EQ(mailshotOpen(m, "m.txt"), "");
  std::vector<std::string> letter;
  ASSERT_TRUE(nextLetter(m, letter));
  std::vector<std::string> want = {"", "25 Dec 2026", "", "A", "", "", "", "", "", "", "", ""};
  want.insert(want.end(), 18, "");
  for (const char* l : {"", "Dear A", "", "Hi", "", "Yours sincerely", "", "", "", "", "", "Ann Sender", "Director"})
    want.push_back(l);
  EXPECT_EQ(letter, want);
  ASSERT_TRUE(nextLetter(m, letter));
  EXPECT_EQ(letter, (std::vector<std::string>{"", "P.S."}));
  EXPECT_FALSE(nextLetter(m, letter));
  mailshotClose(m);
  writeFile("m.txt", "# MAILSHOT LIST GEO -1 KEY 3 ON Fri Dec 25 10:00:00 2026\n\n\n\nA\n");
  ASSERT_EQ(mailshotOpen(m, "m.txt"), "");
  EXPECT_EQ(m.region, -1);
  EXPECT_EQ(m.profile, 3);
  mailshotClose(m);
}

TEST(PrintMailshot, TheFirstLineLosesOnlyTheMarksItEndsIn) {
  // Each pair is a line and what is printed of it. A mark goes only if it stands at the very end,
  // has a blank before it and leaves some text. The sign-off mark is looked for first and the
  // brackets after it, which is why "#F (John)" loses only the brackets.
  const std::pair<const char*, const char*> cases[] = {
      {"Dr S Hughes (Siobhan) #R", "Dr S Hughes"},
      {"Ms A Patel (Anna)", "Ms A Patel"},
      {"Dr S Brown #F", "Dr S Brown"},
      {"Mr J Smith ()", "Mr J Smith"},
      {"Mr J Smith  (John)  #F", "Mr J Smith"},  // the blanks before a mark go with it
      {"Mr J Smith ##", "Mr J Smith"},
      {"Mr J Smith #F (John)", "Mr J Smith #F"},  // the sign-off mark before the brackets is not at the end
      {"Sarah Kendall", "Sarah Kendall"},
      {"Smith (Holdings) Ltd", "Smith (Holdings) Ltd"},
      {"Smith (Holdings) Ltd #R", "Smith (Holdings) Ltd"},
      {"Mr J Smith(John)", "Mr J Smith(John)"},  // no blank before the mark
      {"Mr J Smith#F", "Mr J Smith#F"},
      {"Mr J Smith #FR", "Mr J Smith #FR"},  // a code is one character
      {"Mr J Smith # ", "Mr J Smith # "},
      {"Mr J Smith (Jo (J))", "Mr J Smith (Jo (J))"},
      {"Mr J Smith (John", "Mr J Smith (John"},
      {"(Siobhan)", "(Siobhan)"},  // only marks: nothing would be left
      {" (Siobhan) #R", " (Siobhan) #R"},
      {" #F", " #F"},
      {"#F", "#F"},
      {"(Siobhan) #R", "(Siobhan)"},  // the brackets have no blank before them
      {"Caf\xE9 Zo\xEB (Zo\xEB)", "Caf\xE9 Zo\xEB"},
      {"", ""},
  };
  for (auto [line, printed] : cases) EXPECT_EQ(withoutMarks(line), printed) << line;
}

TEST(PrintMailshot, LabelsEnvelopesAndLetterBlocksShowTheContactWithoutItsMarks) {
  Workdir w;
  const std::vector<Address> as = {{"Dr S Hughes (Siobhan) #R", "Head (Sales) #F", "Smith (Holdings) Ltd", "LS1 1AA"},
                                   {"Smith (Holdings) Ltd", "LS2 2BB"},
                                   {"Mr B Two #K", "LS3 3CC"}};
  const std::vector<Address> shown = {{"Dr S Hughes", "Head (Sales) #F", "Smith (Holdings) Ltd", "LS1 1AA"},
                                      {"Smith (Holdings) Ltd", "LS2 2BB"},
                                      {"Mr B Two", "LS3 3CC"}};
  writeFile("blocks.txt", blocks(as));
  writeFile("merged.txt", merged(as, "Ask for me (Ann) #B.\n"));
  const Geometry& g = shipped("21-63.5x38.1");
  for (const char* in : {"blocks.txt", "merged.txt"}) {
    SCOPED_TRACE(in);
    ASSERT_EQ(printPlain({"labels", in, "labels.pdf"}).status, 0);
    std::vector<Page> ps = pages("labels.pdf");
    ASSERT_EQ(ps.size(), 1u);
    for (size_t i = 0; i < as.size(); ++i)
      EXPECT_EQ(texts(linesIn(ps[0], g.label(static_cast<int>(i)))), expected(shown[i]));
    ASSERT_EQ(printPlain({"envelopes", in, "envelopes.pdf"}).status, 0);
    ps = pages("envelopes.pdf");
    ASSERT_EQ(ps.size(), as.size());
    for (size_t i = 0; i < as.size(); ++i) EXPECT_EQ(texts(linesIn(ps[i], {94, 49, 126, 61})), expected(shown[i]));
  }
  // In a letter only the address block's first line: the salutation line and the text
  // are printed as merged, marks and all.
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "plain");
    std::vector<std::string> args = {"letters", "merged.txt", "letters.pdf"};
    if (window) args.insert(args.begin() + 1, "--window");
    ASSERT_EQ(printPlain(args).status, 0);
    std::vector<Page> ps = pages("letters.pdf");
    ASSERT_EQ(ps.size(), as.size());
    for (size_t i = 0; i < as.size(); ++i) {
      std::vector<std::string> t = texts(linesIn(ps[i], {0, 0, 210, 297}));
      std::vector<std::string> block(t.begin() + 1, t.begin() + 1 + static_cast<long>(shown[i].size()));
      EXPECT_EQ(block, expected(shown[i]));
      EXPECT_NE(std::find(t.begin(), t.end(), expected({"Dear " + as[i][0]})[0]), t.end());
      EXPECT_NE(std::find(t.begin(), t.end(), "Ask for me (Ann) #B."), t.end());
    }
  }
}

TEST(PrintMailshot, WhateverFollowsAValidHeaderIsPrintedOrRefusedNeverACrash) {
  Workdir w;
  std::string junk;
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 37 + i / 7) % 256);
  const std::string bodies[] = {"\n\n\n" + junk, "\n25 Dec 2026\n" + junk, "\n" + std::string(100000, 'x'),
                                "\n\f\f\f\n\f", "\n\n\n\r\r\n\t\t\n"};
  for (const std::string& body : bodies) {
    writeFile("in.txt", kHeader + body);
    for (const char* kind : {"labels", "envelopes", "letters"})
      for (bool plain : {true, false}) {
        SCOPED_TRACE(std::string(kind) + " of " + std::to_string(body.size()) + " bytes");
        std::vector<std::string> args = {kind, "--sort", "postcode", "in.txt", "out.pdf"};
        ToolRun r = plain ? printPlain(args) : print(args);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
        std::istringstream err(r.err);
        for (std::string l; std::getline(err, l);) EXPECT_EQ(l.rfind("quorbanel-print: ", 0), 0u) << l;
        if (r.status == 0) {
          EXPECT_GE(info("out.pdf").pages, 1);
        }
        std::remove("out.pdf");
      }
  }
}

// The Post Office's form, from the records the mailshot was made from: the post town in
// capitals, the postcode in its standard form, the county left out (--county keeps it),
// in postcode order when asked; an address whose record changed since is printed as
// written and counted.
TEST(PrintAddresses, PostTownInCapitalsCountyLeftOutSortedByPostcode) {
  Workdir w;
  writeEmptyStore();
  writeFile("letters/Letter0.txt", "We have news.\n");
  const std::vector<std::string> records = {
      slot({{11, "Ann Sender (Ann) #B"}, {12, "Director"}, {0, "Sender Ltd"}, {4, "Reading"}, {6, "RG1 8DB"}}),
      slot({{11, "Mr A One"}, {0, "One Ltd"}, {3, "1 High St"}, {4, "Leeds"}, {5, "West Yorkshire"}, {6, "LS2 7AA"}}),
      slot({{11, "Dr B Two #F"}, {4, "B\xE9thune-on-Sea"}, {5, "Kent"}, {6, "CT9 1AB"}}),
      slot({{11, "Ms C Three"}, {3, "3 Low Rd"}, {4, "Leeds"}, {6, "ls10  1xy"}}),
      slot({{11, "Mr D Four"}, {0, "Four & Co"}, {4, "Aberdeen"}, {5, "Aberdeenshire"}}),
      slot({{11, "Mrs E Five"}, {4, "Leeds"}, {6, "LS1 1AA"}}),
      slot({{5, "Kent"}})};
  writeRecords(records);
  ASSERT_TRUE(generateMailshot(w.root, {2, 3, 4, 5, 6}, false, "targets/blocks.txt", 2));
  ASSERT_TRUE(generateMailshot(w.root, {2, 3, 4, 5, 6}, true, "targets/merged.txt", 3));
  const std::string file = readFile("db/contacts.nad");
  std::vector<Address> want, withCounty;
  for (int r = 2; r <= 6; ++r) want.push_back(postal(file, r)), withCounty.push_back(postal(file, r, true));
  want[1][1] = "B\xC9THUNE-ON-SEA";  // capitals beyond ASCII too
  withCounty[1][1] = want[1][1];
  want[2].back() = withCounty[2].back() = "LS10 1XY";  // the postcode in its standard form
  const Geometry& g = shipped("21-63.5x38.1");
  auto labels = [&](const std::string& pdf) {
    std::vector<Address> got;
    std::vector<Page> ps = pages(pdf);
    for (int i = 0; i < 5 && !ps.empty(); ++i) got.push_back(texts(linesIn(ps[0], g.label(i))));
    return got;
  };
  auto utf8 = [](const std::vector<Address>& as) {
    std::vector<Address> out;
    for (const Address& a : as) out.push_back(expected(a));
    return out;
  };
  for (const char* in : {"targets/blocks.txt", "targets/merged.txt"}) {
    SCOPED_TRACE(in);
    ToolRun r = print({"labels", in, "out.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(labels("out.pdf"), utf8(want));
    ASSERT_EQ(print({"labels", "--county", in, "out.pdf"}).status, 0);
    EXPECT_EQ(labels("out.pdf"), utf8(withCounty));
    // By postcode: LS1, LS2, LS10, then CT9 before them all, and the one without last.
    ASSERT_EQ(print({"labels", "--sort", "postcode", in, "out.pdf"}).status, 0);
    EXPECT_EQ(labels("out.pdf"), utf8({want[1], want[4], want[0], want[2], want[3]}));
    ASSERT_EQ(print({"envelopes", "--sort", "postcode", in, "out.pdf"}).status, 0);
    std::vector<Page> ps = pages("out.pdf");
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(texts(linesIn(ps[0], {94, 49, 126, 61})), expected(want[1]));
    EXPECT_EQ(texts(linesIn(ps[4], {94, 49, 126, 61})), expected(want[3]));
  }
  // A merged letter's block in the window of the envelope, sorted the same way.
  ToolRun r = print({"letters", "--window", "--sort", "postcode", "targets/merged.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 5u);
  EXPECT_EQ(texts(linesIn(ps[0], {22, 50, 76, 37})), expected(want[1]));
  EXPECT_EQ(texts(linesIn(ps[2], {22, 50, 76, 37})), expected(want[0]));
  // An address of a county alone keeps it.
  ASSERT_TRUE(generateMailshot(w.root, {7}, false, "targets/county.txt", 4));
  ASSERT_EQ(print({"labels", "targets/county.txt", "out.pdf"}).status, 0);
  EXPECT_EQ(texts(linesIn(pages("out.pdf")[0], g.label(0))), std::vector<std::string>{"Kent"});
  // A record changed since: its address is printed as written, and counted.
  std::string changed = file;
  changed.replace(3 * 2048 + 32 * 4 + 1, 8, "Bethanie");
  writeFile("db/contacts.nad", changed);
  r = print({"labels", "targets/blocks.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "quorbanel-print: targets/blocks.txt: 1 address of 5 is no longer as its record holds it (the lists or "
            "the records changed since it was made): printed as written\n");
  std::vector<Address> got = labels("out.pdf");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], expected(want[0]));
  EXPECT_EQ(got[1], expected({"Dr B Two", "B\xE9thune-on-Sea", "Kent", "CT9 1AB"}));
  writeFile("db/contacts.nad", file);
  // A copy outside targets/ names its store with --store, or is printed as written and said so.
  writeFile("copy.txt", readFile("targets/blocks.txt"));
  ASSERT_EQ(print({"labels", "--store", w.root, "copy.txt", "out.pdf"}).status, 0);
  EXPECT_EQ(labels("out.pdf"), utf8(want));
  r = print({"labels", "copy.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "quorbanel-print: copy.txt is not in a working directory's targets/; name the working directory with "
            "--store DIR: the addresses are printed as written (county kept, post town as typed)\n");
  got = labels("out.pdf");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], expected({"Mr A One", "One Ltd", "1 High St", "Leeds", "West Yorkshire", "LS2 7AA"}));
  r = print({"labels", "--as-written", "copy.txt", "out.pdf"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(labels("out.pdf"), got);
}

TEST(PrintLetters, OnePagePerLetterInAFontThatFitsTheLongestLine) {
  Workdir w;
  std::string text;
  for (int i = 1; i <= 37; ++i) text += "Line " + std::to_string(i) + " of the letter.\n";
  const std::string wide = std::string(119, 'x') + "!";
  writeFile("in.txt", merged({{"Mr A One", "LS1 1AA"}, {"Mrs B Two"}}, text) + merged({{"Dr C Three"}},
                                                                                      "Short: \xA3"
                                                                                      "5.\n" +
                                                                                          wide + "\n")
                                                                                   .substr(kHeader.size()));
  for (const char* font : {"mono", "serif", "sans"}) {
    SCOPED_TRACE(font);
    ToolRun r = printPlain({"letters", "--font", font, "in.txt", "out.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out.pdf: 3 letters on 3 pages\n");
    Info inf = info("out.pdf");
    EXPECT_EQ(inf.pages, 3);
    std::vector<Page> ps = pages("out.pdf");
    ASSERT_EQ(ps.size(), 3u);
    const char* dear[] = {"Dear Mr A One", "Dear Mrs B Two", "Dear Dr C Three"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(inf.sizes[i].first, 210, 0.1);
      EXPECT_NEAR(inf.sizes[i].second, 297, 0.1);
      std::vector<std::string> t = texts(linesIn(ps[i], {0, 0, 210, 297}));
      ASSERT_GE(t.size(), 4u);
      EXPECT_EQ(t[0], "25 Dec 2026");  // the header line is not printed
      EXPECT_NE(std::find(t.begin(), t.end(), dear[i]), t.end());
      if (i == 2) {
        EXPECT_NE(std::find(t.begin(), t.end(),
                            "Short: \u00A3"
                            "5."),
                  t.end());  // ISO-8859-1 in
      }
      EXPECT_EQ(t[t.size() - 2], "Ann Sender");
      EXPECT_EQ(t.back(), "Director");
      for (const Word& wd : ps[i].words) EXPECT_TRUE(Rect({20, 20, 170, 257}).holds(wd, kTol)) << wd.text;
    }
    // The line of 120 characters fills the width; the others are set at that size.
    const Word* x = nullptr;
    for (const Word& wd : ps[2].words)
      if (wd.text == wide) x = &wd;
    ASSERT_TRUE(x);
    EXPECT_NEAR(x->x0, 20, kTol);
    EXPECT_NEAR(x->x1, 190, kTol);
    // Lines of up to 80 characters are set at 10 pt: in the monospaced font 0.6 of the
    // size a character, in the others the characters' own widths.
    for (const Word& wd : ps[0].words)
      if (wd.text == "Line" && std::string(font) == "mono") {
        EXPECT_NEAR(wd.x1 - wd.x0, 4 * 0.602 * 10 / kMm, 0.05);
      }
    std::string fonts = run("pdffonts out.pdf");
    const char* face = std::string(font) == "mono"    ? "+DejaVuSansMono "
                       : std::string(font) == "serif" ? "+DejaVuSerif "
                                                      : "+DejaVuSans ";
    EXPECT_NE(fonts.find(face), std::string::npos) << fonts;
  }
  // Proportional letters take the width of their own letters: "iii" is narrower than "WWW".
  writeFile("in.txt", merged({{"Mr A One"}}, "iii WWW\n"));
  ASSERT_EQ(printPlain({"letters", "in.txt", "out.pdf"}).status, 0);
  std::vector<Page> ps = pages("out.pdf");
  double iii = 0, www = 0;
  for (const Word& wd : ps[0].words) {
    if (wd.text == "iii") iii = wd.x1 - wd.x0;
    if (wd.text == "WWW") www = wd.x1 - wd.x0;
  }
  EXPECT_GT(iii, 0);
  EXPECT_GT(www, 2 * iii);
}

// The letter as the merged text breaks its lines; the long blank run that centres a
// short text on the mailshot's page is closed up to two lines before the greeting; the
// date loses the blank that pads its day.
TEST(PrintLetters, TheGapBeforeTheGreetingIsClosedUpAndTheDateUnpadded) {
  Workdir w;
  writeFile("in.txt",
            merged({{"Mr A One", "1 High St", "LS1 1AA"}}, "First line.\n\nSecond, after a blank.\n", " 3 Jan 2027"));
  ASSERT_EQ(printPlain({"letters", "in.txt", "out.pdf"}).status, 0);
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 1u);
  std::vector<TextLine> ls = linesIn(ps[0], {0, 0, 210, 297});
  std::vector<std::string> t = texts(ls);
  ASSERT_GE(t.size(), 7u);
  EXPECT_EQ(t[0], "3 Jan 2027");
  EXPECT_NEAR(ls[0].x0, 20, kTol);
  EXPECT_EQ(std::vector<std::string>(t.begin() + 1, t.begin() + 4),
            (std::vector<std::string>{"Mr A One", "1 High St", "LS1 1AA"}));
  EXPECT_EQ(t[4], "Dear Mr A One");
  const double pitch = ls[2].y1 - ls[1].y1;
  EXPECT_NEAR(ls[4].y1 - ls[3].y1, 3 * pitch, 0.1);  // two blank lines between
  EXPECT_NEAR(ls[5].y1 - ls[4].y1, 2 * pitch, 0.1);  // the text's own blank line kept
  EXPECT_NEAR(ls[6].y1 - ls[5].y1, 2 * pitch, 0.1);
  // Five blank lines before the sender's name stay, for the signature.
  size_t name = std::find(t.begin(), t.end(), "Ann Sender") - t.begin();
  ASSERT_LT(name, t.size());
  EXPECT_NEAR(ls[name].y1 - ls[name - 1].y1, 6 * pitch, 0.1);
}

TEST(PrintLetters, ALongLetterContinuesAndOverlongLinesAreWrapped) {
  Workdir w;
  std::string text, para;
  for (int i = 1; i <= 70; ++i) text += "Line " + std::to_string(i) + "\n";
  for (int i = 0; i < 30; ++i) para += "word" + std::to_string(i) + " ";
  writeFile("in.txt", merged({{"Mr A One"}}, text) + merged({{"Mrs B Two"}}, para + "\n").substr(kHeader.size()));
  for (const char* font : {"mono", "serif"}) {
    SCOPED_TRACE(font);
    ToolRun r = printPlain({"letters", "--font", font, "in.txt", "out.pdf"});
    ASSERT_EQ(r.status, 0);
    if (std::string(font) == "mono") {
      EXPECT_EQ(r.err,
                "quorbanel-print: in.txt: letter 2 has lines too long for the page even at 6 pt; they are "
                "wrapped at 80 characters\n");
    }
    std::vector<Page> ps = pages("out.pdf");
    ASSERT_EQ(ps.size(), 3u);
    std::vector<std::string> second = texts(linesIn(ps[1], {0, 0, 210, 297}));
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), "Director");
    std::vector<std::string> first = texts(linesIn(ps[0], {0, 0, 210, 297}));
    std::string lastOnFirst = first.back(), firstOnSecond = second.front();
    EXPECT_EQ(std::stoi(firstOnSecond.substr(5)), std::stoi(lastOnFirst.substr(5)) + 1);  // nothing lost between
    std::string joined;
    for (const std::string& l : texts(linesIn(ps[2], {0, 0, 210, 297}))) {
      EXPECT_LE(l.size(), 80u);
      if (l.rfind("word", 0) == 0) joined += l + " ";
    }
    EXPECT_EQ(joined, para);
    for (const Word& wd : ps[2].words) EXPECT_LE(wd.x1, 190 + kTol) << wd.text;
  }
}

// One line of pages: words of every length, accented letters (two bytes each in the
// PDF), runs of blanks and a word longer than a line. Every word comes out in its order
// on lines of at most 80 characters, the long word cut at the 80th.
TEST(PrintLetters, ALineOfManyPagesIsWrappedWhole) {
  Workdir w;
  std::string line;
  std::vector<std::string> words;
  for (int i = 0; words.size() < 6000; ++i) {
    std::string word = std::string(1 + i % 11, static_cast<char>('a' + i % 26)) + (i % 7 ? "" : "\xE9");
    if (i == 2000) word = std::string(85, 'L');
    line += word + (i % 13 ? " " : "   ");
    if (i == 2000) words.insert(words.end(), {std::string(80, 'L'), "LLLLL"});
    else words.push_back(toUtf8(word));
  }
  writeFile("in.txt", merged({{"Mr A One"}}, line + "\n"));
  ToolRun r = printPlain({"letters", "--font", "mono", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> got;
  for (const Page& p : pages("out.pdf"))
    for (const std::string& l : texts(linesIn(p, {0, 0, 210, 297}))) {
      size_t chars = 0;
      for (unsigned char c : l) chars += (c & 0xC0) != 0x80;
      EXPECT_LE(chars, 80u) << l;
      std::istringstream in(l);
      for (std::string wd; in >> wd;) got.push_back(wd);
    }
  auto first = std::find(got.begin(), got.end(), words[0]);
  ASSERT_NE(first, got.end());
  ASSERT_GE(static_cast<size_t>(got.end() - first), words.size());
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(words.size())), words);
}

TEST(PrintLetters, WindowPutsTheAddressInTheWindowAndMarksTheFolds) {
  Workdir w;
  std::string text;
  for (int i = 1; i <= 37; ++i) text += "Line " + std::to_string(i) + "\n";
  for (const Address& a :
       std::vector<Address>{{"Mr J Smith", "Buyer", "Smith Ltd", "Unit 4", "1 High St", "Leeds", "Yorks", "LS1 1AA"},
                            {"Ms K Short", "LS2 2BB"}}) {
    SCOPED_TRACE(a[0]);
    writeFile("in.txt", merged({a}, text));
    ToolRun r = printPlain({"letters", "--window", "in.txt", "out.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Page> ps = pages("out.pdf");
    ASSERT_EQ(ps.size(), 1u);  // the longest letter laid out for a page still fits it
    // The window shows 25..95 mm across and 52..84 mm down wherever the folded letter lies,
    // and nothing else of the letter is there.
    std::vector<TextLine> block = linesIn(ps[0], {22, 50, 76, 37});
    ASSERT_EQ(texts(block), expected(a));
    EXPECT_NEAR(block[0].x0, 25, kTol);
    EXPECT_NEAR(block[0].y0, 52, kTol);
    for (const TextLine& l : block)
      EXPECT_TRUE(Rect({25, 52, 70, 32}).holds({l.x0, l.y0, l.x1, l.y1, ""}, kTol)) << l.text;
    EXPECT_EQ(linesIn(ps[0], {0, 50, 210, 37}).size(), a.size());
    std::vector<TextLine> all = linesIn(ps[0], {0, 0, 210, 297});
    EXPECT_EQ(all.front().text, "25 Dec 2026");
    EXPECT_LT(all.front().y1, 52 - 10);
    EXPECT_EQ(all.back().text, "Director");
    EXPECT_LE(all.back().y1, 277 + kTol);
    // Fold marks at the left edge, a third and two thirds down, and nothing else there.
    Grey g("out.pdf", 100);
    auto dark = [&](double ymm) {
      for (double dy = -0.25; dy <= 0.25; dy += 0.25)
        if (g.at(7.5, ymm + dy) < 128) return true;
      return false;
    };
    EXPECT_TRUE(dark(99));
    EXPECT_TRUE(dark(198));
    EXPECT_FALSE(dark(148.5));
    EXPECT_FALSE(dark(60));
  }
}

// The sender's record at the top right of a letter's first page: the company large, the
// rest of the letterhead below it, flush right at the margin, clear of the letter.
TEST(PrintLetters, TheSendersLetterheadHeadsTheFirstPage) {
  Workdir w;
  writeEmptyStore();
  writeFile("letters/Letter0.txt", "We have news.\n");
  writeRecords({slot({{11, "Ann Sender (Ann) #B"},
                      {12, "Director"},
                      {0, "Sender Ltd"},
                      {3, "9 Mill Lane"},
                      {4, "Reading"},
                      {6, "RG1 8DB"},
                      {7, "0118 496 0000"},
                      {8, "07700 900000"},
                      {9, "ann@sender.example"},
                      {10, "www.sender.example"}}),
                slot({{11, "Mr A One"}, {4, "Leeds"}, {6, "LS1 1AA"}})});
  ASSERT_TRUE(generateMailshot(w.root, {2}, true, "targets/m.txt"));
  const std::vector<std::string> head = {"Sender Ltd",    "9 Mill Lane",        "Reading",           "RG1 8DB",
                                         "0118 496 0000", "ann@sender.example", "www.sender.example"};
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "plain");
    std::vector<std::string> args = {"letters", "targets/m.txt", "out.pdf"};
    if (window) args.insert(args.begin() + 1, "--window");
    ToolRun r = print(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<Page> ps = pages("out.pdf");
    ASSERT_EQ(ps.size(), 1u);
    std::vector<TextLine> top = linesIn(ps[0], {105, 15, 90, 50});
    ASSERT_EQ(texts(top), head);
    for (const TextLine& l : top) EXPECT_NEAR(l.x1, 190, kTol) << l.text;
    EXPECT_GT(top[0].y1 - top[0].y0, 1.3 * (top[1].y1 - top[1].y0));  // the company's name larger
    EXPECT_GE(top[0].y0, 20 - kTol);
    // The letter's own lines stay left of it: the date, the address, the greeting.
    std::vector<std::string> left = texts(linesIn(ps[0], {0, 0, 100, 120}));
    ASSERT_GE(left.size(), 4u);
    EXPECT_EQ(left[1], "Mr A One");
    EXPECT_EQ(left[2], "LEEDS");
    EXPECT_NE(std::find(left.begin(), left.end(), "Dear Mr One"), left.end());
    std::string fonts = run("pdffonts out.pdf");
    EXPECT_NE(fonts.find("+DejaVuSerif-Bold "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("+DejaVuSerif "), std::string::npos) << fonts;
  }
  ASSERT_EQ(print({"letters", "--no-letterhead", "targets/m.txt", "out.pdf"}).status, 0);
  EXPECT_TRUE(linesIn(pages("out.pdf")[0], {105, 15, 90, 50}).empty());
  // A letter whose text starts high on the page (a short address block) keeps clear of
  // the letterhead too.
  const std::string text = "A line of text that is long enough to reach across under the letterhead, yes.";
  writeFile("targets/m2.txt", "# MAILSHOT LIST GEO 1 KEY -1 ON x\n\n1 Jan 2027\n\n" + text +
                                  "\n\n\n\n\n\n\n\n\n\nDear A\n\nThanks.\n\f");
  ToolRun r = print({"letters", "--as-written", "targets/m2.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Page> ps = pages("out.pdf");
  std::vector<TextLine> head2 = linesIn(ps[0], {105, 15, 90, 50});
  ASSERT_GE(head2.size(), head.size());
  head2.resize(head.size());
  ASSERT_EQ(texts(head2), head);
  bool seen = false;
  for (const TextLine& l : linesIn(ps[0], {0, 0, 210, 297}))
    if (l.text.rfind("A line", 0) == 0) {
      seen = true;
      EXPECT_GT(l.y0, head2.back().y1) << l.text;
    }
  EXPECT_TRUE(seen);
}

TEST(PrintEnvelopes, EachSizeWithTheAddressAtItsPlaceAndTheSenderAtTopLeft) {
  struct Case {
    const char* size;
    double w, h, x, y;
  };
  const Case cases[] = {{nullptr, 220, 110, 95, 50}, {"C5", 229, 162, 100, 80}, {"C6", 162, 114, 70, 55}};
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{11, "Ann Sender (Ann) #B"}, {12, "Director"}, {0, "Sender Ltd"}, {6, "RG1 8DB"}})});
  const std::vector<Address> as = {{"Mr A One", "One Ltd", "LS1 1AA"},
                                   {"Mrs B Two", "Caf\xE9 Two", "Leeds", "LS2 2BB"}};
  writeFile("targets/in.txt", blocks(as));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size ? c.size : "DL");
    std::vector<std::string> args = {"envelopes", "--return-address", "--as-written", "targets/in.txt", "out.pdf"};
    if (c.size) args.insert(args.begin() + 1, {"--size", c.size});
    ToolRun r = print(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Info inf = info("out.pdf");
    EXPECT_EQ(inf.pages, 2);
    std::vector<Page> ps = pages("out.pdf");
    ASSERT_EQ(ps.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(inf.sizes[i].first, c.w, 0.1);
      EXPECT_NEAR(inf.sizes[i].second, c.h, 0.1);
      std::vector<TextLine> to = linesIn(ps[i], {c.x - 1, c.y - 1, c.w - c.x, c.h - c.y});
      ASSERT_EQ(texts(to), expected(as[i]));
      EXPECT_NEAR(to[0].x0, c.x, kTol);
      EXPECT_NEAR(to[0].y0, c.y, kTol);
      std::vector<TextLine> from = linesIn(ps[i], {0, 0, c.x - 1, c.y - 1});
      ASSERT_EQ(texts(from), (std::vector<std::string>{"Ann Sender", "Director", "Sender Ltd", "RG1 8DB"}));
      EXPECT_NEAR(from[0].x0, 10, kTol);
      EXPECT_NEAR(from[0].y0, 10, kTol);
      EXPECT_LT(from[0].y1 - from[0].y0, to[0].y1 - to[0].y0);  // small
    }
  }
  // Without --return-address only the recipient is printed; a copy outside targets/
  // names its store with --store.
  writeFile("in.txt", blocks(as));
  ASSERT_EQ(printPlain({"envelopes", "in.txt", "out.pdf"}).status, 0);
  EXPECT_EQ(pages("out.pdf")[0].words.size(), 7u);
  ToolRun r = print({"envelopes", "--return-address", "--as-written", "--store", w.root, "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(texts(linesIn(pages("out.pdf")[1], {0, 0, 90, 45})).front(), "Ann Sender");
}

TEST(PrintErrors, BadInputGetsOneClearLineAndAFixedStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"missing file", {"labels", "none.txt", "out.pdf"}, 1, "cannot read none.txt: No such file or directory"},
      {"a name holding an escape",
       {"labels", "no\x1b]0;x\x07ne.txt", "out.pdf"},
       1,
       "cannot read no\\x1b]0;x\\x07ne.txt"},
      {"empty file", {"labels", "empty.txt", "out.pdf"}, 1, "empty.txt is empty, not a mailshot"},
      {"directory", {"labels", "db", "out.pdf"}, 1, "db is a directory, not a mailshot"},
      {"not a mailshot", {"labels", "notes.txt", "out.pdf"}, 1, "notes.txt is not a mailshot: its first line"},
      {"another output",
       {"labels", "pmail.txt", "out.pdf"},
       1,
       "pmail.txt is a mailing CSV list (PMAIL), not a mailshot"},
      {"header only", {"labels", "head.txt", "out.pdf"}, 1, "head.txt holds no entries"},
      {"entries without lines",
       {"envelopes", "--as-written", "blank.txt", "out.pdf"},
       1,
       "blank.txt holds nothing to print"},
      {"broken entry", {"labels", "broken.txt", "out.pdf"}, 1, "not the empty line an entry begins with"},
      {"letters of blocks", {"letters", "in.txt", "out.pdf"}, 1, "in.txt holds address blocks, not letters"},
      {"no store for the sender",
       {"envelopes", "--return-address", "in.txt", "out.pdf"},
       1,
       "--return-address: in.txt is not in a working directory's targets/"},
      {"no store for the letterhead",
       {"letters", "merged.txt", "out.pdf"},
       1,
       "the letterhead: merged.txt is not in a working directory's targets/; name the working directory with "
       "--store DIR; or print without one with --no-letterhead"},
      {"sender store without records",
       {"envelopes", "--return-address", "--store", ".", "in.txt", "out.pdf"},
       1,
       "holds no record 1"},
      {"sender's record file a folder",
       {"envelopes", "--return-address", "--store", "folder", "in.txt", "out.pdf"},
       1,
       "folder/db/contacts.nad is a directory, not a store file"},
      {"no command", {}, 2, "what to do"},
      {"unknown output", {"posters", "in.txt", "out.pdf"}, 2, "unknown output posters"},
      {"unknown option", {"labels", "--colour", "in.txt", "out.pdf"}, 2, "unknown option --colour"},
      {"option of another output", {"labels", "--window", "in.txt", "out.pdf"}, 2, "--window is for letters only"},
      {"one file", {"labels", "in.txt"}, 2, "give the mailshot FILE and the OUT.pdf"},
      {"test sheet of a mailshot", {"test-sheet", "in.txt", "out.pdf"}, 2, "give the OUT.pdf to write"},
      {"sheets with a file", {"sheets", "in.txt"}, 2, "sheets takes no file"},
      {"sheet name", {"labels", "--sheet", "L21", "in.txt", "out.pdf"}, 2, "neither a sheet name (21-63.5x38.1, "},
      {"sheet missing part",
       {"labels", "--sheet", "3x7:63.5x38.1:15,7", "in.txt", "out.pdf"},
       2,
       "neither a sheet name"},
      {"sheet number form",
       {"labels", "--sheet=3x7:63.5x38.1:15,7:66,-38", "in.txt", "out.pdf"},
       2,
       "neither a sheet name"},
      {"sheet grid",
       {"labels", "--sheet", "0x7:63.5x38.1:15,7:66,38.1", "in.txt", "out.pdf"},
       2,
       "whole numbers from 1 to 40"},
      {"sheet labels tiny",
       {"labels", "--sheet", "3x7:10x38.1:15,7:66,38.1", "in.txt", "out.pdf"},
       2,
       "leave no room"},
      {"sheet overlap", {"labels", "--sheet", "3x7:63.5x38.1:15,7:60,38.1", "in.txt", "out.pdf"}, 2, "overlap"},
      {"sheet past A4",
       {"labels", "--sheet", "3x8:63.5x38.1:15,7:66,38.1", "in.txt", "out.pdf"},
       2,
       "past the A4 sheet"},
      {"start 0", {"labels", "--start", "0", "in.txt", "out.pdf"}, 2, "--start 0: a label from 1 to 21"},
      {"start past the sheet",
       {"labels", "--sheet", "8", "--start=9", "in.txt", "out.pdf"},
       2,
       "--start 9: a label from 1 to 8"},
      {"start not a number", {"labels", "--start", "2a", "in.txt", "out.pdf"}, 2, "--start 2a"},
      {"start without value", {"labels", "in.txt", "out.pdf", "--start"}, 2, "--start needs a value"},
      {"envelope size",
       {"envelopes", "--size", "A4", "in.txt", "out.pdf"},
       2,
       "the envelope sizes are DL, C5 and C6"},
      {"font",
       {"letters", "--font", "comic", "in.txt", "out.pdf"},
       2,
       "--font comic: the fonts are serif, sans and mono"},
      {"sort", {"labels", "--sort", "town", "in.txt", "out.pdf"}, 2, "mailshots are sorted by postcode only"},
      {"offset form",
       {"labels", "--offset", "3", "in.txt", "out.pdf"},
       2,
       "--offset 3: X,Y in mm, each from -20 to 20"},
      {"offset too far", {"test-sheet", "--offset", "0,-21", "out.pdf"}, 2, "--offset 0,-21: X,Y in mm"},
      {"scale", {"labels", "--scale", "1.5", "in.txt", "out.pdf"}, 2, "--scale 1.5: a factor from 0.9 to 1.1"},
      {"calibrate without a sheet", {"calibrate", "--offset", "1,1"}, 2, "calibrate needs the --sheet"},
      {"calibrate without figures", {"calibrate", "--sheet", "21"}, 2, "calibrate needs --offset, --scale or both"},
      {"calibrate a described sheet",
       {"calibrate", "--sheet", "4x10:48.5x25.4:21.5,8:48.5,25.4", "--scale", "1"},
       2,
       "no sheet of that name"},
      {"output is the input", {"labels", "in.txt", "in.txt"}, 2, "in.txt is the mailshot itself"},
      {"output not writable",
       {"labels", "--as-written", "in.txt", "nodir/out.pdf"},
       3,
       "cannot write nodir/out.pdf: No such file"},
  };
  Workdir w;
  writeEmptyStore();
  writeFile("in.txt", blocks({{"A"}}));
  writeFile("merged.txt", merged({{"A"}}, "Hi\n"));
  writeFile("empty.txt", "");
  writeFile("notes.txt", "Dear all,\n\nsee you soon.\n");
  writeFile("pmail.txt", "# MAILING CSV LIST GEO 1 KEY -1 ON Fri Dec 25 10:00:00 2026\n\"A\"\n");
  writeFile("head.txt", kHeader);
  writeFile("blank.txt", blocks({{}, {}}));
  writeFile("broken.txt", kHeader + "A\n");
  std::filesystem::create_directories("folder/db/contacts.nad");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = print(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind("quorbanel-print: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(fileSize("out.pdf"), -1);
    EXPECT_EQ(readFile("in.txt"), blocks({{"A"}}));
  }
  std::filesystem::remove_all("folder");
  // A failed run leaves an earlier OUT as it was and no part-written file beside it,
  // whether it fails before the PDF is begun, with nothing to put in it, or writing it.
  writeFile("out.pdf", "earlier");
  EXPECT_EQ(print({"labels", "head.txt", "out.pdf"}).status, 1);
  EXPECT_EQ(printPlain({"envelopes", "blank.txt", "out.pdf"}).status, 1);
  writeFile("many.txt", blocks(sampleAddresses(200)));
  struct rlimit was;
  getrlimit(RLIMIT_FSIZE, &was);
  struct rlimit small = {4096, was.rlim_max};  // the soft limit only, which can be raised again
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  ToolRun full = printPlain({"labels", "many.txt", "out.pdf"});
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(full.status, 3);
  EXPECT_EQ(full.err, "quorbanel-print: cannot write out.pdf: File too large\n");
  std::remove("many.txt");
  EXPECT_EQ(readFile("out.pdf"), "earlier");
  EXPECT_EQ(run("ls"),
            "blank.txt\nbroken.txt\ndb\ndossiers\nempty.txt\ngeo\nhead.txt\nhelp\nin.txt\nkey\nletters\n"
            "maps\nmerged.txt\nnotes\nnotes.txt\nout.pdf\npmail.txt\nreports\ntargets\n");
  // A link planted at OUT is replaced by the PDF; the file it points at is kept.
  writeFile("victim", "someone's own file\n");
  ASSERT_EQ(symlink(w.path("victim").c_str(), "linked.pdf"), 0);
  ASSERT_EQ(printPlain({"labels", "in.txt", "linked.pdf"}).status, 0);
  EXPECT_EQ(readFile("victim"), "someone's own file\n");
  EXPECT_EQ(readFile("linked.pdf").rfind("%PDF-", 0), 0u);
  // A calibration that cannot be kept is said so, with status 3.
  ConfigIn config(w.path("victim"));  // a file where the settings folder would be
  ToolRun kept = print({"calibrate", "--sheet", "21", "--scale", "1.01"});
  EXPECT_EQ(kept.status, 3);
  EXPECT_NE(kept.err.find("cannot make " + w.path("victim/quorbanel")), std::string::npos) << kept.err;
  ToolRun help = print({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Print the PDF at actual size"), std::string::npos) << help.out;
  // Without share/quorbanel beside the program, its sheets are the built-in ones.
  EXPECT_NE(help.out.find("lists the sheets, from the built-in sheets.txt."), std::string::npos) << help.out;
}

TEST(PrintOpen, TheBrowserSettingGetsThePdfAsItsOneArgument) {
  Workdir w;
  writeFile("in.txt", blocks({{"A"}}));
  recordLaunches();
  setenv("QUORBANEL_BROWSER", w.path("browser.sh").c_str(), 1);
  ToolRun r = printPlain({"labels", "--open", "in.txt", "out.pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(launches(1), std::vector<std::string>{"browser " + w.path("out.pdf")});
  setenv("QUORBANEL_BROWSER", w.path("no-such-opener").c_str(), 1);
  r = printPlain({"labels", "--open", "in.txt", "out.pdf"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot start " + w.path("no-such-opener")), std::string::npos) << r.err;
  EXPECT_GT(fileSize("out.pdf"), 0);
  unsetenv("QUORBANEL_BROWSER");
}

// The demo store's mailshots, made by the LETTERS tab's own generation, printed three
// ways. With QB_DOCS set to the source tree, the first page of each (and of a test
// sheet) becomes a picture in docs/, and three side by side the help page's
// data/help/paper.png.
TEST(PrintDemo, TheDemoMailshotsPrintEveryAddressAndLetter) {
  Workdir w;
  const std::string demoDir = w.path("demo");
  makeDemo(demoDir);
  const std::string records = readFile(demoDir + "/db/contacts.nad");
  std::vector<std::vector<std::string>> want;
  int marked = 0, counties = 0;
  for (int r = 2; r <= 200; ++r) {
    std::string contact = nameLine(records, r, 11);
    marked += contact.find(" (") != std::string::npos || contact.find(" #") != std::string::npos;
    counties += !nameLine(records, r, 5).empty();
    want.push_back(expected(postal(records, r)));
  }
  EXPECT_GT(marked, 100);
  EXPECT_GT(counties, 100);
  const std::string blocksFile = demoDir + "/targets/bmail1N.txt";
  ToolRun r = print({"labels", blocksFile, "labels.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<Page> ps = pages("labels.pdf");
  ASSERT_EQ(ps.size(), 10u);
  const Geometry& g = shipped("21-63.5x38.1");
  for (size_t i = 0; i < want.size(); ++i) {
    std::vector<TextLine> ls = linesIn(ps[i / 21], g.label(static_cast<int>(i % 21)));
    EXPECT_EQ(texts(ls), want[i]) << "address " << i + 1;
    for (const TextLine& l : ls)
      EXPECT_TRUE(g.label(static_cast<int>(i % 21)).holds({l.x0, l.y0, l.x1, l.y1, ""}, 0));
  }
  // The merged file: one page per letter, its block where the address-block file has it,
  // the letterhead of the sender at the top right of each.
  const std::string mergedFile = demoDir + "/targets/merged.txt";
  r = print({"letters", "--window", mergedFile, "letters.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ps = pages("letters.pdf");
  ASSERT_EQ(ps.size(), 199u);
  std::vector<std::string> head;
  for (int l : {0, 2, 3, 4, 5, 6, 7, 9, 10})
    if (!nameLine(records, 1, l).empty()) head.push_back(toUtf8(nameLine(records, 1, l)));
  ASSERT_GE(head.size(), 5u);
  for (size_t i = 0; i < ps.size(); ++i) {
    EXPECT_EQ(texts(linesIn(ps[i], {22, 50, 76, 37})), want[i]) << "letter " << i + 1;
    EXPECT_EQ(texts(linesIn(ps[i], {105, 15, 90, 50})), head) << "letter " << i + 1;
    std::vector<std::string> t = texts(linesIn(ps[i], {0, 0, 210, 297}));
    EXPECT_EQ(t.back(), "Sales Director");
    for (const std::string& l : t) EXPECT_EQ(l.find("MAILSHOT"), std::string::npos);
  }
  r = print({"envelopes", "--return-address", mergedFile, "envelopes.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  ps = pages("envelopes.pdf");
  ASSERT_EQ(ps.size(), 199u);
  for (size_t i = 0; i < ps.size(); ++i)
    EXPECT_EQ(texts(linesIn(ps[i], {94, 49, 126, 61})), want[i]) << "envelope " << i + 1;
  EXPECT_EQ(texts(linesIn(ps[0], {0, 0, 94, 49})).front(), "Sarah Kendall");
  ASSERT_EQ(print({"test-sheet", "test-sheet.pdf"}).status, 0);
  // The letters are set in DejaVu Serif, the letterhead's name in its bold.
  std::string letterFonts = run("pdffonts letters.pdf");
  EXPECT_NE(letterFonts.find("+DejaVuSerif "), std::string::npos) << letterFonts;
  EXPECT_NE(letterFonts.find("+DejaVuSerif-Bold "), std::string::npos) << letterFonts;
  // The fonts travel inside the PDFs: DejaVu, embedded.
  for (const char* pdf : {"labels.pdf", "letters.pdf", "envelopes.pdf", "test-sheet.pdf"}) {
    std::istringstream fonts(run(std::string("pdffonts ") + pdf));
    std::string l;
    int rows = 0;
    for (int skip = 0; skip < 2 && std::getline(fonts, l); ++skip) {
    }
    while (std::getline(fonts, l)) {
      ++rows;
      EXPECT_NE(l.find("+DejaVu"), std::string::npos) << pdf << ": " << l;
      EXPECT_NE(l.find(" yes yes "), std::string::npos) << pdf << ": " << l;  // embedded, as a subset
    }
    EXPECT_GE(rows, 1) << pdf;
  }
  if (const char* root = std::getenv("QB_DOCS")) writePictures(root);
}

// A record whose "Opt-outs" refuse post ("No post", or "Objected") is not printed: left
// out when its entry is in the mailshot (ticked since it was made), passed over when the
// LETTERS tab left it out already, and counted. A key of another name changes nothing.
TEST(PrintAddresses, RecordsThatRefusedPostAreLeftOut) {
  Workdir w;
  writeEmptyStore();
  auto keyName = [](const std::string& name) {
    writeAt("db/contacts.keys", 32 * 15, lenText(name));
    writeAt("db/contacts.keys", 32 * (0 + 16 * 15 + 16), lenText("No post"));
    writeAt("db/contacts.keys", 32 * (3 + 16 * 15 + 16), lenText("Objected"));
  };
  auto person = [](const std::string& who, char refused) {
    std::string s = slot({{11, "Mr " + who}, {3, "1 " + who + " St"}, {4, "Leeds"}, {6, "LS1 1AA"}});
    s[456 + 2 * 15 + 1] = refused;
    return s;
  };
  writeRecords({slot({{11, "Sender"}}), person("One", 0), person("Two", 1), person("Three", 0), person("Four", 8)});
  keyName("Other key");
  ASSERT_TRUE(generateMailshot(w.root, {2, 3, 4, 5}, false, "targets/all.txt", 1));
  keyName("Opt-outs");
  ASSERT_TRUE(generateMailshot(w.root, {2, 3, 4, 5}, false, "targets/some.txt", 2));
  const Geometry& g = shipped("21-63.5x38.1");
  auto firstLines = [&](const std::string& pdf) {
    std::vector<std::string> got;
    std::vector<Page> ps = pages(pdf);
    for (int i = 0; i < 4 && !ps.empty(); ++i)
      if (std::vector<std::string> l = texts(linesIn(ps[0], g.label(i))); !l.empty()) got.push_back(l[0]);
    return got;
  };
  const std::vector<std::string> kept = {"Mr One", "Mr Three"};
  for (const char* in : {"targets/all.txt", "targets/some.txt"})
    for (bool asWritten : {false, true}) {
      SCOPED_TRACE(std::string(in) + (asWritten ? " as written" : ""));
      std::vector<std::string> args = {"labels", in, "out.pdf"};
      if (asWritten) args.insert(args.begin() + 1, "--as-written");
      ToolRun r = print(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(firstLines("out.pdf"), kept);
      bool inFile = std::string(in) == "targets/all.txt";
      EXPECT_EQ(r.out.find("2 labels left out: their records refused post (Opt-outs)\n") != std::string::npos, inFile)
          << r.out;
    }
  keyName("Opt-out");  // no opt-outs: every entry, nothing said
  ToolRun r = print({"labels", "targets/all.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(firstLines("out.pdf"), (std::vector<std::string>{"Mr One", "Mr Two", "Mr Three", "Mr Four"}));
  EXPECT_EQ(r.out.find("left out"), std::string::npos);
}
