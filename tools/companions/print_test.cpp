// quorbanel-print on hand-written mailshots and on the demo store's: where the text
// lands on each page as poppler reads it back (pdftotext -bbox, pdfinfo, pdftoppm).
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
std::string merged(const std::vector<Address>& addresses, const std::string& text) {
  // The number of text lines sets the centring below: one line gets (38 - 1) / 2 = 18 empty lines
  // above it, 37 lines get none, and neither does a longer text.
  int n = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  std::string s = kHeader;
  for (const Address& a : addresses) {
    s += "\n25 Dec 2026\n\n";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? "\n" : "") + a[i];
    s += std::string(8 - a.size(), '\n') + "\n\n";
    s += std::string(n <= 37 ? (38 - n) / 2 : 0, '\n');
    // Uses the address's first line for the salutation, so each address needs at least one line.
    // With 37 lines of text the whole letter comes to 61 lines.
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

// Page count and page sizes (mm) as pdfinfo gives them.
struct Info {
  // Stays at -1 when pdfinfo prints no page count, for instance because there is no PDF.
  int pages = -1;
  std::vector<std::pair<double, double>> sizes;
};
Info info(const std::string& pdf) {
  Info i;
  // The page range makes pdfinfo print a size for each page rather than only the first.
  std::istringstream in(run("pdfinfo -f 1 -l 100000 '" + pdf + "' 2>/dev/null"));
  for (std::string l; std::getline(in, l);) {
    double w, h;
    if (l.rfind("Pages:", 0) == 0) i.pages = std::atoi(l.c_str() + 6);
    size_t at = l.find(" size: ");
    // " size: " is 7 characters long, and the two numbers follow it in points. A line without both
    // is ignored.
    if (l.rfind("Page ", 0) == 0 && at != std::string::npos &&
        std::sscanf(l.c_str() + at + 7, "%lf x %lf", &w, &h) == 2)
      i.sizes.push_back({w / kMm, h / kMm});
  }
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

// The expected geometry, kept apart from the program's own table so that a wrong figure there
// shows. The last case describes its sheet in the argument itself.
struct SheetCase {
  const char* arg;  // --sheet value, or null for the default
  int cols, rows;
  double w, h, top, left, hpitch, vpitch;
};
// The geometry of each sheet as its makers publish it.
constexpr SheetCase kSheetCases[] = {
    {nullptr, 3, 7, 63.5, 38.1, 15.15, 7.25, 66.0, 38.1},
    {"14", 2, 7, 99.1, 38.1, 15.15, 4.65, 101.6, 38.1},
    {"16-99.1x33.9", 2, 8, 99.1, 33.9, 12.9, 4.65, 101.6, 33.9},
    {"18", 3, 6, 63.5, 46.6, 8.7, 7.25, 66.0, 46.6},
    {"24", 3, 8, 63.5, 33.9, 12.9, 7.25, 66.0, 33.9},
    {"8-99.1x67.7", 2, 4, 99.1, 67.7, 13.1, 4.65, 101.6, 67.7},
    {"4x10:48.5x25.4:21.5,8:48.5,25.4", 4, 10, 48.5, 25.4, 21.5, 8, 48.5, 25.4},
};

// Calls printMain through runTool and gives back its status, standard output and standard error.
// args leaves out the program's name.
ToolRun print(std::vector<std::string> args) { return runTool(printMain, std::move(args)); }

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

// The first pages of labels.pdf, letters.pdf and envelopes.pdf in the working directory
// as root/docs/labels.png, letter.png and envelope.png, and the three side by side on
// grey, to one scale, in root/data/help/paper.png.
void writePictures(const std::string& root) {
  const std::pair<const char*, const char*> kinds[] = {
      {"labels", "labels"}, {"letters", "letter"}, {"envelopes", "envelope"}};
  // An A4 page at 60 dots per inch is about 702 pixels high and is scaled to 340, 85 percent of
  // the height, which leaves 30 above and below it.
  constexpr int kHeight = 400, kGap = 16;  // narrower than the help page, so shown unscaled
  std::vector<cairo_surface_t*> pics;
  int width = kGap;
  for (auto [pdf, png] : kinds) {
    std::string out = root + "/docs/" + png;
    // -singlefile writes the first page only and adds no page number, so the picture is found
    // under exactly out + ".png".
    ASSERT_EQ(std::system(("pdftoppm -png -r 60 -singlefile " + std::string(pdf) + ".pdf " + out).c_str()), 0);
    pics.push_back(cairo_image_surface_create_from_png((out + ".png").c_str()));
    ASSERT_EQ(cairo_surface_status(pics.back()), CAIRO_STATUS_SUCCESS);
  }
  // One scale for all, so that the envelope shows its size beside the A4 sheets.
  const double f = 0.85 * kHeight / (297 * 60 / 25.4);
  // The width must be known before the canvas is made: one gap at the left, then each scaled
  // picture with a gap after it.
  for (cairo_surface_t* p : pics) width += static_cast<int>(cairo_image_surface_get_width(p) * f) + kGap;
  cairo_surface_t* all = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, kHeight);
  cairo_t* cr = cairo_create(all);
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  cairo_paint(cr);
  double x = kGap;
  for (cairo_surface_t* p : pics) {
    double w = cairo_image_surface_get_width(p) * f, h = cairo_image_surface_get_height(p) * f;
    // Saving and restoring around each picture keeps its shift and scale from adding to those of
    // the next. Each picture is centred from top to bottom, so the low envelope sits halfway down.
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

// Three addresses more than a sheet holds make the print run on to another one, and beginning on
// the last label but one moves that break to the third address.
TEST(PrintLabels, EverySheetPutsEachAddressInItsLabelInOrder) {
  Workdir w;
  for (const SheetCase& c : kSheetCases) {
    const int perSheet = c.cols * c.rows;
    for (int start : {1, perSheet - 1}) {
      SCOPED_TRACE(std::string(c.arg ? c.arg : "default") + " from label " + std::to_string(start));
      std::vector<Address> as = sampleAddresses(perSheet + 3);
      writeFile("in.txt", blocks(as));
      std::vector<std::string> args = {"labels", "in.txt", "out.pdf", "--start", std::to_string(start)};
      // Goes in right after the output's name, ahead of the files. The default sheet is tested by
      // leaving the option out altogether.
      if (c.arg) args.insert(args.begin() + 1, {"--sheet", c.arg});
      ToolRun r = print(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // Rounds up to whole sheets, counting the skipped labels. For 21 labels and 24 addresses
      // that is (0 + 24 + 20) / 21 = 2 from label 1 and (19 + 24 + 20) / 21 = 3 from label 20.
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
        // Finds the sheet, row and column an address must have from its number alone, so a swapped
        // order or a skipped label fails the text comparison below.
        int at = start - 1 + static_cast<int>(i), pos = at % perSheet;
        Rect label{c.left + (pos % c.cols) * c.hpitch, c.top + (pos / c.cols) * c.vpitch, c.w, c.h};
        // The text area inside the label, 4 mm in from the sides and 2 mm from top and bottom.
        // Words are collected from the whole label, so one that strays into the padding is still
        // seen and then fails here.
        Rect area{label.x + 4, label.y + 2, label.w - 8, label.h - 4};
        std::vector<TextLine> ls = linesIn(ps[at / perSheet], label);
        ASSERT_EQ(texts(ls), expected(as[i]));
        double top = 1e9, bottom = -1e9;
        for (const TextLine& l : ls) {
          EXPECT_NEAR(l.x0, area.x, kTol) << l.text;
          EXPECT_TRUE(area.holds({l.x0, l.y0, l.x1, l.y1, ""}, kTol)) << l.text;
          top = std::min(top, l.y0);
          bottom = std::max(bottom, l.y1);
        }
        // Takes the block as a whole, from its highest upper edge to its lowest lower edge, and
        // expects it centred on the label whether it has one line or eight.
        EXPECT_NEAR((top + bottom) / 2, label.y + label.h / 2, kTol);
        // The words of a line are its blanks plus one. The sum is compared with all words in the
        // PDF after the loop.
        for (const TextLine& l : ls) placed += std::count(l.text.begin(), l.text.end(), ' ') + 1;
      }
      size_t words = 0;
      for (const Page& p : ps) words += p.words.size();
      EXPECT_EQ(words, placed);  // nothing else is printed, and nothing twice
    }
  }
}

// Two addresses on one sheet take the two ways a wide line can go: one shrinks until it fits, the
// other is still too wide at 7 pt and loses its end.
TEST(PrintLabels, WideLinesShrinkAndWhatStillDoesNotFitIsCutAndNamed) {
  Workdir w;
  const std::string wide(28, 'W'), fairly = "Harrowgate Marchmont Holdings";
  writeFile("in.txt", blocks({{"Ms A Short", fairly, "LS1 1AA"}, {"Mr B Long", wide, "LS2 2BB"}}));
  ToolRun r = print({"labels", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 1u);
  Rect first{7.25, 15.15, 63.5, 38.1}, second{7.25 + 66, 15.15, 63.5, 38.1};
  std::vector<TextLine> a = linesIn(ps[0], first), b = linesIn(ps[0], second);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  // The fairly long line is smaller than its neighbours, just so that it fills the
  // text area's width, and whole.
  EXPECT_EQ(a[1].text, fairly);
  // Box heights go with the font size. The neighbours are at 10 pt, so between 0.7 and 0.99 of
  // their height means that the line was made smaller but not down to the 7 pt limit.
  EXPECT_LT(a[1].y1 - a[1].y0, 0.99 * (a[0].y1 - a[0].y0));
  EXPECT_GT(a[1].y1 - a[1].y0, 0.7 * (a[0].y1 - a[0].y0));
  EXPECT_NEAR(a[1].x1, first.x + first.w - 4, kTol);
  // The line of capital Ws is cut at 7 pt, within the label, and named with its address.
  EXPECT_NEAR((b[1].y1 - b[1].y0) / (b[0].y1 - b[0].y0), 0.7, 0.02);
  // Shorter than what was written and still its beginning: characters may only go missing at the
  // end.
  EXPECT_LT(b[1].text.size(), wide.size());
  EXPECT_EQ(wide.rfind(b[1].text, 0), 0u);
  EXPECT_LE(b[1].x1, second.x + second.w - 4 + kTol);
  // The message has to quote the text exactly as poppler reads it from the page, so what is
  // reported and what is printed must agree.
  EXPECT_EQ(r.err,
            "quorbanel-print: in.txt: address 2 (Mr B Long): line 2 does not fit the label even at 7 pt; "
            "printed cut to \"" +
                b[1].text + "\"\n");
}

TEST(PrintLabels, LinesBeyondALowLabelAreLeftOffAndNamed) {
  Workdir w;
  writeFile("in.txt", blocks({{"One", "Two", "Three", "Four"}}));
  // A label 11 mm high leaves 7 mm for text. Even at 7 pt with the closest pitch, about 2.5 mm a
  // line, three lines need more than that, so two are printed and two reported.
  ToolRun r = print({"labels", "--sheet", "1x1:40x11:10,10:40,11", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(texts(linesIn(ps[0], {10, 10, 40, 11})), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(r.err,
            "quorbanel-print: in.txt: address 1 (One): line 3 does not fit on the label; left off: \"Three\"\n"
            "quorbanel-print: in.txt: address 1 (One): line 4 does not fit on the label; left off: \"Four\"\n");
}

// Tests the reader, nextAddress and nextLetter, directly and without a PDF, so a layout fault
// cannot be taken for a parsing fault.
TEST(PrintMailshot, EntriesAreReadAsWritten) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<Address> addresses;
  };
  const std::string one = blocks({{"A", "B"}}), gap = blocks({{"A"}, {}, {"C", "D"}});
  std::string crlf = one;
  // Puts a carriage return before each line end. The step of 2 passes both characters; a smaller
  // one would find the same line end again and never finish.
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, 1, '\r');
  // Each case gives the file and the addresses expected from it. The block without its final empty
  // lines has 5 of its 10 trailing line ends taken off.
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
    std::vector<Address> got;
    // The same vector is handed in each time, so an address shorter than the one before it also
    // shows that nothing of the old one is left.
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
  // The first 12 lines of a letter: an empty one, the date, another empty one, then the address at
  // index 3 with the padding that follows it.
  std::vector<std::string> want = {"", "25 Dec 2026", "", "A", "", "", "", "", "", "", "", ""};
  // The centring merged() puts above a text of one line: (38 - 1) / 2 = 18.
  want.insert(want.end(), 18, "");
  for (const char* l : {"", "Dear A", "", "Hi", "", "Yours sincerely", "", "", "", "", "", "Ann Sender", "Director"})
    want.push_back(l);
  EXPECT_EQ(letter, want);
  ASSERT_TRUE(nextLetter(m, letter));
  // The text after the form feed begins with an empty line of its own, and its last line end adds
  // none. The call after it must report that there is nothing more.
  EXPECT_EQ(letter, (std::vector<std::string>{"", "P.S."}));
  EXPECT_FALSE(nextLetter(m, letter));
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
  // Marks also stand where they must survive: on the second line of the first address, and inside
  // a company name used as a first line.
  const std::vector<Address> as = {{"Dr S Hughes (Siobhan) #R", "Head (Sales) #F", "Smith (Holdings) Ltd", "LS1 1AA"},
                                   {"Smith (Holdings) Ltd", "LS2 2BB"},
                                   {"Mr B Two #K", "LS3 3CC"}};
  const std::vector<Address> shown = {{"Dr S Hughes", "Head (Sales) #F", "Smith (Holdings) Ltd", "LS1 1AA"},
                                      {"Smith (Holdings) Ltd", "LS2 2BB"},
                                      {"Mr B Two", "LS3 3CC"}};
  writeFile("blocks.txt", blocks(as));
  writeFile("merged.txt", merged(as, "Ask for me (Ann) #B.\n"));
  for (const char* in : {"blocks.txt", "merged.txt"}) {
    SCOPED_TRACE(in);
    ASSERT_EQ(print({"labels", in, "labels.pdf"}).status, 0);
    std::vector<Page> ps = pages("labels.pdf");
    ASSERT_EQ(ps.size(), 1u);
    // The three addresses fill the first row of the default sheet, whose labels begin 66 mm apart.
    for (size_t i = 0; i < as.size(); ++i)
      EXPECT_EQ(texts(linesIn(ps[0], {7.25 + 66.0 * static_cast<double>(i), 15.15, 63.5, 38.1})), expected(shown[i]));
    ASSERT_EQ(print({"envelopes", in, "envelopes.pdf"}).status, 0);
    ps = pages("envelopes.pdf");
    ASSERT_EQ(ps.size(), as.size());
    // The recipient's part of a DL envelope: from 1 mm outside the address box's corner at 95, 50
    // to the paper's right and bottom edges.
    for (size_t i = 0; i < as.size(); ++i) EXPECT_EQ(texts(linesIn(ps[i], {94, 49, 126, 61})), expected(shown[i]));
  }
  // In a letter only the address block's first line: the salutation line and the text
  // are printed as merged, marks and all.
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "plain");
    std::vector<std::string> args = {"letters", "merged.txt", "letters.pdf"};
    if (window) args.insert(args.begin() + 1, "--window");
    ASSERT_EQ(print(args).status, 0);
    std::vector<Page> ps = pages("letters.pdf");
    ASSERT_EQ(ps.size(), as.size());
    for (size_t i = 0; i < as.size(); ++i) {
      std::vector<std::string> t = texts(linesIn(ps[i], {0, 0, 210, 297}));
      // Empty lines carry no words and so do not appear in t. The date is t[0] and the address
      // follows straight after it.
      std::vector<std::string> block(t.begin() + 1, t.begin() + 1 + static_cast<long>(shown[i].size()));
      EXPECT_EQ(block, expected(shown[i]));
      // The salutation is expected with the marks of the merged name, since only the address block
      // is trimmed.
      EXPECT_NE(std::find(t.begin(), t.end(), expected({"Dear " + as[i][0]})[0]), t.end());
      EXPECT_NE(std::find(t.begin(), t.end(), "Ask for me (Ann) #B."), t.end());
    }
  }
}

TEST(PrintMailshot, WhateverFollowsAValidHeaderIsPrintedOrRefusedNeverACrash) {
  Workdir w;
  std::string junk;
  // Bytes from a fixed formula, so the input is the same on each run and a failure can be
  // repeated.
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 37 + i / 7) % 256);
  const std::string bodies[] = {"\n\n\n" + junk, "\n25 Dec 2026\n" + junk, "\n" + std::string(100000, 'x'),
                                "\n\f\f\f\n\f", "\n\n\n\r\r\n\t\t\n"};
  for (const std::string& body : bodies) {
    writeFile("in.txt", kHeader + body);
    for (const char* kind : {"labels", "envelopes", "letters"}) {
      SCOPED_TRACE(std::string(kind) + " of " + std::to_string(body.size()) + " bytes");
      ToolRun r = print({kind, "in.txt", "out.pdf"});
      // Strange content may print or be refused as bad input. A status of 2 or 3 would wrongly
      // blame the arguments or the output.
      EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
      std::istringstream err(r.err);
      // Each line on standard error has to carry the program's name, so text quoted from the
      // mailshot must not break a message into further lines.
      for (std::string l; std::getline(err, l);) EXPECT_EQ(l.rfind("quorbanel-print: ", 0), 0u) << l;
      if (r.status == 0) {
        EXPECT_GE(info("out.pdf").pages, 1);
      }
      // Removed after each round, so the next page count cannot come from an older PDF.
      std::remove("out.pdf");
    }
  }
}

TEST(PrintLetters, OnePagePerLetterInAMonospacedFontThatFitsTheLongestLine) {
  Workdir w;
  std::string text;
  // 37 lines are the most that still go on one page, making a letter of 61 lines, so the page
  // break test is right at its limit here.
  for (int i = 1; i <= 37; ++i) text += "Line " + std::to_string(i) + " of the letter.\n";
  // 120 characters: too many for 10 pt, which holds 80, but few enough not to be wrapped. The line
  // forces a smaller size on its own letter only.
  const std::string wide = std::string(119, 'x') + "!";
  // The first two letters share one text and the third has another, hence two calls of merged()
  // joined, with the second header cut off.
  writeFile("in.txt", merged({{"Mr A One", "LS1 1AA"}, {"Mrs B Two"}}, text) + merged({{"Dr C Three"}},
                                                                                      "Short: \xA3"
                                                                                      "5.\n" +
                                                                                          wide + "\n")
                                                                                   .substr(kHeader.size()));
  ToolRun r = print({"letters", "in.txt", "out.pdf"});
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
    // The area inside margins of 20 mm on an A4 page: 20 to 190 mm across and 20 to 277 mm down.
    for (const Word& wd : ps[i].words) EXPECT_TRUE(Rect({20, 20, 170, 257}).holds(wd, kTol)) << wd.text;
  }
  // Lines of up to 80 characters are set at 10 pt; the line of 120 fills the width.
  const Word* x = nullptr;
  for (const Word& wd : ps[2].words)
    if (wd.text == wide) x = &wd;
  // Stops here if the long line was broken up or cut, as no word then equals it and x stays null.
  ASSERT_TRUE(x);
  EXPECT_NEAR(x->x0, 20, kTol);
  EXPECT_NEAR(x->x1, 190, kTol);
  for (const Word& wd : ps[0].words)
    if (wd.text == "Line") {
      // Four characters at 0.602 of the font size each: 4 * 0.602 * 10 pt is 24.08 pt, or about
      // 8.5 mm. This shows that the short-lined letters kept the full 10 pt.
      EXPECT_NEAR(wd.x1 - wd.x0, 4 * 0.602 * 10 / kMm, 0.05);
    }
}

TEST(PrintLetters, ALongLetterContinuesAndOverlongLinesAreWrapped) {
  Workdir w;
  std::string text, para;
  // 70 lines of text make a letter of 94 lines, which needs two pages. The second letter then
  // takes the third.
  for (int i = 1; i <= 70; ++i) text += "Line " + std::to_string(i) + "\n";
  // A single line of 200 characters, the last a blank: beyond the 133 or so that fit at 6 pt, so
  // it has to be wrapped.
  for (int i = 0; i < 30; ++i) para += "word" + std::to_string(i) + " ";
  writeFile("in.txt", merged({{"Mr A One"}}, text) + merged({{"Mrs B Two"}}, para + "\n").substr(kHeader.size()));
  ToolRun r = print({"letters", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "quorbanel-print: in.txt: letter 2 has lines too long for the page even at 6 pt; they are "
            "wrapped at 80 characters\n");
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 3u);
  std::vector<std::string> second = texts(linesIn(ps[1], {0, 0, 210, 297}));
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back(), "Director");
  std::vector<std::string> first = texts(linesIn(ps[0], {0, 0, 210, 297}));
  std::string lastOnFirst = first.back(), firstOnSecond = second.front();
  // Reads the numbers after "Line " on both sides of the page break. They must follow on from each
  // other, so no line was lost or printed twice there.
  EXPECT_EQ(std::stoi(firstOnSecond.substr(5)), std::stoi(lastOnFirst.substr(5)) + 1);  // nothing lost between
  std::string joined;
  for (const std::string& l : texts(linesIn(ps[2], {0, 0, 210, 297}))) {
    EXPECT_LE(l.size(), 80u);
    // Puts the wrapped pieces together again with the blank each break took away. The result must
    // be the paragraph as it was written.
    if (l.rfind("word", 0) == 0) joined += l + " ";
  }
  EXPECT_EQ(joined, para);
}

// Combines the longest text that fits one page with a full block of eight lines, so that the
// limits on the line pitch all come into play at once.
TEST(PrintLetters, WindowPutsTheAddressInTheWindowAndMarksTheFolds) {
  Workdir w;
  std::string text;
  for (int i = 1; i <= 37; ++i) text += "Line " + std::to_string(i) + "\n";
  const Address a = {"Mr J Smith", "Buyer", "Smith Ltd", "Unit 4", "1 High St", "Leeds", "Yorks", "LS1 1AA"};
  writeFile("in.txt", merged({a}, text));
  ToolRun r = print({"letters", "--window", "in.txt", "out.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Page> ps = pages("out.pdf");
  ASSERT_EQ(ps.size(), 1u);  // the longest letter laid out for a page still fits it
  // The window shows 25..95 mm across and 52..84 mm down wherever the folded letter lies.
  std::vector<TextLine> block = linesIn(ps[0], {22, 50, 76, 37});
  // The area searched is a few millimetres larger than the window, so an address line just outside
  // is still found here and then fails the stricter check below.
  ASSERT_EQ(texts(block), expected(a));
  EXPECT_NEAR(block[0].x0, 25, kTol);
  EXPECT_NEAR(block[0].y0, 52, kTol);
  for (const TextLine& l : block)
    EXPECT_TRUE(Rect({25, 52, 70, 32}).holds({l.x0, l.y0, l.x1, l.y1, ""}, kTol)) << l.text;
  std::vector<TextLine> all = linesIn(ps[0], {0, 0, 210, 297});
  EXPECT_EQ(all.front().text, "25 Dec 2026");
  // The date has to end at least 10 mm above the window's top, so that it does not show through
  // it.
  EXPECT_LT(all.front().y1, 52 - 10);
  EXPECT_EQ(all.back().text, "Director");
  EXPECT_LE(all.back().y1, 277 + kTol);
  // Fold marks at the left edge, a third and two thirds down, and nothing else there.
  run("pdftoppm -r 100 -gray -f 1 -l 1 out.pdf page");
  std::string pgm = readFile("page-1.pgm");
  int pw = 0, ph = 0, max = 0, off = 0;
  // %n stores the length of the header read so far and is not counted by sscanf, hence 3. One more
  // character, the white space after the largest value, comes before the pixels.
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &pw, &ph, &max, &off), 3);
  // Looks at 7.5 mm from the left, the middle of a mark that runs from 5 to 10 mm. At 100 dots per
  // inch 99 mm is row 389; the rows next to it are tried as well, because a thin line may fall on
  // either side.
  auto dark = [&](double ymm) {
    int y = static_cast<int>(ymm * 100 / 25.4), x = static_cast<int>(7.5 * 100 / 25.4);
    for (int dy = -1; dy <= 1; ++dy)
      if (static_cast<unsigned char>(pgm[off + 1 + static_cast<size_t>(y + dy) * pw + x]) < 128) return true;
    return false;
  };
  EXPECT_TRUE(dark(99));
  EXPECT_TRUE(dark(198));
  // The middle of the page and a height beside the address block: no mark may stand there, and the
  // text begins further right.
  EXPECT_FALSE(dark(148.5));
  EXPECT_FALSE(dark(60));
}

TEST(PrintEnvelopes, EachSizeWithTheAddressAtItsPlaceAndTheSenderAtTopLeft) {
  struct Case {
    const char* size;
    double w, h, x, y;
  };
  // x and y are the corner where the recipient's block must begin. The null size stands for no
  // --size option, which has to give DL.
  const Case cases[] = {{nullptr, 220, 110, 95, 50}, {"C5", 229, 162, 100, 80}, {"C6", 162, 114, 70, 55}};
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{11, "Ann Sender (Ann) #B"}, {12, "Director"}, {0, "Sender Ltd"}, {6, "RG1 8DB"}})});
  const std::vector<Address> as = {{"Mr A One", "One Ltd", "LS1 1AA"},
                                   {"Mrs B Two", "Caf\xE9 Two", "Leeds", "LS2 2BB"}};
  writeFile("targets/in.txt", blocks(as));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size ? c.size : "DL");
    std::vector<std::string> args = {"envelopes", "--return-address", "targets/in.txt", "out.pdf"};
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
      // Begins 1 mm outside the expected corner, so text that starts slightly early is still found
      // and then measured.
      std::vector<TextLine> to = linesIn(ps[i], {c.x - 1, c.y - 1, c.w - c.x, c.h - c.y});
      ASSERT_EQ(texts(to), expected(as[i]));
      EXPECT_NEAR(to[0].x0, c.x, kTol);
      EXPECT_NEAR(to[0].y0, c.y, kTol);
      // The part of the envelope above and to the left of the recipient's block, which must hold
      // the sender's lines and no others.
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
  ASSERT_EQ(print({"envelopes", "in.txt", "out.pdf"}).status, 0);
  // "Mr A One", "One Ltd" and "LS1 1AA" are seven words; any more would mean that a sender was
  // printed unasked.
  EXPECT_EQ(pages("out.pdf")[0].words.size(), 7u);
  ToolRun r = print({"envelopes", "--return-address", "--store", w.root, "in.txt", "out.pdf"});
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
  // Each case gives the arguments, the exit status and a part of the message. Only a part, so
  // wording around it may change without breaking the test.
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
      {"entries without lines", {"envelopes", "blank.txt", "out.pdf"}, 1, "blank.txt holds nothing to print"},
      {"broken entry", {"labels", "broken.txt", "out.pdf"}, 1, "not the empty line an entry begins with"},
      {"letters of blocks", {"letters", "in.txt", "out.pdf"}, 1, "in.txt holds address blocks, not letters"},
      {"no store for the sender",
       {"envelopes", "--return-address", "in.txt", "out.pdf"},
       1,
       "is not in a working directory's targets/"},
      {"sender store without records",
       {"envelopes", "--return-address", "--store", ".", "in.txt", "out.pdf"},
       1,
       "holds no record 1"},
      {"sender's record file a folder",
       {"envelopes", "--return-address", "--store", "folder", "in.txt", "out.pdf"},
       1,
       "folder/db/contacts.nad is a directory, not a store file"},
      {"no output kind", {}, 2, "which output"},
      {"unknown output", {"posters", "in.txt", "out.pdf"}, 2, "unknown output posters"},
      {"unknown option", {"labels", "--colour", "in.txt", "out.pdf"}, 2, "unknown option --colour"},
      {"option of another output", {"labels", "--window", "in.txt", "out.pdf"}, 2, "--window is for letters only"},
      {"one file", {"labels", "in.txt"}, 2, "give the mailshot FILE and the OUT.pdf"},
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
      {"store alone",
       {"envelopes", "--store", ".", "in.txt", "out.pdf"},
       2,
       "--store names the store of --return-address"},
      {"output is the input", {"labels", "in.txt", "in.txt"}, 2, "in.txt is the mailshot itself"},
      {"output not writable", {"labels", "in.txt", "nodir/out.pdf"}, 3, "cannot write nodir/out.pdf: No such file"},
  };
  // One file for each kind of bad input, and in.txt as the good mailshot for the cases in which
  // only the arguments or the output are wrong.
  Workdir w;
  writeEmptyStore();
  writeFile("in.txt", blocks({{"A"}}));
  writeFile("empty.txt", "");
  writeFile("notes.txt", "Dear all,\n\nsee you soon.\n");
  writeFile("pmail.txt", "# MAILING CSV LIST GEO 1 KEY -1 ON Fri Dec 25 10:00:00 2026\n\"A\"\n");
  writeFile("head.txt", kHeader);
  writeFile("blank.txt", blocks({{}, {}}));
  writeFile("broken.txt", kHeader + "A\n");
  // Puts a directory where the sender's record file is expected.
  std::filesystem::create_directories("folder/db/contacts.nad");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = print(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind("quorbanel-print: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A size of -1 means that no such file exists: a refused run must not leave an output behind,
    // and the mailshot must be unchanged too, even when it was also named as the output.
    EXPECT_EQ(fileSize("out.pdf"), -1);
    EXPECT_EQ(readFile("in.txt"), blocks({{"A"}}));
  }
  std::filesystem::remove_all("folder");
  // A failed run leaves an earlier OUT as it was and no part-written file beside it,
  // whether it fails before the PDF is begun, with nothing to put in it, or writing it.
  writeFile("out.pdf", "earlier");
  EXPECT_EQ(print({"labels", "head.txt", "out.pdf"}).status, 1);
  EXPECT_EQ(print({"envelopes", "blank.txt", "out.pdf"}).status, 1);
  writeFile("many.txt", blocks(sampleAddresses(200)));
  // Makes the disk seem full after 4096 bytes. By default going over the limit ends the process
  // with SIGXFSZ; with the signal ignored, the write fails with an error instead, which is what
  // the tool has to report.
  struct rlimit was;
  getrlimit(RLIMIT_FSIZE, &was);
  struct rlimit small = {4096, was.rlim_max};  // the soft limit only, which can be raised again
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  ToolRun full = print({"labels", "many.txt", "out.pdf"});
  // Put back before the expectations, so that later tests can write files of normal size again.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(full.status, 3);
  EXPECT_EQ(full.err, "quorbanel-print: cannot write out.pdf: File too large\n");
  std::remove("many.txt");
  EXPECT_EQ(readFile("out.pdf"), "earlier");
  // Lists the directory after the failed runs: a part-written PDF left under another name would
  // show up as an extra entry.
  EXPECT_EQ(run("ls"),
            "blank.txt\nbroken.txt\ndb\ndossiers\nempty.txt\ngeo\nhead.txt\nhelp\nin.txt\nkey\nletters\n"
            "maps\nnotes\nnotes.txt\nout.pdf\npmail.txt\nreports\ntargets\n");
  // A link planted at OUT is replaced by the PDF; the file it points at is kept.
  writeFile("victim", "someone's own file\n");
  // OUT takes its name from a finished file beside it, so the link itself is replaced rather than
  // written through.
  ASSERT_EQ(symlink(w.path("victim").c_str(), "linked.pdf"), 0);
  ASSERT_EQ(print({"labels", "in.txt", "linked.pdf"}).status, 0);
  EXPECT_EQ(readFile("victim"), "someone's own file\n");
  EXPECT_EQ(readFile("linked.pdf").rfind("%PDF-", 0), 0u);
  ToolRun help = print({"--help"});
  EXPECT_EQ(help.status, 0);
  // The sheet list in the help is made from the program's table; this is one of its rows, with the
  // label count worked out as 3 x 8.
  EXPECT_NE(help.out.find("24-63.5x33.9  24 labels of 63.5 x 33.9 mm"), std::string::npos) << help.out;
}

TEST(PrintOpen, TheBrowserSettingGetsThePdfAsItsOneArgument) {
  Workdir w;
  writeFile("in.txt", blocks({{"A"}}));
  recordLaunches();
  setenv("QUORBANEL_BROWSER", w.path("browser.sh").c_str(), 1);
  ToolRun r = print({"labels", "--open", "in.txt", "out.pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The output was given as out.pdf, but the browser must receive its absolute path.
  EXPECT_EQ(launches(1), std::vector<std::string>{"browser " + w.path("out.pdf")});
  // A program that does not exist: the run then ends with 4, and the PDF has to be there all the
  // same.
  setenv("QUORBANEL_BROWSER", w.path("no-such-opener").c_str(), 1);
  r = print({"labels", "--open", "in.txt", "out.pdf"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot start " + w.path("no-such-opener")), std::string::npos) << r.err;
  EXPECT_GT(fileSize("out.pdf"), 0);
  // The variable belongs to the whole process, so it is taken away again before other tests run.
  unsetenv("QUORBANEL_BROWSER");
}

// The demo store's mailshots, made by the LETTERS tab's own generation, printed three
// ways. With QB_DOCS set to the source tree, the first page of each becomes a picture in
// docs/, and the three side by side the help page's data/help/paper.png.
TEST(PrintDemo, TheDemoMailshotsPrintEveryAddressAndLetter) {
  Workdir w;
  const std::string demoDir = w.path("demo");
  makeDemo(demoDir);
  const std::string blocksFile = demoDir + "/targets/bmail1N.txt";
  // The address blocks as the mailshot holds them, read line by line here; the demo's
  // contact names carry their marks only at the end, and print without them.
  std::vector<std::vector<std::string>> want;
  int marked = 0;
  {
    // Splits the file at empty lines, independently of nextAddress. The mailshot's header line is
    // read first and dropped.
    std::istringstream in(readFile(blocksFile));
    std::string l;
    std::getline(in, l);
    std::vector<std::string> cur;
    while (std::getline(in, l)) {
      if (cur.empty() && !l.empty()) {
        // find gives npos, the largest value, for a mark that is not there, so min picks the one
        // that comes first, and substr(0, npos) keeps a line without marks whole.
        size_t mark = std::min(l.find(" ("), l.find(" #"));
        marked += mark != std::string::npos;
        l = l.substr(0, mark);
      }
      if (!l.empty()) cur.push_back(l);
      else if (!cur.empty()) want.push_back(expected(cur)), cur.clear();
    }
  }
  ASSERT_EQ(want.size(), 199u);
  // Makes sure that the demo store really has many marked names; with few of them the comparison
  // would say little about removing marks.
  EXPECT_GT(marked, 100);
  ToolRun r = print({"labels", blocksFile, "labels.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Page> ps = pages("labels.pdf");
  // 199 addresses on sheets of 21 fill nine sheets and leave 10 for the tenth.
  ASSERT_EQ(ps.size(), 10u);
  for (size_t i = 0; i < want.size(); ++i) {
    int pos = static_cast<int>(i % 21);
    Rect label{7.25 + (pos % 3) * 66.0, 15.15 + (pos / 3) * 38.1, 63.5, 38.1};
    EXPECT_EQ(texts(linesIn(ps[i / 21], label)), want[i]) << "address " << i + 1;
  }
  // The merged file: one page per letter, its block where the address-block file has it.
  const std::string mergedFile = demoDir + "/targets/merged.txt";
  r = print({"letters", "--window", mergedFile, "letters.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // An empty standard error shows that no demo letter had to be wrapped. Together with 199 pages
  // for 199 letters, none ran on to a second page.
  EXPECT_EQ(r.err, "");
  ps = pages("letters.pdf");
  ASSERT_EQ(ps.size(), 199u);
  for (size_t i = 0; i < ps.size(); ++i) {
    EXPECT_EQ(texts(linesIn(ps[i], {22, 50, 76, 37})), want[i]) << "letter " << i + 1;
    std::vector<std::string> t = texts(linesIn(ps[i], {0, 0, 210, 297}));
    EXPECT_EQ(t.back(), "Sales Director");
    for (const std::string& l : t) EXPECT_EQ(l.find("MAILSHOT"), std::string::npos);
  }
  // No --store is needed: the mailshot lies in the demo store's targets/, from which the working
  // directory is found. It also shows envelopes taking their addresses from merged letters.
  r = print({"envelopes", "--return-address", mergedFile, "envelopes.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  ps = pages("envelopes.pdf");
  ASSERT_EQ(ps.size(), 199u);
  for (size_t i = 0; i < ps.size(); ++i)
    EXPECT_EQ(texts(linesIn(ps[i], {94, 49, 126, 61})), want[i]) << "envelope " << i + 1;
  EXPECT_EQ(texts(linesIn(ps[0], {0, 0, 94, 49})).front(), "Sarah Kendall");
  // The fonts travel inside the PDFs: DejaVu, embedded.
  for (const char* pdf : {"labels.pdf", "letters.pdf", "envelopes.pdf"}) {
    std::istringstream fonts(run(std::string("pdffonts ") + pdf));
    std::string l;
    int rows = 0;
    // pdffonts prints two heading lines before its table, and these are skipped so that rows
    // counts fonts only.
    for (int skip = 0; skip < 2 && std::getline(fonts, l); ++skip) {
    }
    while (std::getline(fonts, l)) {
      ++rows;
      // An embedded subset has a tag and a plus sign before the font's name. The pattern fits both
      // DejaVu Sans and DejaVu Sans Mono.
      EXPECT_NE(l.find("+DejaVuSans"), std::string::npos) << pdf << ": " << l;
      EXPECT_NE(l.find(" yes yes "), std::string::npos) << pdf << ": " << l;  // embedded, as a subset
    }
    EXPECT_GE(rows, 1) << pdf;
  }
  // Runs last, because it makes its pictures from the three PDFs this test has just left in the
  // working directory.
  if (const char* root = std::getenv("QB_DOCS")) writePictures(root);
}
