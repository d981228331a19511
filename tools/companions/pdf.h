// PDF pages for quorbanel-print: a cairo PDF surface written through a stdio stream,
// the embedded DejaVu fonts, text placed in millimetres from a page's top left corner,
// and address blocks fitted into a box.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

constexpr double kPtPerMm = 72.0 / 25.4;

enum class Font { Sans, Mono };

struct Pdf {
  FILE* file = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_font_face_t* face[2] = {nullptr, nullptr};
  double ascent[2] = {0, 0}, descent[2] = {0, 0};  // of a 1 pt font, in points
  double monoAdvance = 0;                          // of a 1 pt monospaced character, in points
  bool writeFailed = false;
  int pages = 0;  // ended so far
  Font font = Font::Sans;
  double size = 0;  // the font and size set last, so that a run of lines sets them once
};

// Finds DejaVu Sans and DejaVu Sans Mono through fontconfig and starts a document of
// pages of w × h mm, written to out, which stays the caller's to close. Returns "" or
// what went wrong; on a failure nothing but out is left open.
std::string pdfOpen(Pdf& pdf, FILE* out, double wMm, double hMm, const char* title);
void pdfEndPage(Pdf& pdf);
// Finishes the document and flushes its file; false when any of it failed to be written.
bool pdfClose(Pdf& pdf);

// Width of a UTF-8 text in mm.
double textWidth(Pdf& pdf, Font f, double pt, const std::string& utf8);
void drawText(Pdf& pdf, Font f, double pt, double xMm, double baselineMm, const std::string& utf8);
void drawLine(Pdf& pdf, double x0Mm, double y0Mm, double x1Mm, double y1Mm);
double ascentMm(const Pdf& pdf, Font f, double pt);
double descentMm(const Pdf& pdf, Font f, double pt);

// ISO-8859-1 text as UTF-8, control characters shown as blanks.
std::string latin1ToUtf8(const std::string& latin1);

// An address block fitted into a box: its size made smaller where the box is too low
// for its lines, every line at that size where it fits the box's width, shrunk down to
// kMinAddressPt where it does not, and cut (whole characters off its end) where even
// that is too wide. Lines are left off the end when the box is too low for them all at
// the smallest size and pitch.
constexpr double kMinAddressPt = 7.0;
constexpr double kAddressLeading = 1.2;     // line pitch as a multiple of the font size
constexpr double kMinAddressLeading = 1.0;  // the closest the lines may come

struct Box {
  double x, y, w, h;  // mm from the page's top left corner
};
struct PlacedLine {
  std::string text;  // UTF-8, as printed
  double pt, baseline;
  bool cut;
};
struct AddressBlock {
  double x = 0;  // left edge of the lines, mm
  std::vector<PlacedLine> lines;
  int dropped = 0;  // lines left off at the end
};
enum class Align { Top, Middle };
AddressBlock fitAddress(Pdf& pdf, const std::vector<std::string>& utf8Lines, Box box, double pt, Align align);
void drawAddress(Pdf& pdf, const AddressBlock& block);
