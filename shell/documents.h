// The documents that belong to the current record: the clip file (0), its notes file
// (1) and its dossier (2), each opened in a desktop program.
#pragma once
#include <string>

// "notes/N000123.txt" (document 1) or "dossiers/D000123.odt" (2) for record r: six
// digits, or all of them above 999999, so that no two records share a file.
std::string docName(int document, int r);

// Writes or creates the document for record rd and starts its program; any other
// document number does nothing.
void openDoc(int document);
