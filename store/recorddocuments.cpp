#include "store/recorddocuments.h"

#include <fcntl.h>

#include "store/namelines.h"
#include "store/store.h"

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
  if (document == kNotesDocument) return "notes/N" + docNumber(r) + ".txt";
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

void createDocument(Store& store, int document, int r) {
  if (document != kNotesDocument && document != kDossierDocument) return;
  std::string name = store.path(documentName(document, r).c_str());
  // O_EXCL: created only when no file of that name exists; an existing one is never touched.
  int fd = store.fs.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  FILE* f = store.fs.stream(fd, "w");
  if (!f) {
    store.fs.close(fd);
    return;
  }
  if (document == kNotesDocument) {
    std::fprintf(f, "New Diary file for: %s\n", docNumber(r).c_str());
  } else {
    std::string lines[14];
    readFormLines(store, r, lines);
    std::fputs("New Dosier file for:\n", f);
    writeNameLines(f, lines);
  }
  std::fclose(f);
}
