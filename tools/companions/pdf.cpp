#include "tools/companions/pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>

namespace {
// The fontconfig pattern of each face, in the order of Font, and the family it must find.
struct Face {
  const char* pattern;
  const char* family;
};
constexpr Face kFace[kFaces] = {{"DejaVu Sans", "DejaVu Sans"},
                                {"DejaVu Sans Mono", "DejaVu Sans Mono"},
                                {"DejaVu Serif", "DejaVu Serif"},
                                {"DejaVu Sans:bold", "DejaVu Sans"},
                                {"DejaVu Sans Mono:bold", "DejaVu Sans Mono"},
                                {"DejaVu Serif:bold", "DejaVu Serif"}};

double pt(double mm) { return mm * kPtPerMm; }

cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned length) {
  Pdf& pdf = *static_cast<Pdf*>(closure);
  if (pdf.capturing) pdf.tail.append(reinterpret_cast<const char*>(data), length);
  pdf.written += length;
  if (std::fwrite(data, 1, length, pdf.file) == length) return CAIRO_STATUS_SUCCESS;
  pdf.writeFailed = true;
  return CAIRO_STATUS_WRITE_ERROR;
}

// The font face of a pattern as fontconfig finds it, or null when it would put another
// family in its place.
cairo_font_face_t* findFace(const Face& f) {
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(f.pattern));
  if (!want) return nullptr;
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern* got = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  if (!got) return nullptr;
  FcChar8* name = nullptr;
  cairo_font_face_t* face = nullptr;
  if (FcPatternGetString(got, FC_FAMILY, 0, &name) == FcResultMatch &&
      strcasecmp(reinterpret_cast<const char*>(name), f.family) == 0)
    face = cairo_ft_font_face_create_for_pattern(got);
  FcPatternDestroy(got);
  if (face && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    face = nullptr;
  }
  return face;
}

void setFont(Pdf& pdf, Font f, double size) {
  if (pdf.font == f && pdf.size == size) return;
  cairo_set_font_face(pdf.cr, pdf.face[static_cast<int>(f)]);
  cairo_set_font_size(pdf.cr, size);
  pdf.font = f;
  pdf.size = size;
}

void closeFaces(Pdf& pdf) {
  for (cairo_font_face_t*& face : pdf.face) {
    if (face) cairo_font_face_destroy(face);
    face = nullptr;
  }
}

// The page's millimetres as points, moved and scaled by the placement.
void placePage(Pdf& pdf) {
  cairo_identity_matrix(pdf.cr);
  cairo_translate(pdf.cr, pt(pdf.placement.dx), pt(pdf.placement.dy));
  cairo_scale(pdf.cr, pdf.placement.scale, pdf.placement.scale);
}

// The longest start of a UTF-8 text, in whole characters, that is at most w mm wide.
std::string fittingStart(Pdf& pdf, double size, const std::string& s, double w) {
  std::vector<size_t> ends;  // byte ends of the characters
  for (size_t i = 1; i <= s.size(); ++i)
    if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ends.push_back(i);
  size_t lo = 0, hi = ends.size();  // ends[lo - 1] fits (none when lo is 0); ends[hi] does not
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (textWidth(pdf, Font::Sans, size, s.substr(0, ends[mid - 1])) <= w) lo = mid;
    else hi = mid - 1;
  }
  return lo ? s.substr(0, ends[lo - 1]) : std::string();
}

// The value after `key` in a PDF dictionary's text (the first number or reference), or "".
std::string entry(const std::string& dict, const std::string& key) {
  size_t at = dict.find(key);
  if (at == std::string::npos) return "";
  at = dict.find_first_not_of(" \r\n", at + key.size());
  size_t end = at == std::string::npos ? at : dict.find_first_of("/>\r\n", at);
  if (at == std::string::npos || end == std::string::npos) return "";
  std::string v = dict.substr(at, end - at);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

// Appends to the finished document an update of its catalog that asks viewers to print it
// without scaling (a "fit to page" moves every label off its place), by the incremental
// update the PDF format provides: the catalog again with /ViewerPreferences, a cross-
// reference section for it alone and a trailer that points back to the first. Reads the
// catalog and the trailer from the objects the surface wrote last; false when they are
// not in the plain form that cairo writes.
bool addScalingHint(Pdf& pdf) {
  const std::string& t = pdf.tail;
  size_t trailer = t.rfind("trailer"), startxref = t.rfind("startxref");
  if (trailer == std::string::npos || startxref == std::string::npos || startxref < trailer) return false;
  std::string dict = t.substr(trailer + 7, startxref - trailer - 7);
  size_t close = dict.rfind(">>");
  std::string root = entry(dict, "/Root"), size = entry(dict, "/Size");
  long previous = std::strtol(t.c_str() + startxref + 9, nullptr, 10);
  if (close == std::string::npos || root.size() < 5 || root.compare(root.size() - 4, 4, " 0 R") != 0 ||
      size.empty() || previous <= 0)
    return false;
  std::string number = root.substr(0, root.size() - 4);
  size_t obj = t.rfind("\n" + number + " 0 obj");
  size_t endobj = obj == std::string::npos ? obj : t.find("endobj", obj);
  if (endobj == std::string::npos) return false;
  std::string catalog = t.substr(obj + 1, endobj - obj - 1);
  size_t last = catalog.rfind(">>");
  if (last == std::string::npos || catalog.find("/Type /Catalog") == std::string::npos ||
      catalog.find("/ViewerPreferences") != std::string::npos)
    return false;
  catalog.insert(last, "   /ViewerPreferences << /PrintScaling /None >>\n");
  dict.insert(close, "   /Prev " + std::to_string(previous) + "\n");
  const long at = pdf.written, xref = at + static_cast<long>(catalog.size()) + 7;
  char line[40];
  std::snprintf(line, sizeof line, "%010ld 00000 n \n", at);
  std::string update = catalog + "endobj\n" + "xref\n" + number + " 1\n" + line + "trailer" + dict + "startxref\n" +
                       std::to_string(xref) + "\n%%EOF\n";
  writeOut(&pdf, reinterpret_cast<const unsigned char*>(update.data()), static_cast<unsigned>(update.size()));
  return true;
}
}  // namespace

Font bold(Font f) {
  switch (f) {
    case Font::Sans: return Font::SansBold;
    case Font::Mono: return Font::MonoBold;
    case Font::Serif: return Font::SerifBold;
    default: return f;
  }
}

std::string pdfOpen(Pdf& pdf, FILE* out, double wMm, double hMm, const char* title, Placement placement) {
  pdf = Pdf{};
  pdf.file = out;
  pdf.placement = placement;
  if (!FcInit()) {
    pdfClose(pdf);
    return "fontconfig could not be set up";
  }
  for (int f = 0; f < kFaces; ++f) {
    pdf.face[f] = findFace(kFace[f]);
    if (!pdf.face[f]) {
      pdfClose(pdf);
      return std::string("the font ") + kFace[f].pattern + " is missing (Debian package fonts-dejavu-core)";
    }
  }
  pdf.surface = cairo_pdf_surface_create_for_stream(writeOut, &pdf, pt(wMm), pt(hMm));
  cairo_pdf_surface_set_metadata(pdf.surface, CAIRO_PDF_METADATA_TITLE, title);
  cairo_pdf_surface_set_metadata(pdf.surface, CAIRO_PDF_METADATA_CREATOR, "quorbanel-print");
  pdf.cr = cairo_create(pdf.surface);
  if (cairo_status(pdf.cr) != CAIRO_STATUS_SUCCESS) {
    pdfClose(pdf);
    return "cairo could not start a PDF document";
  }
  cairo_set_source_rgb(pdf.cr, 0, 0, 0);
  placePage(pdf);
  // Metrics of a 1 pt font, taken at 100 pt where they are not rounded.
  for (int f = 0; f < kFaces; ++f) {
    setFont(pdf, static_cast<Font>(f), 100);
    cairo_font_extents_t e;
    cairo_font_extents(pdf.cr, &e);
    pdf.ascent[f] = e.ascent / 100;
    pdf.descent[f] = e.descent / 100;
  }
  cairo_text_extents_t m;
  setFont(pdf, Font::Mono, 100);
  cairo_text_extents(pdf.cr, "M", &m);
  pdf.monoAdvance = m.x_advance / 100;
  return "";
}

void pdfEndPage(Pdf& pdf) {
  cairo_show_page(pdf.cr);
  placePage(pdf);
  ++pdf.pages;
}

bool pdfClose(Pdf& pdf) {
  bool ok = true;
  if (pdf.cr) cairo_destroy(pdf.cr);
  if (pdf.surface) {
    pdf.capturing = true;
    cairo_surface_finish(pdf.surface);
    pdf.capturing = false;
    ok = cairo_surface_status(pdf.surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf.surface);
    if (ok && !pdf.writeFailed) pdf.scalingHint = addScalingHint(pdf);
  }
  closeFaces(pdf);
  if (pdf.file) ok = std::fflush(pdf.file) == 0 && !std::ferror(pdf.file) && ok;  // the caller closes it
  ok = ok && !pdf.writeFailed;
  bool hint = pdf.scalingHint;
  pdf = Pdf{};
  pdf.scalingHint = hint;
  return ok;
}

double textWidth(Pdf& pdf, Font f, double size, const std::string& utf8) {
  setFont(pdf, f, size);
  cairo_text_extents_t e;
  cairo_text_extents(pdf.cr, utf8.c_str(), &e);
  return e.x_advance / kPtPerMm;
}

void drawText(Pdf& pdf, Font f, double size, double xMm, double baselineMm, const std::string& utf8) {
  setFont(pdf, f, size);
  cairo_move_to(pdf.cr, pt(xMm), pt(baselineMm));
  cairo_show_text(pdf.cr, utf8.c_str());
}

void setGrey(Pdf& pdf, double level) { cairo_set_source_rgb(pdf.cr, level, level, level); }

void drawLine(Pdf& pdf, double x0Mm, double y0Mm, double x1Mm, double y1Mm, double widthMm) {
  cairo_set_line_width(pdf.cr, pt(widthMm));
  cairo_move_to(pdf.cr, pt(x0Mm), pt(y0Mm));
  cairo_line_to(pdf.cr, pt(x1Mm), pt(y1Mm));
  cairo_stroke(pdf.cr);
}

double ascentMm(const Pdf& pdf, Font f, double size) { return pdf.ascent[static_cast<int>(f)] * size / kPtPerMm; }
double descentMm(const Pdf& pdf, Font f, double size) { return pdf.descent[static_cast<int>(f)] * size / kPtPerMm; }

std::string latin1ToUtf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size() + latin1.size() / 8);
  for (unsigned char ch : latin1) {
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
      out += ' ';
    } else if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else {
      out += static_cast<char>(0xC0 | ch >> 6);
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

void drawOutline(Pdf& pdf, Box b, double r, double widthMm) {
  r = std::max(0.0, std::min({r, b.w / 2, b.h / 2}));
  cairo_t* cr = pdf.cr;
  cairo_new_path(cr);
  const double pi = 3.14159265358979323846;
  cairo_arc(cr, pt(b.x + b.w - r), pt(b.y + r), pt(r), -pi / 2, 0);
  cairo_arc(cr, pt(b.x + b.w - r), pt(b.y + b.h - r), pt(r), 0, pi / 2);
  cairo_arc(cr, pt(b.x + r), pt(b.y + b.h - r), pt(r), pi / 2, pi);
  cairo_arc(cr, pt(b.x + r), pt(b.y + r), pt(r), pi, 3 * pi / 2);
  cairo_close_path(cr);
  cairo_set_line_width(cr, pt(widthMm));
  cairo_stroke(cr);
}

double fittingSize(Pdf& pdf, const std::vector<std::string>& utf8Lines, Box box, double size) {
  if (utf8Lines.empty()) return size;
  const double a = ascentMm(pdf, Font::Sans, 1), d = descentMm(pdf, Font::Sans, 1);
  size_t n = utf8Lines.size();
  double fit = std::min(size, box.h / (kAddressLeading * static_cast<double>(n - 1) / kPtPerMm + a + d));
  // Widths grow with the size in proportion; the factor keeps rounding on the safe side.
  for (const std::string& l : utf8Lines) {
    double w = textWidth(pdf, Font::Sans, size, l);
    if (w > box.w) fit = std::min(fit, size * box.w / w * 0.999);
  }
  return std::max(kMinAddressPt, fit);
}

AddressBlock placeAddress(Pdf& pdf, const std::vector<std::string>& utf8Lines, Box box, double size, Align align,
                          Across across) {
  AddressBlock block;
  block.x = box.x;
  block.pt = size;
  const double a = ascentMm(pdf, Font::Sans, size), d = descentMm(pdf, Font::Sans, size);
  size_t n = utf8Lines.size();
  if (n == 0) return block;
  double pitch = kAddressLeading * size / kPtPerMm;
  if (n > 1 && pitch * static_cast<double>(n - 1) + a + d > box.h) {
    // Too low: the lines close up before any is left off.
    pitch = std::max(kMinAddressLeading * size / kPtPerMm, (box.h - a - d) / static_cast<double>(n - 1));
    while (n > 1 && pitch * static_cast<double>(n - 1) + a + d > box.h) --n;
  }
  if (a + d > box.h) n = 0;
  block.dropped = static_cast<int>(utf8Lines.size() - n);
  double widest = 0;
  for (size_t i = 0; i < n; ++i) {
    PlacedLine l{utf8Lines[i], 0, false};
    double w = textWidth(pdf, Font::Sans, size, l.text);
    if (w > box.w) {
      l.text = fittingStart(pdf, size, l.text, box.w);
      l.cut = true;
      w = textWidth(pdf, Font::Sans, size, l.text);
    }
    widest = std::max(widest, w);
    block.lines.push_back(l);
  }
  if (block.lines.empty()) return block;
  if (across == Across::Centred) block.x = box.x + (box.w - widest) / 2;
  double baseline = align == Align::Top
                        ? box.y + a
                        : box.y + box.h / 2 + (a - d - pitch * static_cast<double>(block.lines.size() - 1)) / 2;
  for (PlacedLine& l : block.lines) {
    l.baseline = baseline;
    baseline += pitch;
  }
  return block;
}

void drawAddress(Pdf& pdf, const AddressBlock& block) {
  for (const PlacedLine& l : block.lines) drawText(pdf, Font::Sans, block.pt, block.x, l.baseline, l.text);
}
