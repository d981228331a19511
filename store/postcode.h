// UK postcodes: the standard form the Post Office asks for ("LS1 1AA": capitals, one
// blank before the three-character inward code), and whether a code's post area is one
// that the map outlines.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "store/layout.h"

class StoreFs;

// The standard form of a text that is a UK postcode whatever its case and blanks
// ("ls11aa", "LS1  1AA", " ls1 1aa " give "LS1 1AA"); "" when it is not postcode-shaped.
// Shaped is an outward code of the forms A9, A99, AA9, AA99, A9A or AA9A and an inward
// code of a digit and two letters.
std::string postcodeStandardForm(std::string_view text);

// The post-area letters of a standard-form postcode: "LS" of "LS1 1AA", "B" of
// "B15 2TT"; "" for one that is not postcode-shaped.
std::string_view postcodeArea(std::string_view standard);

// Whether the post area of a standard-form postcode is one of `mapAreas` (area codes of
// two characters, the first in the high byte, as the map file holds them). The map has
// a one-letter area as its district 1, "B1" for Birmingham, so "B" is looked up as "B1".
bool postAreaOnMap(std::string_view standard, std::span<const short> mapAreas);

// What a postal code line holds, for the reports of the import and the check.
enum class PostcodeKind {
  kEmpty,      // nothing but blanks
  kStandard,   // a postcode in its standard form, of a post area of the map
  kOtherForm,  // a postcode of a post area of the map, not in its standard form
  kNotShaped,  // not a UK postcode: "12345", "LS1", "PARIS"
  kNotOnMap,   // postcode-shaped, of a post area the map does not have: "JE2 3AB"
};
struct PostcodeCheck {
  PostcodeKind kind;
  std::string standard;  // the standard form; "" when not postcode-shaped
};
// With no map areas (the map could not be read) every shaped code counts as on the map.
PostcodeCheck checkPostcode(std::string_view line, std::span<const short> mapAreas);

// The area codes of a map file (its first kAreas big-endian words), read apart from the
// map the program draws; false when the file cannot be read or is too short.
bool readMapAreaCodes(StoreFs& fs, const char* path, short (&codes)[kAreas]);
