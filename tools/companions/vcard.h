// vCard 2.1, 3.0 and 4.0 text: cards split into properties with folded lines joined,
// quoted-printable and character sets decoded, escapes undone; and writing 4.0 cards.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/companions/csv.h"

struct VProp {
  long line;                       // line the property begins on
  std::string name;                // in capitals, without a group prefix ("item1.")
  std::string group;               // that prefix in lower case ("item1"), or empty
  std::vector<std::string> types;  // TYPE values and bare 2.1 parameters, in lower case
  std::string value;               // UTF-8, escapes still in place (see vcardParts)
};

struct VCard {
  long line;  // line of BEGIN:VCARD
  std::vector<VProp> props;
};

// Splits a vCard file (UTF-8, byte-order mark removed) into cards. A card without
// END:VCARD, or a line inside a card that is no property, is reported in `bad`; the
// card (or that line) is skipped and the rest is read. The lines are numbered from
// `firstLine`, for a part of a file read by itself.
void readVcf(std::string_view text, std::vector<VCard>& cards, std::vector<Problem>& bad, long firstLine = 1);

// A value split at its unescaped semicolons (N, ADR, ORG), each part unescaped:
// "\n" a line break, "\," "\;" "\\" the character itself.
std::vector<std::string> vcardParts(std::string_view value);
std::string vcardText(std::string_view value);  // a whole value unescaped
// The same parts, each split again at its unescaped commas into a list of values: the
// street component "Unit 5,Mill Lane" of ADR gives {"Unit 5", "Mill Lane"}.
std::vector<std::vector<std::string>> vcardLists(std::string_view value);

// Escapes a text value for writing (backslash, comma, semicolon, line breaks).
std::string vcardEscape(std::string_view text);
// Appends "NAME:value" folded at 75 octets with CRLF line ends, never inside a UTF-8
// character.
void putVcardLine(std::string& out, std::string_view nameAndParams, std::string_view value);
