// Opening the documents of the current record in a desktop program: the clip file, its
// notes file and its dossier (kClipDocument, kNotesDocument, kDossierDocument).
#pragma once

#include "store/recorddocuments.h"

struct AppState;

// Writes or creates the document for the current record and starts its program; any other
// document number does nothing.
void openDocument(AppState& app, int document);
