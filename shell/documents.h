// Opening the documents of the current record in a desktop program: the clip file (0),
// its notes file (1) and its dossier (2).
#pragma once

// Writes or creates the document for record currentRecord and starts its program; any other
// document number does nothing.
void openDocument(int document);
