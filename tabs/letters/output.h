// Output generation of the LETTERS tab: the chosen target lists, intersected when both
// are chosen, written as a mailshot (address blocks or merged letters), a mailing CSV
// list, an e-mail CSV list or a phone list under "targets/".
#pragma once
#include <string>

struct LettersPage;
struct Store;

std::string salutationFor(const char* name);      // the salutation for a contact name, at most 39 characters
const char* signOffFor(const char* name);         // the sign-off its "#" code selects
int countLetterLines(const std::string& letter);  // lines of a letter text
// The letter date of a time text in the C library's form: day (blank-padded), month as
// "Dec", year.
std::string letterDateOf(const char* ctimeText);

// The output file for medium row m (0..4, with the stems of kOutputStems) and list choices r, p
// (-1 for none), as "targets/bmail2N.txt".
std::string outputFileName(int m, int r, int p);

// Why a generation wrote nothing although a medium was lit: no list chosen, or a chosen
// list that selects no record (missing, empty, or naming no record of the store).
constexpr int kNoListChosen = -1, kRegionListEmpty = -2, kProfileListEmpty = -3;

// Generates the output for the current choices of the LETTERS tab. Returns 0 when it
// was written (or the medium asks for none), one of the reasons above when nothing was
// to be written, else the errno of its failure: the file that was there stays as it was.
// The records whose "Opt-outs" refuse the medium (store/optouts.h) are left out;
// *leftOut, when given, gets how many of them a written file left out.
int generateOutput(const Store& store, const LettersPage& page, long* leftOut = nullptr);
// The message-line text of that: "3 opt-outs omitted."
std::string omittedText(long leftOut);
// The red line for a generation that wrote nothing (a reason above, with the list
// digits r and p), at most 23 characters.
std::string notGeneratedText(int failure, int r, int p);
