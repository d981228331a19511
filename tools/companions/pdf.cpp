#include "tools/companions/pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>

namespace {
constexpr const char* kFamily[2] = {"DejaVu Sans", "DejaVu Sans Mono"};

double pt(double mm) { return mm * kPtPerMm; }

cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned length) {
  Pdf& pdf = *static_cast<Pdf*>(closure);
  if (std::fwrite(data, 1, length, pdf.file) == length) return CAIRO_STATUS_SUCCESS;
  pdf.writeFailed = true;
  return CAIRO_STATUS_WRITE_ERROR;
}

// The font face of a family as fontconfig finds it, or null when it would put another
// family in its place.
cairo_font_face_t* findFace(const char* family) {
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(family));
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
      strcasecmp(reinterpret_cast<const char*>(name), family) == 0)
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
}  // namespace

std::string pdfOpen(Pdf& pdf, FILE* out, double wMm, double hMm, const char* title) {
  pdf = Pdf{};
  pdf.file = out;
  if (!FcInit()) {
    pdfClose(pdf);
    return "fontconfig could not be set up";
  }
  for (int f = 0; f < 2; ++f) {
    pdf.face[f] = findFace(kFamily[f]);
    if (!pdf.face[f]) {
      pdfClose(pdf);
      return std::string("the font ") + kFamily[f] + " is missing (Debian package fonts-dejavu-core)";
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
  // Metrics of a 1 pt font, taken at 100 pt where they are not rounded.
  for (int f = 0; f < 2; ++f) {
    setFont(pdf, static_cast<Font>(f), 100);
    cairo_font_extents_t e;
    cairo_font_extents(pdf.cr, &e);
    pdf.ascent[f] = e.ascent / 100;
    pdf.descent[f] = e.descent / 100;
  }
  cairo_text_extents_t m;
  cairo_text_extents(pdf.cr, "M", &m);
  pdf.monoAdvance = m.x_advance / 100;
  return "";
}

void pdfEndPage(Pdf& pdf) {
  cairo_show_page(pdf.cr);
  ++pdf.pages;
}

bool pdfClose(Pdf& pdf) {
  bool ok = true;
  if (pdf.cr) cairo_destroy(pdf.cr);
  if (pdf.surface) {
    cairo_surface_finish(pdf.surface);
    ok = cairo_surface_status(pdf.surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf.surface);
  }
  closeFaces(pdf);
  if (pdf.file) ok = std::fflush(pdf.file) == 0 && !std::ferror(pdf.file) && ok;  // the caller closes it
  ok = ok && !pdf.writeFailed;
  pdf = Pdf{};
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

void drawLine(Pdf& pdf, double x0Mm, double y0Mm, double x1Mm, double y1Mm) {
  cairo_set_line_width(pdf.cr, 0.5);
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

AddressBlock fitAddress(Pdf& pdf, const std::vector<std::string>& utf8Lines, Box box, double size, Align align) {
  AddressBlock block;
  block.x = box.x;
  // Extent of one line of a 1 pt font, and the pitch of n lines of blockPt points.
  const double a = ascentMm(pdf, Font::Sans, 1), d = descentMm(pdf, Font::Sans, 1);
  size_t n = utf8Lines.size();
  if (n == 0) return block;
  double blockPt = std::min(size, box.h / (kAddressLeading * (n - 1) / kPtPerMm + a + d));
  double pitch = kAddressLeading * blockPt / kPtPerMm;
  if (blockPt < kMinAddressPt) {
    // At the smallest size the lines close up before any is left off.
    blockPt = kMinAddressPt;
    const double closest = kMinAddressLeading * blockPt / kPtPerMm, extent = (a + d) * blockPt;
    pitch = n > 1 ? std::max(closest, (box.h - extent) / (n - 1)) : 0;
    while (n > 1 && pitch * (n - 1) + extent > box.h) --n;
    if (extent > box.h) n = 0;
    block.dropped = static_cast<int>(utf8Lines.size() - n);
  }
  for (size_t i = 0; i < n; ++i) {
    PlacedLine l{utf8Lines[i], blockPt, 0, false};
    double w = textWidth(pdf, Font::Sans, blockPt, l.text);
    if (w > box.w) {
      // Widths grow with the size in proportion; the factor keeps rounding on the safe side.
      l.pt = std::max(kMinAddressPt, blockPt * box.w / w * 0.999);
      if (textWidth(pdf, Font::Sans, l.pt, l.text) > box.w) {
        l.text = fittingStart(pdf, l.pt, l.text, box.w);
        l.cut = true;
      }
    }
    block.lines.push_back(l);
  }
  if (block.lines.empty()) return block;
  const double first = a * block.lines.front().pt, last = d * block.lines.back().pt;
  double baseline = align == Align::Top ? box.y + first
                                        : box.y + box.h / 2 + (first - last - pitch * (block.lines.size() - 1)) / 2;
  for (PlacedLine& l : block.lines) {
    l.baseline = baseline;
    baseline += pitch;
  }
  return block;
}

void drawAddress(Pdf& pdf, const AddressBlock& block) {
  for (const PlacedLine& l : block.lines) drawText(pdf, Font::Sans, l.pt, block.x, l.baseline, l.text);
}
