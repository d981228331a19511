// Output generation of the LETTERS tab: the chosen target lists, intersected when both
// are chosen, written as a mailshot (address blocks or merged letters), a mailing CSV
// list, an e-mail CSV list or a phone list under "targets/".
#pragma once
#include <string>

extern char T6L[12];  // the letter date: day (blank-padded), month as "Dec", year
extern int T6N;       // lines of the letter text being merged

std::string T6sal(const char* name);  // the salutation for a contact name, at most 39 characters
const char* T6sig(const char* name);  // the sign-off its "#" code selects
int T6scan(const std::string& letter);  // lines of a letter text
void T6LD(const char* ctimeText);     // T6L from a time text in the C library's form

// The output file for medium row m (0..4, with the stems of T6O) and list choices r, p
// (-1 for none), as "targets/bmail2N.txt".
std::string T6file(int m, int r, int p);

// Generates the output for the current choices of the LETTERS tab. Returns 0 when it
// was written (or the choices ask for none), else the errno of its failure: the file
// that was there stays as it was.
int T6gen();
