#include "shell/opendocument.h"

#include <cstdio>
#include <string>

#include "shell/clipboard.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/shell.h"
#include "store/namelines.h"
#include "store/recorddocuments.h"
#include "store/store.h"
#include "store/wholefiles.h"

void openDocument(AppState& app, int document) {
  if (document < kClipDocument || document > kDossierDocument || !app.store) return;
  if (document == kClipDocument) {
    std::string lines[14];
    readFormLines(*app.store, app.record, lines);
    OutputFile clip = createFile(app.store->fs, app.store->path("clip.txt"));
    if (clip.f) writeNameLines(clip.f, lines);
    if (!closeFile(clip)) {  // the text editor would show another record's lines as this one's
      showNotWritten(clip.error);
      return;
    }
    offerSelections(nameLinesText(lines), app.inputTime);  // the same lines for pasting straight away
    openWith(app.settings, Program::kTextEditor, "clip.txt");
    return;
  }
  createDocument(*app.store, document, app.record);
  openWith(app.settings, document == kNotesDocument ? Program::kTextEditor : Program::kOffice,
           documentName(document, app.record));
}
