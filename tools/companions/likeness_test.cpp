// The rules by which two records look like one, shared by quorbanel-dupes and
// quorbanel-import --update.
#include "tools/companions/likeness.h"

#include <gtest/gtest.h>

#include "tests/support/store_fixtures.h"

namespace {
LikenessKeys keysOf(std::vector<std::string> lines) {
  lines.resize(14);
  std::string slot = slotBytes(FixtureRecord{lines, false});
  return likenessKeys(reinterpret_cast<const unsigned char*>(slot.data()));
}
}  // namespace

TEST(Likeness, EachRuleAndWhatItIgnores) {
  // Lines: company, code, premises, street, town, county, postal code, phone, mobile, e-mail, web, contact.
  struct Case {
    const char* what;
    std::vector<std::string> a, b;
    int rule;  // Likeness, or -1
  };
  const Case cases[] = {
      {"the phone key: separators and a leading +44 (0) written differently",
       {"A", "", "", "", "", "", "", "0113 496 0000"},
       {"B", "", "", "", "", "", "", "(0113) 4960000"},
       static_cast<int>(Likeness::kPhone)},
      {"a phone of five digits is too short to tell",
       {"A", "", "", "", "", "", "", "12345"},
       {"B", "", "", "", "", "", "", "12345"},
       -1},
      {"a phone of zeros (NEW's placeholder) tells nothing",
       {"A", "", "", "", "", "", "", "000000"},
       {"B", "", "", "", "", "", "", "000000"},
       -1},
      {"the e-mail address, case and blanks aside",
       {"A", "", "", "", "", "", "", "", "", "Sales@Acme.example"},
       {"B", "", "", "", "", "", "", "", "", "sales @acme.example"},
       static_cast<int>(Likeness::kEmail)},
      {"an e-mail address needs an @ after its first character",
       {"A", "", "", "", "", "", "", "", "", "@acme"},
       {"B", "", "", "", "", "", "", "", "", "@acme"},
       -1},
      {"the postal code with a company that starts the other's, Ltd and case aside",
       {"Acme Ltd", "", "", "", "", "", "LS1 1AA"},
       {"ACME TRADING", "", "", "", "", "", "ls11aa"},
       static_cast<int>(Likeness::kCompany)},
      {"a company that only shares letters is not similar",
       {"Acme", "", "", "", "", "", "LS1 1AA"},
       {"Acmeson", "", "", "", "", "", "LS1 1AA"},
       -1},
      {"the postal code with a similar contact, titles aside",
       {"One", "", "", "", "", "", "YO1 7HH", "", "", "", "", "Mr A Brown"},
       {"Two", "", "", "", "", "", "YO1 7HH", "", "", "", "", "A Brown #F"},
       static_cast<int>(Likeness::kContact)},
      {"the same company in another postal code",
       {"Acme", "", "", "", "", "", "LS1 1AA"},
       {"Acme", "", "", "", "", "", "LS2 1AA"},
       -1},
      {"names without a postal code take no part", {"Acme"}, {"Acme"}, -1},
      {"the phone is tried first",
       {"Acme", "", "", "", "", "", "LS1 1AA", "0113 496 0000", "", "a@b.example"},
       {"Acme", "", "", "", "", "", "LS1 1AA", "0113 496 0000", "", "a@b.example"},
       static_cast<int>(Likeness::kPhone)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LikenessKeys a = keysOf(c.a), b = keysOf(c.b);
    EXPECT_EQ(likeness(a, b), c.rule);
    EXPECT_EQ(likeness(b, a), c.rule);  // the rules are symmetric
  }
  EXPECT_EQ(comparedName("The Caf\xE9 & Co. Ltd #R"), "CAFE");
  EXPECT_STREQ(likenessText(Likeness::kContact), "same postal code, similar contact");
}
