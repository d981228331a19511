/*
 * Checks both conversions against literal byte strings, including input that must be rejected.
 */
#include "store/charset.h"

#include <gtest/gtest.h>

TEST(Charset, Latin1BytesBecomeTwoByteUtf8) {
  // The literal is split before the 5 because a hex escape takes in every hex digit that follows
  // it.
  EXPECT_EQ(latin1ToUtf8("Zo\xEB M\xFCller \xA3"
                         "5"),
            "Zo\xC3\xAB M\xC3\xBCller \xC2\xA3"
            "5");
  // The explicit length of 3 carries the NUL into the text; a plain literal would end at it.
  EXPECT_EQ(latin1ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Charset, Utf8DecodesToCodePointsAndMalformedBytesToMinusOne) {
  struct Case {
    const char* utf8;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"Zo\xC3\xAB", {'Z', 'o', 0xEB}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80!", {0x1F600, '!'}},
      {"\xC0\xAF", {-1, -1}},                  // an overlong '/'
      {"\xE0\x80\xAF", {-1, -1, -1}},          // and another
      {"\xC3", {-1}},                          // cut short
      {"\xC3(", {-1, '('}},                    // a lead byte without its follower
      {"\x80x", {-1, 'x'}},                    // a follower without its lead
      {"\xF4\x90\x80\x80", {-1, -1, -1, -1}},  // beyond U+10FFFF
  };
  // Each rejected byte costs one -1, so a bad four-byte sequence gives four.
  for (const Case& c : cases) EXPECT_EQ(utf8CodePoints(c.utf8), c.codes) << c.utf8;
}
