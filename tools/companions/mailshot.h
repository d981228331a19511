// A mailshot file of the LETTERS tab read as written: its header line, then address
// block entries, or merged letters that each end in a form feed. Read one entry at a
// time, so that a file of any length takes little memory.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

enum class MailshotKind { Addresses, Letters, NoEntries };

struct Mailshot {
  FILE* f = nullptr;
  MailshotKind kind = MailshotKind::NoEntries;
  int region = -1, profile = -1;  // the lists its header names (-1 for none)
  long size = 0;                  // bytes in the file
  std::string ahead;              // bytes read to tell the kind and not yet taken
  char* buf = nullptr;            // getdelim's buffer
  size_t cap = 0;
};

// Opens a mailshot, checks its header line and tells its kind from the first entry:
// the date line of a merged entry holds the letter date, that of an address block is
// empty. Returns "" or what is wrong with the file (then nothing is left open).
std::string mailshotOpen(Mailshot& m, const char* path);
void mailshotClose(Mailshot& m);
long mailshotRead(const Mailshot& m);    // bytes taken so far
bool mailshotFailed(const Mailshot& m);  // whether a read failed (rather than ended)

// The next address, its lines as written (ISO-8859-1, no line ends): the non-empty lines
// of an address block, or of the address block of a merged letter. Entries without any
// address line are passed over. False at the end.
bool nextAddress(Mailshot& m, std::vector<std::string>& lines);
// The next merged letter, its lines as written without line ends (and without a
// carriage return before one), up to the form feed that ends it. False at the end.
bool nextLetter(Mailshot& m, std::vector<std::string>& lines);

// The first line of an address block as it is printed: a contact name without the
// salutation and sign-off marks it ends in, " (text)", " (text) #X" or " #X" (X one
// character, text without parentheses), and the blanks before them. Only marks at the
// end of the line, each with a blank before it, go: "Smith (Holdings) Ltd" stays
// whole, and so does a line that would be left empty. ISO-8859-1 in and out.
std::string withoutMarks(const std::string& line);

// Line numbers of a merged letter: a line end, the date line, an empty line, then the
// nine lines of the address block.
constexpr int kLetterBlockLine = 3;
constexpr int kLetterBlockLines = 9;
