// When two records look like one: the same phone number, the same e-mail address, or
// the same postal code with a similar company or contact name. quorbanel-dupes groups
// the records of a store by these rules and quorbanel-import --update matches its rows
// to the records by them, so that both say the same of the same two records.
#pragma once
#include <string>
#include <string_view>

// The rules, in the order they are tried and reported.
enum class Likeness { kPhone = 0, kEmail, kCompany, kContact };
constexpr int kLikenesses = 4;
// What a rule says: "same phone number", "same e-mail address", "same postal code,
// similar company", "same postal code, similar contact".
const char* likenessText(Likeness rule);

// What the rules compare of one record, from the name lines of its slot (ISO-8859-1).
// An empty key takes part in no rule.
struct LikenessKeys {
  std::string phone;    // the phone index's key (16 bytes) of a number of six digits or more, not all zeros
  std::string email;    // the address in lower case without blanks, when it has an "@" after its first character
  std::string post;     // the postal code folded: capitals and digits only
  std::string company;  // comparedName of the company
  std::string contact;  // comparedName of the contact
};
LikenessKeys likenessKeys(const unsigned char* slot);

// A company or contact name for comparing: each character folded to the capital letter
// or digit it is compared as (accents dropped, anything else a word break), cut at its
// first "#", the words a name is written with or without (Ltd, plc, The, Mr, Dr ...)
// left out, one blank between words.
std::string comparedName(std::string_view latin1);

// Whether `name` is `start` or begins with it followed by a blank (two compared names,
// `start` not empty): "ACME" starts "ACME TRADING".
bool startsName(std::string_view name, std::string_view start);
// Whether two compared names are similar: one starts the other.
bool similarNames(std::string_view a, std::string_view b);

// The first rule (in the order above) by which two records look like one, or -1.
int likeness(const LikenessKeys& a, const LikenessKeys& b);
