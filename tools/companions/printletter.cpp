#include "tools/companions/printletter.h"

#include <algorithm>

#include "tools/companions/mailshot.h"
#include "tools/companions/sheets.h"

namespace {
constexpr double kMargin = 20;
constexpr double kLetterLeading = 1.2;
constexpr int kTab = 8;
constexpr size_t kMeasuredBytes = 4096;  // the pieces a long line is measured in
// A merged letter whose text has 37 lines has 61: the longest the LETTERS tab lays out
// for one page, so that a page holds that many at least.
constexpr int kPageLines = 61;
// Blank lines kept at most between the address block and the greeting.
constexpr int kGapLines = 2;
// A DL window envelope (220 × 110 mm) has its 90 × 45 mm window 20 mm from the left
// and 15 mm from the bottom. An A4 letter folded in three (99 mm) can lie anywhere in
// it; the part of the top panel the window shows wherever it lies is this box.
constexpr Box kWindowText = {25, 52, 70, 32};
constexpr double kFolds[] = {99, 198};    // fold marks of the three panels, mm from the top
constexpr double kFoldMark[2] = {5, 10};  // their x extent
// The letterhead: the company's name large and bold, the other lines small, set flush
// right at the right margin; text of the letter keeps this far from it.
constexpr double kHeadPt = 13, kHeadLinePt = 9, kHeadLeading = 1.25, kHeadGap = 4;
constexpr double kHeadMaxWidth = 100;

// A line of the letter as it is set: its text and whether it belongs to the address block.
struct Line {
  std::string text;  // UTF-8
  bool block;
};

std::string expandTabs(const std::string& raw) {
  std::string l;
  for (char c : raw) {
    if (c == '\t') l.append(kTab - l.size() % kTab, ' ');
    else l += c;
  }
  return l;
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The letter's lines as they are set: the date without the blanks it is padded with,
// the address block's lines that are not empty, and the blank lines between the block
// and the greeting closed up to kGapLines. A page that does not begin as a merged letter
// does is set as it is.
std::vector<Line> setLines(const std::vector<std::string>& raw) {
  std::vector<Line> out;
  std::vector<std::string> l;
  for (const std::string& r : raw) l.push_back(expandTabs(r));
  const size_t blockEnd = kLetterBlockLine + kLetterBlockLines;
  if (l.size() <= blockEnd || !blank(l[0]) || !blank(l[2])) {
    for (const std::string& s : l) out.push_back({latin1ToUtf8(s), false});
    return out;
  }
  size_t from = l[1].find_first_not_of(' ');
  out.push_back({"", false});
  out.push_back({from == std::string::npos ? "" : latin1ToUtf8(l[1].substr(from)), false});
  out.push_back({"", false});
  int gap = 0;
  for (size_t k = kLetterBlockLine; k < blockEnd; ++k)
    if (!blank(l[k])) out.push_back({latin1ToUtf8(l[k]), true});
    else ++gap;
  size_t k = blockEnd;
  while (k < l.size() && blank(l[k])) ++k, ++gap;
  for (int g = 0; g < std::min(gap, kGapLines); ++g) out.push_back({"", false});
  for (; k < l.size(); ++k) out.push_back({latin1ToUtf8(l[k]), false});
  return out;
}

// Lines longer than kWrapColumns characters broken at blanks (or at that column), the
// blanks at a break dropped. Each piece looks at no more than its own characters and
// the one after them, so that a line of any length is wrapped in one pass.
std::vector<Line> wrap(const std::vector<Line>& lines) {
  std::vector<Line> out;
  for (const Line& l : lines) {
    const std::string& t = l.text;
    size_t start = 0;
    for (;;) {
      // Where the piece's first kWrapColumns + 1 characters begin, so that a cut never
      // splits one.
      size_t at[kWrapColumns + 1];
      int n = 0;
      for (size_t i = start; i < t.size() && n <= kWrapColumns; ++i)
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) at[n++] = i;
      if (n <= kWrapColumns) break;  // what is left fits
      int cut = kWrapColumns;
      while (cut > 0 && t[at[cut]] != ' ') --cut;
      if (cut == 0) cut = kWrapColumns;
      out.push_back({t.substr(start, at[cut] - start), l.block});
      start = at[cut];
      while (start < t.size() && t[start] == ' ') ++start;
    }
    out.push_back({t.substr(start), l.block});
  }
  return out;
}

// The letterhead at the top right of the page; returns its box.
Box drawLetterhead(Pdf& pdf, Font font, const std::vector<std::string>& head) {
  const double right = kA4W - kMargin;
  double top = kMargin, left = right, y = top;
  for (size_t i = 0; i < head.size(); ++i) {
    Font f = i == 0 ? bold(font) : font;
    double size = i == 0 ? kHeadPt : kHeadLinePt;
    double w = textWidth(pdf, f, size, head[i]);
    if (w > kHeadMaxWidth) {  // a long name is set smaller, so that the page keeps its width
      size *= kHeadMaxWidth / w * 0.999;
      w = textWidth(pdf, f, size, head[i]);
    }
    y += i == 0 ? ascentMm(pdf, f, size) : kHeadLeading * size / kPtPerMm;
    drawText(pdf, f, size, right - w, y, head[i]);
    left = std::min(left, right - w);
    if (i == 0) y += kHeadLinePt / kPtPerMm * 0.5;  // a little air below the name
  }
  y += descentMm(pdf, font, kHeadLinePt);
  return {left, top, right - left, y - top};
}
}  // namespace

LetterNotes printLetter(Pdf& pdf, const LetterLayout& layout, const std::vector<std::string>& raw) {
  LetterNotes notes;
  const Font font = layout.font;
  const double width = kA4W - 2 * kMargin, bottom = kA4H - kMargin;
  const double room = bottom - 0.05;  // what the pitches fill, short of rounding past the margin
  std::vector<Line> lines = setLines(raw);
  // Widths of a 1 pt font, measured at 10 pt where they are not rounded. A long line is
  // measured in pieces, and only until it is wider than any that is not wrapped: a line
  // of megabytes costs no more than its first pieces.
  const double wrapWidth = width / kLetterMinPt;
  auto widest = [&](const std::vector<Line>& ls) {
    double w = 0;
    for (const Line& l : ls) {
      double lw = 0;
      for (size_t from = 0; from < l.text.size() && lw <= wrapWidth;) {
        size_t to = std::min(l.text.size(), from + kMeasuredBytes);
        while (to < l.text.size() && (static_cast<unsigned char>(l.text[to]) & 0xC0) == 0x80) ++to;
        lw +=
            textWidth(pdf, font, 10, from == 0 && to == l.text.size() ? l.text : l.text.substr(from, to - from)) / 10;
        from = to;
      }
      w = std::max(w, lw);
    }
    return w;
  };
  double w1 = widest(lines);
  if (w1 > wrapWidth) {
    notes.wrapped = true;
    lines = wrap(lines);
    w1 = widest(lines);
  }
  const double size = w1 > 0 ? std::min(kLetterMaxPt, width / w1) : kLetterMaxPt;
  const double a = ascentMm(pdf, font, size), d = descentMm(pdf, font, size);
  // The pitch lets a letter laid out for one page fit its first page.
  double pitch = std::min(kLetterLeading * size / kPtPerMm, (room - kMargin - a - d) / (kPageLines - 1));
  const double windowLine = kWindowText.y + a;  // baseline of the address block's first line
  if (layout.window) {
    // What follows the block begins below the window.
    pitch = std::min(pitch, (room - d - (kWindowText.y + kWindowText.h + a)) /
                                (kPageLines - kLetterBlockLine - kLetterBlockLines));
    pitch = std::min(pitch, (kWindowText.h - a - d) / (kLetterBlockLines - 2));  // its eight text lines
    for (double y : kFolds) drawLine(pdf, kFoldMark[0], y, kFoldMark[1], y);
  }
  Box head{kA4W, 0, 0, 0};
  if (!layout.letterhead.empty()) head = drawLetterhead(pdf, font, layout.letterhead);
  double baseline = kMargin + a;
  bool firstPage = true, inBlock = false;
  for (const Line& l : lines) {
    bool window = layout.window && firstPage && l.block;
    if (window && !inBlock) baseline = windowLine;
    if (inBlock && !l.block && layout.window && firstPage)  // what follows stays out of the window
      baseline = std::max(baseline, kWindowText.y + kWindowText.h + a);
    inBlock = l.block;
    // On the first page, a line that would run into the letterhead goes below it.
    if (firstPage && !window && baseline - a < head.y + head.h + kHeadGap &&
        kMargin + textWidth(pdf, font, size, l.text) > head.x - kHeadGap)
      baseline = head.y + head.h + kHeadGap + a;
    if (baseline + d > bottom) {
      pdfEndPage(pdf);
      firstPage = false;
      baseline = kMargin + a;
    }
    drawText(pdf, font, size, window ? kWindowText.x : kMargin, baseline, l.text);
    baseline += pitch;
  }
  pdfEndPage(pdf);
  return notes;
}
