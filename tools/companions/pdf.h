// PDF pages for quorbanel-print: a cairo PDF surface written through a stdio stream,
// the embedded DejaVu fonts, text and outlines placed in millimetres from a page's top
// left corner (the whole print moved and scaled by a calibration), address blocks fitted
// into a box, and a document that asks the viewer to print it at actual size.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

constexpr double kPtPerMm = 72.0 / 25.4;

// The faces: DejaVu Sans, Sans Mono and Serif, each in book and bold.
enum class Font { Sans, Mono, Serif, SansBold, MonoBold, SerifBold };
constexpr int kFaces = 6;
Font bold(Font f);

// Where the print lands on the paper: every point (x, y) of the page, in mm from its top
// left corner, is printed at (scale·x + dx, scale·y + dy).
struct Placement {
  double dx = 0, dy = 0, scale = 1;
};

struct Pdf {
  FILE* file = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_font_face_t* face[kFaces] = {};
  double ascent[kFaces] = {}, descent[kFaces] = {};  // of a 1 pt font, in points
  double monoAdvance = 0;                            // of a 1 pt monospaced character, in points
  Placement placement;
  bool writeFailed = false;
  long written = 0;        // bytes given to the file so far
  bool capturing = false;  // while the surface finishes: its last objects are kept in `tail`
  std::string tail;
  bool scalingHint = false;  // whether the viewer preference against scaling was added
  int pages = 0;             // ended so far
  Font font = Font::Sans;
  double size = 0;  // the font and size set last, so that a run of lines sets them once
};

// Finds the DejaVu faces through fontconfig and starts a document of pages of w × h mm,
// written to out, which stays the caller's to close. Returns "" or what went wrong; on a
// failure nothing but out is left open.
std::string pdfOpen(Pdf& pdf, FILE* out, double wMm, double hMm, const char* title, Placement placement = {});
void pdfEndPage(Pdf& pdf);
// Finishes the document, adds the viewer preference that asks for printing without
// scaling (pdf.scalingHint tells whether it could), and flushes its file; false when any
// of it failed to be written.
bool pdfClose(Pdf& pdf);

// Width of a UTF-8 text in mm.
double textWidth(Pdf& pdf, Font f, double pt, const std::string& utf8);
void drawText(Pdf& pdf, Font f, double pt, double xMm, double baselineMm, const std::string& utf8);
// What is drawn from now on: black (0) to white (1).
void setGrey(Pdf& pdf, double level);
// A line of the given width in mm (0.18 mm when not given).
void drawLine(Pdf& pdf, double x0Mm, double y0Mm, double x1Mm, double y1Mm, double widthMm = 0.18);
double ascentMm(const Pdf& pdf, Font f, double pt);
double descentMm(const Pdf& pdf, Font f, double pt);

// ISO-8859-1 text as UTF-8, control characters shown as blanks.
std::string latin1ToUtf8(const std::string& latin1);

struct Box {
  double x, y, w, h;  // mm from the page's top left corner
};
// The outline of a box with corners rounded to radius mm, drawn widthMm wide.
void drawOutline(Pdf& pdf, Box box, double radiusMm, double widthMm);

// An address block fitted into a box at one size for all its lines: the largest size up
// to the one asked for at which every line fits the box's width and all of them its
// height, but never below kMinAddressPt. At that smallest size the lines close up when
// the box is too low, then lines are left off the end; a line still too wide is cut
// (whole characters off its end).
constexpr double kMinAddressPt = 7.0;
constexpr double kAddressLeading = 1.2;     // line pitch as a multiple of the font size
constexpr double kMinAddressLeading = 1.0;  // the closest the lines may come

struct PlacedLine {
  std::string text;  // UTF-8, as printed
  double baseline;
  bool cut;
};
struct AddressBlock {
  double x = 0;   // left edge of the lines, mm: they all start there
  double pt = 0;  // the one size of its lines
  std::vector<PlacedLine> lines;
  int dropped = 0;  // lines left off at the end
};
// The size an address needs to fit the box, at most pt and at least kMinAddressPt.
double fittingSize(Pdf& pdf, const std::vector<std::string>& utf8Lines, Box box, double pt);
enum class Align { Top, Middle };     // where the block sits in the box's height
enum class Across { Left, Centred };  // where it sits in its width
AddressBlock placeAddress(Pdf& pdf, const std::vector<std::string>& utf8Lines, Box box, double pt, Align align,
                          Across across = Across::Left);
void drawAddress(Pdf& pdf, const AddressBlock& block);
