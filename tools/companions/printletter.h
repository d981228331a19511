// A merged letter of a mailshot laid out on A4 pages by quorbanel-print: the sender's
// letterhead at the top right of the first page, the date, the address block (in the
// window of a DL envelope when asked), the gap before the greeting closed up, and the
// text with its line breaks as merged, in a font that fits its longest line.
#pragma once
#include <string>
#include <vector>

#include "tools/companions/pdf.h"

struct LetterLayout {
  Font font = Font::Serif;
  bool window = false;
  std::vector<std::string> letterhead;  // UTF-8: the company first, then the lines below it
};

// What laying out a letter had to do that the user should hear of.
struct LetterNotes {
  bool wrapped = false;  // lines too long even at the smallest size were wrapped
};

// Lays out one letter (its lines as the mailshot holds them, ISO-8859-1, with the
// address block already as it is to be printed), ending its last page.
LetterNotes printLetter(Pdf& pdf, const LetterLayout& layout, const std::vector<std::string>& lines);

// The size limits of a letter's text, and the column a too long line is wrapped at.
constexpr double kLetterMaxPt = 10, kLetterMinPt = 6;
constexpr int kWrapColumns = 80;
