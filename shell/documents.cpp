#include "shell/documents.h"

#include <cstdio>

#include "shell/message.h"
#include "shell/outside.h"
#include "shell/shell.h"
#include "store/names.h"
#include "store/record.h"

namespace {
constexpr int kSixDigits = 999999;

// The record number as it appears in document names and the notes header.
std::string docNumber(int r) {
  if (r > kSixDigits) return std::to_string(r);
  return showInt(r, 6);
}

void putLines(FILE* f, const std::string (&lines)[14]) {
  for (const std::string& l : lines) {
    std::fwrite(l.data(), 1, l.size(), f);
    std::fputc('\n', f);
  }
}
}  // namespace

std::string docName(int document, int r) {
  if (document == 1) return "notes/N" + docNumber(r) + ".txt";
  return "dossiers/D" + docNumber(r) + ".odt";
}

void openDoc(int document) {
  if (document < 0 || document > 2) return;
  std::string lines[14];
  readNames(rd, lines);
  if (document == 0) {
    if (FILE* f = std::fopen("clip.txt", "w")) {
      putLines(f, lines);
      std::fclose(f);
    }
    startProgram(editor, "clip.txt");
    return;
  }
  std::string name = docName(document, rd);
  // "x": created only when no file of that name exists; an existing one is never touched.
  if (FILE* f = std::fopen(name.c_str(), "wx")) {
    if (document == 1) {
      std::fprintf(f, "New Diary file for: %s\n", docNumber(rd).c_str());
    } else {
      std::fputs("New Dosier file for:\n", f);
      putLines(f, lines);
    }
    std::fclose(f);
  }
  startProgram(document == 1 ? editor : office, name);
}
