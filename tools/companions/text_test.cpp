#include "tools/companions/text.h"

#include <gtest/gtest.h>

TEST(ToolsText, ValuesBecomeNameLines) {
  struct Case {
    const char* in;
    int line;
    const char* out;  // ISO-8859-1
    unsigned changes;
  };
  const Case cases[] = {
      {"Müller & Söhne", 0, "M\xFCller & S\xF6hne", 0},  // Latin-1 fits
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", 4,
       "L\xF3"
       "dz",
       kTranslit},  // Łódź: Ł and ź have no Latin-1 form
      {"\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x82\xAC"
       "5",
       0, "\"Quoted\" EUR5", kTranslit},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 0, "??", kTranslit},  // nothing to spell it with
      {"Gr\xC5\x91"
       "f \xE2\x80\x94 \xE2\x80\x93 \xE2\x88\x92"
       "1",
       0,
       "Gr\xF6"
       "f - - -1",
       kTranslit},                          // ő, dashes, minus
      {"\xC5\x90RS", 1, "ORS", kTranslit},  // Ő on a code line: ASCII
      {"A company name well over thirty characters", 0, "A company name well over thirt", kCut},
      {"acme-widgets ltd.", 1, "ACME-WIDGETS LTD", kDropped},  // capitals, "." refused
      {"Caf\xC3\xA9 Rouge", 1, "CAFE ROUGE", kTranslit},       // code lines are ASCII
      {"sw1a 1aa", 6, "SW1A 1AA", 0},
      {"  LEAD  X ", 1, "  LEAD  X ", 0},  // spaces the field editor accepts stay
      {" 01234  567", 7, " 01234  567", 0},
      {"(01234) 567-890", 7, "01234 567-890", kDropped},
      {"+44 (0)20 7946 0000", 7, "+44 20 7946 0000", kDropped},  // trunk 0 dropped to fit
      {"+44 (0)1234 567 890 12", 7, "+44123456789012", kDropped},
      {"0800 123 456 ext 12", 8, "0800 123 456 12", kDropped},
      {"Line one\nline two", 2, "Line one line two", 0},  // a line break is a space
      {"bell\x07", 0, "bell ", kDropped},
      {"", 3, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Converted v = toLine(c.in, c.line);
    EXPECT_EQ(v.text, c.out);
    EXPECT_EQ(v.changes, c.changes) << changeWords(v.changes);
  }
}

TEST(ToolsText, SearchCodeFromName) {
  EXPECT_EQ(deriveCode("Acme Widgets (UK) Ltd."), "ACME WIDGETS UK");
  EXPECT_EQ(deriveCode("\xC9tude & Co"), "ETUDE CO");
  EXPECT_EQ(deriveCode("Worldwide Freight Forwarding Ltd"), "WORLDWIDE FREIGH");
  EXPECT_EQ(deriveCode(""), "");
}

TEST(ToolsText, EncodingsAndBack) {
  EXPECT_EQ(latin1ToUtf8("M\xFCller"), "M\xC3\xBCller");
  EXPECT_TRUE(validUtf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "caf\xE9", "\xF8\x88\x80\x80\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(validUtf8(bad));
  }
  EXPECT_EQ(cp1252ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}
