// Postcodes in their standard form and their post areas against the map's.
#include "store/postcode.h"

#include <gtest/gtest.h>

#include "tests/support/address_fixtures.h"
#include "tests/support/workdir.h"

namespace {
constexpr short code(char a, char b) { return static_cast<short>(a << 8 | b); }
constexpr short kAreasOfMap[] = {code('L', 'S'), code('B', '1'), code('W', '1'), code('E', 'C'), code('H', 'X')};
}  // namespace

TEST(Postcode, StandardFormAndKindOfEachLine) {
  struct Case {
    const char* line;
    PostcodeKind kind;
    const char* standard;
  };
  const Case cases[] = {
      {"LS1 1AA", PostcodeKind::kStandard, "LS1 1AA"},
      {"ls11aa", PostcodeKind::kOtherForm, "LS1 1AA"},
      {"LS1  1AA", PostcodeKind::kOtherForm, "LS1 1AA"},  // two blanks
      {" ls1 1aa ", PostcodeKind::kOtherForm, "LS1 1AA"},
      {"L S 1 1 A A", PostcodeKind::kOtherForm, "LS1 1AA"},
      {"B152TT", PostcodeKind::kOtherForm, "B15 2TT"},    // a one-letter area: on the map as B1
      {"B7 4BB", PostcodeKind::kStandard, "B7 4BB"},      // any district of it
      {"W1A 1AA", PostcodeKind::kStandard, "W1A 1AA"},    // A9A
      {"EC1A 1BB", PostcodeKind::kStandard, "EC1A 1BB"},  // AA9A
      {"HX7 8AD", PostcodeKind::kStandard, "HX7 8AD"},
      {"JE2 3AB", PostcodeKind::kNotOnMap, "JE2 3AB"},  // shaped, no outline on the map
      {"m1 1ae", PostcodeKind::kNotOnMap, "M1 1AE"},
      {"12345", PostcodeKind::kNotShaped, ""},
      {"LS1", PostcodeKind::kNotShaped, ""},  // an outward code alone
      {"LS1 1A", PostcodeKind::kNotShaped, ""},
      {"LS1 AAA", PostcodeKind::kNotShaped, ""},    // the inward code begins with a digit
      {"LSS1 1AA", PostcodeKind::kNotShaped, ""},   // three letters
      {"LS123 1AA", PostcodeKind::kNotShaped, ""},  // three digits
      {"1S1 1AA", PostcodeKind::kNotShaped, ""},
      {"PARIS", PostcodeKind::kNotShaped, ""},
      {"LS1-1AA", PostcodeKind::kNotShaped, ""},
      {"SW1A 1AA 2", PostcodeKind::kNotShaped, ""},
      {"", PostcodeKind::kEmpty, ""},
      {"   ", PostcodeKind::kEmpty, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PostcodeCheck got = checkPostcode(c.line, kAreasOfMap);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.standard, c.standard);
    EXPECT_EQ(postcodeStandardForm(c.line), c.standard);
  }
  EXPECT_EQ(postcodeArea("LS1 1AA"), "LS");
  EXPECT_EQ(postcodeArea("W1A 1AA"), "W");
  EXPECT_EQ(postcodeArea("12345"), "");
  // Without a map every shaped code counts as on it.
  EXPECT_EQ(checkPostcode("JE2 3AB", {}).kind, PostcodeKind::kStandard);
}

TEST(Postcode, MapAreaCodesAreReadFromTheMapFile) {
  MemoryWorkdir w;
  MapImage m;
  m.area(0, code('A', 'B'), 0, 0);
  m.area(119, code('Z', 'E'), 0, 0);
  m.write();
  short codes[kAreas];
  ASSERT_TRUE(readMapAreaCodes(filesFs(), "maps/uk.map", codes));
  EXPECT_EQ(codes[0], code('A', 'B'));
  EXPECT_EQ(codes[119], code('Z', 'E'));
  EXPECT_TRUE(postAreaOnMap("ZE1 0AA", codes));
  EXPECT_FALSE(postAreaOnMap("LS1 1AA", codes));
  EXPECT_FALSE(readMapAreaCodes(filesFs(), "maps/none.map", codes));
}
