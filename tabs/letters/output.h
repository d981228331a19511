// Output generation of the LETTERS tab: the chosen target lists, intersected when both
// are chosen, written as a mailshot (address blocks or merged letters), a mailing CSV
// list, an e-mail CSV list or a phone list under "targets/".
#pragma once
#include <string>

struct LettersPage;

std::string salutationFor(const char* name);      // the salutation for a contact name, at most 39 characters
const char* signOffFor(const char* name);         // the sign-off its "#" code selects
int countLetterLines(const std::string& letter);  // lines of a letter text
// The letter date of a time text in the C library's form: day (blank-padded), month as
// "Dec", year.
std::string letterDateOf(const char* ctimeText);

// The output file for medium row m (0..4, with the stems of kOutputStems) and list choices r, p
// (-1 for none), as "targets/bmail2N.txt".
std::string outputFileName(int m, int r, int p);

// Generates the output for the current choices of the LETTERS tab. Returns 0 when it
// was written (or the choices ask for none), else the errno of its failure: the file
// that was there stays as it was.
int generateOutput(const LettersPage& page);
