// The files that belong to one record beside the store: its notes file and its dossier,
// named by the record number and created with a short header.
#pragma once
#include <cstdio>
#include <string>

struct Store;

// The documents of a record, by number; the clip file is the program's alone.
enum Document { kClipDocument = 0, kNotesDocument = 1, kDossierDocument = 2 };

// "notes/N000123.txt" (kNotesDocument) or "dossiers/D000123.odt" (kDossierDocument) for
// record r: six digits, or all of them above 999999, so that no two records share a file.
std::string documentName(int document, int r);

// Creates the notes or dossier file of record r in the store's working directory, with its
// header, when no file of that name exists; an existing one is never touched.
void createDocument(Store& store, int document, int r);

// The fourteen name lines, each followed by a line end, as the clip file holds them.
std::string nameLinesText(const std::string (&lines)[14]);
// Writes them.
void writeNameLines(std::FILE* f, const std::string (&lines)[14]);
