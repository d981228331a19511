// A contact name as the store keeps it, "Dr S Hughes (Siobhan) #R": titles, given
// names or initials, the family name, then the user's marks (the name the contact goes
// by in parentheses, "#" codes), taken apart for address books and labels.
#pragma once
#include <string>

struct ContactName {
  std::string prefix;    // leading titles: "Dr", "Rev Dr"
  std::string given;     // the words between the titles and the family name: "S", "Mary Ann"
  std::string family;    // the last word
  std::string nickname;  // what the first parentheses hold: "Siobhan"
  std::string display;   // the name without marks, "Dr S Hughes"; the nickname when that is all
};

// The name is what comes before the first "(" or "#", its words separated by single
// blanks. A title is the prefix only while a word follows it, so "Dr" alone is a family
// name.
ContactName splitContactName(const std::string& line);

// Whether a word is a title that goes before a name, in any case, with or without its
// full stop: "Dr", "MRS", "Mme", "Herr", "M." (with its full stop only: "M" is an initial).
bool isNameTitle(const std::string& word);
