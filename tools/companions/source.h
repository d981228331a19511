// Records arriving from a CSV or vCard file: which column or property gives which of
// the fourteen name lines, and each row or card turned into fourteen UTF-8 values.
#pragma once
#include <string>
#include <vector>

#include "tools/companions/csv.h"
#include "tools/companions/vcard.h"

// The labels of the name lines as the ADDRESS form shows them.
constexpr const char* kLineLabel[14] = {"Company Name", "SEARCH CODE", "Premises Name", "Street",
                                        "Town",         "County",      "POSTAL CODE",   "PHONE NUMBER",
                                        "Mobile Phone", "Email Addr.", "Web Site",      "Contact Name",
                                        "Job Title",    "Cross Ref."};

struct Incoming {
  long line = 0;          // where the row or card begins
  std::string value[14];  // UTF-8, as the file has it
  long valueLine[14] = {};  // line each value came from
  bool hasCode = false;   // the file gives a search code (else one is derived)
};

// How the columns of a CSV header feed the name lines. Each list holds column numbers
// in order of preference: a row takes the first of them that is not empty.
struct Columns {
  std::vector<int> line[14];
  std::vector<int> nameParts[5];  // title, first, middle, last name, suffix: joined into the contact name
  std::vector<int> fullName;      // full or display name: the contact name when nothing else gives one
  std::vector<int> address;       // address lines: the last is the street, the others the premises
  bool composite[14] = {};        // whether line 2, 3 or 11 may be made from the parts above
  std::vector<std::string> unused;  // header names that feed nothing
};

// Normalised header name: lower case letters and digits only ("E-mail Address" gives
// "emailaddress").
std::string normalName(const std::string& s);

// Matches a header row. `map` ("Town=City,POSTAL CODE=Postcode") names the column for
// a name line, overriding the matching; "Job Title=" leaves a line unfed. Returns false
// with a message for a map that names no line or no column, or when nothing matches.
bool matchColumns(const std::vector<std::string>& header, const std::string& map, Columns& cols,
                  std::string& error);

Incoming fromRow(const CsvRow& row, const Columns& cols);
Incoming fromCard(const VCard& card);
