#include "shell/documents.h"

#include <cstdio>
#include <string>

#include "shell/clipboard.h"
#include "shell/outside.h"
#include "store/documents.h"
#include "store/namelines.h"
#include "store/record.h"

void openDocument(int document) {
  if (document < 0 || document > 2) return;
  if (document == 0) {
    std::string lines[14];
    readFormLines(currentRecord, lines);
    if (FILE* f = std::fopen("clip.txt", "w")) {
      writeNameLines(f, lines);
      std::fclose(f);
    }
    offerSelections(nameLinesText(lines));  // the same lines for pasting straight away
    openWith(Program::kEditor, "clip.txt");
    return;
  }
  createDocument(document, currentRecord);
  openWith(document == 1 ? Program::kEditor : Program::kOffice, documentName(document, currentRecord));
}
