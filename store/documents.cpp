#include "store/documents.h"

#include "store/namelines.h"

namespace {
constexpr int kSixDigits = 999999;

// The record number as it appears in document names and the notes header: six digits
// with leading zeros (all zeros for a number below 1), or all digits above 999999.
std::string docNumber(int r) {
  if (r > kSixDigits) return std::to_string(r);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06d", r < 0 ? 0 : r);
  return digits;
}
}  // namespace

std::string documentName(int document, int r) {
  if (document == 1) return "notes/N" + docNumber(r) + ".txt";
  return "dossiers/D" + docNumber(r) + ".odt";
}

std::string nameLinesText(const std::string (&lines)[14]) {
  std::string s;
  for (const std::string& l : lines) s += l + '\n';
  return s;
}

void writeNameLines(std::FILE* f, const std::string (&lines)[14]) {
  std::string s = nameLinesText(lines);
  std::fwrite(s.data(), 1, s.size(), f);
}

void createDocument(int document, int r) {
  if (document != 1 && document != 2) return;
  std::string name = documentName(document, r);
  // "x": created only when no file of that name exists; an existing one is never touched.
  FILE* f = std::fopen(name.c_str(), "wx");
  if (!f) return;
  if (document == 1) {
    std::fprintf(f, "New Diary file for: %s\n", docNumber(r).c_str());
  } else {
    std::string lines[14];
    readFormLines(r, lines);
    std::fputs("New Dosier file for:\n", f);
    writeNameLines(f, lines);
  }
  std::fclose(f);
}
