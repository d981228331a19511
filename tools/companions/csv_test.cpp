#include "tools/companions/csv.h"

#include <gtest/gtest.h>

#include "tools/companions/source.h"
#include "tools/companions/vcard.h"

namespace {
using Rows = std::vector<std::vector<std::string>>;

Rows fieldsOf(const std::vector<CsvRow>& rows) {
  Rows f;
  for (const CsvRow& r : rows) f.push_back(r.fields);
  return f;
}
}  // namespace

TEST(ToolsCsv, QuotingCases) {
  struct Case {
    const char* name;
    const char* text;
    Rows rows;
    std::vector<long> lines;
  };
  const Case cases[] = {
      {"comma inside quotes", "a,\"b,c\",d\n", {{"a", "b,c", "d"}}, {1}},
      {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, {1}},
      {"line break inside", "\"two\nlines\",x\nnext,y\n", {{"two\nlines", "x"}, {"next", "y"}}, {1, 3}},
      {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"no final line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"ragged rows", "a,b,c\nd\ne,f\n", {{"a", "b", "c"}, {"d"}, {"e", "f"}}, {1, 2, 3}},
      {"blank lines", "a\n\n\nb\n", {{"a"}, {"b"}}, {1, 4}},
      {"empty fields", ",,\n", {{"", "", ""}}, {1}},
      {"lone CR line ends", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CsvRow> rows;
    std::vector<Problem> bad;
    readCsv(c.text, rows, bad);
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(fieldsOf(rows), c.rows);
    std::vector<long> lines;
    for (const CsvRow& r : rows) lines.push_back(r.line);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(ToolsCsv, MalformedRowsAreSkippedWithTheirLine) {
  std::vector<CsvRow> rows;
  std::vector<Problem> bad;
  // Line 2 opens a quote that line 4 seems to close, then goes on after it: the row of
  // line 2 is skipped and reading starts again on line 3. Line 6 never closes its quote.
  readCsv("h1,h2\n\"open,x\nkept,1\n\"q\"z,2\nlast,3\n\"never closed\n", rows, bad);
  ASSERT_EQ(bad.size(), 3u);
  EXPECT_EQ(bad[0].line, 2);
  EXPECT_EQ(bad[1].line, 4);  // a character after a closing quote
  EXPECT_EQ(bad[2].line, 6);
  EXPECT_EQ(fieldsOf(rows), (Rows{{"h1", "h2"}, {"kept", "1"}, {"last", "3"}}));
}

TEST(ToolsCsv, RunawayQuoteEndsAfterAHundredLines) {
  std::string text = "h\n\"runaway\n";
  for (int i = 0; i < 150; ++i) text += 'r' + std::to_string(i) + '\n';
  std::vector<CsvRow> rows;
  std::vector<Problem> bad;
  readCsv(text, rows, bad);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].line, 2);
  EXPECT_EQ(rows.size(), 151u);  // the header and every line after the bad one
}

// A quoted field of more than a hundred lines (a long Notes cell) is never split into
// rows: its whole row is skipped with its lines, and the rows after it are read.
TEST(ToolsCsv, AnOverLongQuotedFieldSkipsItsWholeRow) {
  auto lines = [](int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s.append(i > 1 ? "\nnote line " : "note line ").append(std::to_string(i));
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
    std::vector<long> rowLines;
    std::vector<std::pair<long, std::string>> bad;
  };
  const Case cases[] = {
      {"150 lines",
       "Name,Notes\nAcme,x\nBeta,\"" + lines(150) + "\"\nGamma,y\n",
       {{"Name", "Notes"}, {"Acme", "x"}, {"Gamma", "y"}},
       {1, 2, 153},
       {{3, "a quoted field runs over lines 3 to 152, more than the 100 a row may take"}}},
      {"100 lines are a row",
       "Name,Notes\nBeta,\"" + lines(100) + "\"\nGamma,y\n",
       {{"Name", "Notes"}, {"Beta", lines(100)}, {"Gamma", "y"}},
       {1, 2, 102},
       {}},
      {"101 lines",
       "Name,Notes\nBeta,\"" + lines(101) + "\"\nGamma,y\n",
       {{"Name", "Notes"}, {"Gamma", "y"}},
       {1, 103},
       {{2, "a quoted field runs over lines 2 to 102, more than the 100 a row may take"}}},
      {"the last row, with no line end",
       "Name,Notes\nBeta,\"" + lines(150) + "\"",
       {{"Name", "Notes"}},
       {1},
       {{2, "a quoted field runs over lines 2 to 151, more than the 100 a row may take"}}},
      {"two of them, with doubled quotes inside",
       "N\n\"" + lines(120) + " \"\"x\"\"\"\nA\n\"" + lines(130) + "\"\nB\n",
       {{"N"}, {"A"}, {"B"}},
       {1, 122, 253},
       {{2, "a quoted field runs over lines 2 to 121, more than the 100 a row may take"},
        {123, "a quoted field runs over lines 123 to 252, more than the 100 a row may take"}}},
      {"closed, then more than a separator",
       "N,M\n\"" + lines(150) + "\"junk,z\nB,w\n",
       {{"N", "M"}, {"B", "w"}},
       {1, 152},
       {{2,
         "a quoted field runs over lines 2 to 151, more than the 100 a row may take, and is not closed as a field"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CsvRow> rows;
    std::vector<Problem> bad;
    readCsv(c.text, rows, bad);
    EXPECT_EQ(fieldsOf(rows), c.rows);
    std::vector<long> rowLines;
    for (const CsvRow& r : rows) rowLines.push_back(r.line);
    EXPECT_EQ(rowLines, c.rowLines);
    std::vector<std::pair<long, std::string>> got;
    for (const Problem& p : bad) got.emplace_back(p.line, p.what);
    EXPECT_EQ(got, c.bad);
  }
}

TEST(ToolsCsv, SeparatorComesFromTheHeaderLine) {
  struct Case {
    const char* text;
    char want;
  };
  const Case cases[] = {
      {"Company,Town,Phone\nA;B,C,D\n", ','},
      {"Company;Town;Phone\r\nA,B;C;D\r\n", ';'},
      {"\n\nCompany\tTown\tPhone\n", '\t'},  // blank lines before the header
      {"\"Name; Title\",Town\n", ','},       // a semicolon inside quotes counts for nothing
      {"\"Town, County\";Post Code;Phone\n", ';'},
      {"Company\n", ','},
      {"", ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csvDelimiter(c.text), c.want);
  }
  // A tab separates and is never taken for padding, as blanks around a field are.
  std::vector<CsvRow> rows;
  std::vector<Problem> bad;
  readCsv("a\tb\tc\n\t x \t\n\"q\tq\"\t;z\n", rows, bad, '\t');
  EXPECT_TRUE(bad.empty());
  EXPECT_EQ(fieldsOf(rows), (Rows{{"a", "b", "c"}, {"", "x", ""}, {"q\tq", ";z"}}));
  rows.clear();
  readCsv("a;\"b;c\";d\n", rows, bad, ';');
  EXPECT_EQ(fieldsOf(rows), (Rows{{"a", "b;c", "d"}}));
}

TEST(ToolsCsv, WritesEveryFieldQuoted) {
  std::string out;
  putCsvRow(out, {"plain", "with \"quote\"", "a,b", "two\nlines", ""});
  EXPECT_EQ(out, "\"plain\",\"with \"\"quote\"\"\",\"a,b\",\"two\nlines\",\"\"\r\n");
}

// A value a spreadsheet would run as a formula gets an apostrophe inside its quotes, and
// reading takes it off again, so every value comes back as it went.
TEST(ToolsCsv, FormulaLikeValuesAreGuardedAndComeBackTheSame) {
  struct Case {
    std::string value, written;
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+44 20 7946 0000", "\"+44 20 7946 0000\""},  // a phone number runs nothing
      {"+44 (0)113-496.0000", "\"+44 (0)113-496.0000\""},
      {"+44 20 7946 0000 ext", "\"'+44 20 7946 0000 ext\""},
      {"+1+1", "\"'+1+1\""},
      {"+441632960000", "\"'+441632960000\""},  // a spreadsheet would make it a number
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tindented", "\"'\tindented\""},
      {"\rcarriage", "\"'\rcarriage\""},
      {"'=already", "\"''=already\""},  // a value's own apostrophes are kept behind the guard
      {"''+two", "\"'''+two\""},
      {"'plain", "\"'plain\""},  // no formula: written as it is
      {"'", "\"'\""},
      {"a=b", "\"a=b\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out;
    putCsvField(out, c.value);
    EXPECT_EQ(out, c.written);
    std::string plain;  // as a program that stores each cell as written takes it
    putCsvField(plain, c.value, CsvValues::kAsTheyAre);
    if (c.value.find('"') == std::string::npos) {
      EXPECT_EQ(plain, "\"" + c.value + "\"");
    }
    std::vector<CsvRow> rows;
    std::vector<Problem> bad;
    readCsv(out + "\r\n", rows, bad);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fields, std::vector<std::string>{c.value});
  }
  // Another program's guard is taken off too, and only before a formula's first character.
  std::vector<CsvRow> rows;
  std::vector<Problem> bad;
  readCsv("'=1+1,'+44,'text,''\n", rows, bad);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"=1+1", "+44", "'text", "''"}));
}

TEST(ToolsVcard, FoldingEncodingsAndEscapes) {
  const char* text =
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "FN:Jane \r\n"
      " Doe\r\n"
      "ORG:Smith\\, Jones & Co;Sales\r\n"
      "item1.EMAIL;TYPE=INTERNET,WORK:jane@example.com\r\n"
      "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Caf=E9 =\r\n"
      "au lait\r\n"
      "TITLE;CHARSET=UTF-8:Direct=C3=B6r\r\n"
      "TEL;WORK;VOICE:01234 567890\r\n"
      "END:VCARD\r\n";
  std::vector<VCard> cards;
  std::vector<Problem> bad;
  readVcf(text, cards, bad);
  ASSERT_TRUE(bad.empty());
  ASSERT_EQ(cards.size(), 1u);
  const auto& p = cards[0].props;
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[1].name, "FN");
  EXPECT_EQ(p[1].value, "Jane Doe");
  EXPECT_EQ(vcardParts(p[2].value), (std::vector<std::string>{"Smith, Jones & Co", "Sales"}));
  EXPECT_EQ(p[3].name, "EMAIL");
  EXPECT_EQ(p[3].types, (std::vector<std::string>{"internet", "work"}));
  EXPECT_EQ(p[4].value, "Caf\xC3\xA9 au lait");
  EXPECT_EQ(p[4].line, 7);
  EXPECT_EQ(p[5].value, "Direct=C3=B6r");  // no quoted-printable without ENCODING
  EXPECT_EQ(p[6].types, (std::vector<std::string>{"work", "voice"}));
}

TEST(ToolsVcard, BrokenCardsAreSkipped) {
  std::vector<VCard> cards;
  std::vector<Problem> bad;
  readVcf("BEGIN:VCARD\nFN:One\nBEGIN:VCARD\nFN:Two\nno colon here\nEND:VCARD\nBEGIN:VCARD\nFN:Three\n", cards, bad);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].props[0].value, "Two");
  ASSERT_EQ(bad.size(), 3u);
  EXPECT_EQ(bad[0].line, 1);
  EXPECT_EQ(bad[1].line, 5);
  EXPECT_EQ(bad[2].line, 7);
}

TEST(ToolsVcard, CardsBecomeNameLines) {
  std::vector<VCard> cards;
  std::vector<Problem> bad;
  readVcf(
      "BEGIN:VCARD\nVERSION:4.0\nFN:Dr Ann Lee\nN:Lee;Ann;;Dr;\nORG:Lee Labs\nTITLE:Founder\n"
      "ADR;TYPE=home:;;1 Home St;Homeville;;HH1 1HH;\nADR;TYPE=work:;Unit 2;3 Work Rd;Leeds;West Yorkshire;LS1 4AB;UK\n"
      "TEL;TYPE=cell:07700 900123\nTEL;VALUE=uri;TYPE=work:tel:+44-113-496-0000\nEMAIL:ann@leelabs.example\n"
      "URL:https://leelabs.example\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:4.0\nKIND:org\nFN:Org Only Ltd\nORG:Org Only Ltd\nEND:VCARD\n",
      cards, bad);
  ASSERT_EQ(cards.size(), 2u);
  Incoming a = fromCard(cards[0]);
  const char* want[14] = {"Lee Labs",
                          "",
                          "Unit 2",
                          "3 Work Rd",
                          "Leeds",
                          "West Yorkshire",
                          "LS1 4AB",
                          "+44-113-496-0000",
                          "07700 900123",
                          "ann@leelabs.example",
                          "leelabs.example",  // https://, which the WEB button gives a bare site
                          "Dr Ann Lee",
                          "Founder",
                          ""};
  for (int n = 0; n < 14; ++n) EXPECT_EQ(a.value[n], want[n]) << kLineLabel[n];
  EXPECT_FALSE(a.hasCode);
  EXPECT_EQ(a.valueLine[7], 10);
  Incoming b = fromCard(cards[1]);
  EXPECT_EQ(b.value[0], "Org Only Ltd");
  EXPECT_EQ(b.value[11], "");
}

TEST(ToolsColumns, HeadersOfCommonExportsMatch) {
  struct Case {
    const char* name;
    std::vector<std::string> header, row;
    std::vector<std::pair<int, std::string>> want;
  };
  const Case cases[] = {
      {"a desktop mail program's export",
       {"Title", "First Name", "Middle Name", "Last Name", "Company", "Job Title", "Business Street", "Business City",
        "Business State", "Business Postal Code", "Business Phone", "Mobile Phone", "E-mail Address", "Web Page"},
       {"Mr", "John", "", "Smith", "Acme Ltd", "Buyer", "Unit 5\nMill Lane", "Leeds", "W Yorks", "LS1 1AA",
        "0113 496 0000", "07700 900000", "j@acme.example", "acme.example"},
       {{0, "Acme Ltd"},
        {2, "Unit 5"},
        {3, "Mill Lane"},
        {4, "Leeds"},
        {5, "W Yorks"},
        {6, "LS1 1AA"},
        {7, "0113 496 0000"},
        {8, "07700 900000"},
        {9, "j@acme.example"},
        {10, "acme.example"},
        {11, "Mr John Smith"},
        {12, "Buyer"}}},
      {"a web mail export",
       {"Name", "Given Name", "Family Name", "E-mail 1 - Value", "Phone 1 - Value", "Organization 1 - Name",
        "Organization 1 - Title", "Address 1 - Street", "Address 1 - City", "Address 1 - Postal Code"},
       {"Ann Lee", "", "", "ann@x.example", "+44 20 7946 0000", "Lee Labs", "CEO", "1 High St", "London", "N1 9GU"},
       {{0, "Lee Labs"},
        {3, "1 High St"},
        {4, "London"},
        {6, "N1 9GU"},
        {7, "+44 20 7946 0000"},
        {9, "ann@x.example"},
        {11, "Ann Lee"},
        {12, "CEO"}}},
      {"our address-book export",
       {"First Name", "Last Name", "Display Name", "Nickname", "Primary Email", "Work Phone", "Mobile Number",
        "Work Address", "Work Address 2", "Work City", "Work State", "Work ZipCode", "Job Title", "Organization",
        "Web Page 1"},
       {"J", "Smith", "J Smith", "", "j@x.example", "0113", "0770", "Unit 5", "Mill Lane", "Leeds", "W Yorks", "LS1",
        "Buyer", "Acme", "acme.example"},
       {{0, "Acme"},
        {2, "Unit 5"},
        {3, "Mill Lane"},
        {4, "Leeds"},
        {5, "W Yorks"},
        {6, "LS1"},
        {7, "0113"},
        {8, "0770"},
        {9, "j@x.example"},
        {10, "acme.example"},
        {11, "J Smith"},
        {12, "Buyer"}}},
      {"a plain list with a job title called Title",
       {"company", "title", "zip", "e-mail"},
       {"Acme", "Buyer", "LS1", "a@b.example"},
       {{0, "Acme"}, {6, "LS1"}, {9, "a@b.example"}, {12, "Buyer"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Columns cols;
    std::string error;
    ASSERT_TRUE(matchColumns(c.header, "", cols, error)) << error;
    Incoming in = fromRow(CsvRow{2, c.row}, cols);
    std::string want[14];
    for (const auto& [n, v] : c.want) want[n] = v;
    for (int n = 0; n < 14; ++n) EXPECT_EQ(in.value[n], want[n]) << kLineLabel[n];
  }
}

TEST(ToolsColumns, MapOverridesAndErrors) {
  std::vector<std::string> header{"Name", "City", "Postcode", "Town"};
  Columns cols;
  std::string error;
  ASSERT_TRUE(matchColumns(header, "Town=City, POSTAL CODE=Postcode,Contact Name=", cols, error)) << error;
  Incoming in = fromRow(CsvRow{2, {"Ann", "York", "YO1 7HH", "ignored"}}, cols);
  EXPECT_EQ(in.value[4], "York");
  EXPECT_EQ(in.value[6], "YO1 7HH");
  EXPECT_EQ(in.value[11], "");  // mapped to nothing
  EXPECT_EQ(cols.unused, (std::vector<std::string>{"Name", "Town"}));
  for (const char* bad : {"Nowhere=City", "Town=Nope", "Town"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(matchColumns(header, bad, cols, error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(matchColumns({"foo", "bar"}, "", cols, error));
  EXPECT_NE(error.find("--map"), std::string::npos);
}
