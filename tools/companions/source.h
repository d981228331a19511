// Records arriving from a CSV or vCard file: which column or property gives which of
// the fourteen name lines and which profile column, each row or card turned into
// fourteen UTF-8 values, and what has no line kept as labelled notes.
#pragma once
#include <string>
#include <vector>

#include "tools/companions/csv.h"
#include "tools/companions/profilecolumns.h"
#include "tools/companions/vcard.h"

// The labels of the name lines as the ADDRESS form shows them.
constexpr const char* kLineLabel[14] = {
    "Company Name", "SEARCH CODE",  "Premises Name", "Street",   "Town",         "County",    "POSTAL CODE",
    "PHONE NUMBER", "Mobile Phone", "Email Addr.",   "Web Site", "Contact Name", "Job Title", "Cross Ref."};

// A value that has no line in the store, under the column or property it came from.
struct Note {
  std::string label, value;  // UTF-8
};

struct Incoming {
  long line = 0;            // where the row or card begins
  std::string value[14];    // UTF-8, as the file has it
  long valueLine[14] = {};  // line each value came from
  bool hasCode = false;     // the file gives a search code (else one is derived)
  std::string uid;          // the UID of the row or card (a record of quorbanel-export's has its own)
  std::vector<Note> notes;  // for the record's notes file
  // The cells of the profile columns (kProfileColumns of them when the file has any),
  // and which of them the file has.
  std::vector<std::string> profile;
  bool profileGiven[kProfileColumns] = {};
};

// How the columns of a CSV header feed the name lines. Each list holds column numbers
// in order of preference: a row takes the first of them that is not empty.
struct Columns {
  std::vector<std::string> header;
  std::vector<int> line[14];
  std::vector<int> home[14];        // home address (lines 2 to 6) and home phone (7): used
                                    // when the row's work address or phone is empty
  std::vector<int> nameParts[5];    // title, first, middle, last name, suffix: joined into the contact name
  std::vector<int> fullName;        // full or display name: the contact name when nothing else gives one
  std::vector<int> address;         // address lines: the last is the street, the others the premises
  std::vector<int> homeAddress;     // the same of the home address
  std::vector<int> morePhones;      // second and further phone numbers
  std::vector<int> repeats;         // columns repeating others (an address written out whole, an
                                    // e-mail's display name): a note only when they add a word
  std::vector<int> titles;          // "Title": a name's title or a job title, row by row
  bool titleGivesJob = true;        // false when --map names the Job Title's column
  std::vector<int> noteColumns;     // notes: kept in the notes file like any value with no line
  bool composite[14] = {};          // whether line 2, 3 or 11 may be made from the parts above
  int profile[kProfileColumns];     // column of each profile column, -1 when the file has none
  int uid = -1;                     // the "UID" column, the record identity of quorbanel-export's csv
  std::vector<int> lineOf;          // per column: the line it may feed, or -1
  std::vector<int> labelOf;         // per column: the column naming its kind ("Phone 1 - Type"), or -1
  std::vector<bool> isLabel;        // per column: whether it only names the kind of others
  std::vector<bool> isHome;         // per column: whether it is part of the home address or phone
  std::vector<std::string> unused;  // header names that feed nothing
};

// Normalised header name: lower case letters and digits only ("E-mail Address" gives
// "emailaddress").
std::string normalName(const std::string& s);

// Matches a header row. `map` ("Town=City,POSTAL CODE=Postcode") names the column for
// a name line, overriding the matching; "Job Title=" leaves a line unfed. With `names`,
// columns headed by the store's key names, its labels and the profile's fixed names
// are profile columns. Returns false with a message for a map that names no line or no
// column, or when nothing matches.
bool matchColumns(const std::vector<std::string>& header, const std::string& map, Columns& cols, std::string& error,
                  const StoreNames* names = nullptr);

// The values of a row. A cell holding several values joined by " ::: " gives its first;
// a further phone number goes to the Mobile Phone line when that is empty; every other
// value that no line takes becomes a note, unless its words are all in the line its
// column would have fed.
Incoming fromRow(const CsvRow& row, const Columns& cols);

// The values of a card; the names of properties that feed nothing are added to
// `unused` (each once).
Incoming fromCard(const VCard& card, std::vector<std::string>* unused = nullptr);
