#include "tabs/letters/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

#include "shell/screen.h"
#include "shell/shell.h"
#include "tabs/letters/letters.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
enum { kLetter = 0, kRegion = 1, kProfile = 2, kMedium = 3 };
enum { kBmail = 0, kPmail = 1, kEmail = 2, kPhone = 3 };

// Starts the LETTERS tab afresh on the store in the working directory.
void startLetters() {
  TabPages& pages = shellPages();
  startShell();
  for (int& s : pages.letters.choices) s = 0;
  pages.letters.litButtons = 0;
  shellApp().tab = 6;
}

void choose(int column, int row) { click(24 + 57 * column + 20, 80 + 25 * row + 10); }
void mergeOn() { click(100, 370); }

// "Www Mmm dd hh:mm:ss yyyy\n", as the C library writes a time.
bool ctimeForm(const std::string& t) {
  const std::string form = "AAA AAA #9 99:99:99 9999\n";
  if (t.size() != form.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char f = form[i], c = t[i];
    bool ok = f == 'A'   ? std::isalpha(static_cast<unsigned char>(c)) != 0
              : f == '9' ? std::isdigit(static_cast<unsigned char>(c)) != 0
              : f == '#' ? c == ' ' || std::isdigit(static_cast<unsigned char>(c))
                         : c == f;
    if (!ok) return false;
  }
  return true;
}

// The output file split into its header line and the rest; the header's time text must
// be the C library's 24-character form.
struct Output {
  std::string head, time, body;
};
Output output(const std::string& path) {
  std::string all = readFile(path);
  size_t on = all.find(" ON "), end = all.find('\n');
  Output o;
  if (on == std::string::npos || end == std::string::npos || end < on) return {all, "", ""};
  o.head = all.substr(0, on + 4);
  o.time = all.substr(on + 4, end - on - 3);
  o.body = all.substr(end + 1);
  EXPECT_TRUE(ctimeForm(o.time)) << o.time;
  return o;
}

// The letter date a merged entry carries: day, month and year of the header's time.
std::string letterDate(const std::string& time) {
  return time.substr(8, 2) + " " + time.substr(4, 3) + " " + time.substr(20, 4);
}

const std::string kSender = slot({{11, "Ann Sender (Ann) #B"}, {12, "Director"}});
}  // namespace

TEST(Mailshot, AddressBlocksWithoutMerge) {
  Workdir w;
  writeEmptyStore();
  std::string gaps = slot({{11, "Mr Gap"}, {0, "Gap Ltd"}, {4, "Leeds"}, {6, "LS1"}});
  gaps[32 * 3] = 31;  // Street longer than any line may be: empty
  gaps.replace(32 * 3 + 1, 31, std::string(31, 'X'));
  writeRecords({kSender, slot({{11, "C"}, {12, "J"}, {0, "Co"}, {2, "P"}, {3, "S"}, {4, "T"}, {5, "Cty"}, {6, "PC"}}),
                slot({{6, "AB1 2CD"}, {7, "0123"}}), slot({{7, "999"}, {9, "x@y"}}), gaps});
  writeList("geo/geolst2.dat", {2, 3, 4, 5});
  startLetters();
  choose(kRegion, 2);
  mergeOn();  // no letter text chosen: no merge
  choose(kMedium, kBmail);
  Output o = output("targets/bmail2N.txt");
  EXPECT_EQ(o.head, "# MAILSHOT LIST GEO 2 KEY -1 ON ");
  EXPECT_EQ(o.body,
            "\n\n\nC\nJ\nCo\nP\nS\nT\nCty\nPC\n\n\n\n"
            "\n\n\nAB1 2CD\n\n\n\n\n\n\n\n\n\n\n"  // one line: fourteen line ends in all
            "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"       // no address line: ten empty lines
            "\n\n\nMr Gap\nGap Ltd\nLeeds\nLS1\n\n\n\n\n\n\n\n");
}

TEST(Mailshot, MergedLettersOnePageEach) {
  Workdir w;
  writeEmptyStore();
  std::string letter;
  for (int i = 1; i <= 10; ++i) letter += "Line " + std::to_string(i) + " of the letter.\n";
  writeFile("letters/Letter3.txt", letter);
  writeRecords({kSender, slot({{11, "Mr J Smith (John) #F"}, {0, "Smith Ltd"}, {6, "S1 1AA"}}),
                slot({{11, "Ms K Brown"}, {12, "Buyer"}})});
  writeList("key/keylst1.dat", {2, 3, 2});
  startLetters();
  choose(kLetter, 3);
  choose(kProfile, 1);
  mergeOn();
  choose(kMedium, kBmail);
  Output o = output("targets/bmailN1.txt");
  EXPECT_EQ(o.head, "# MAILSHOT LIST GEO -1 KEY 1 ON ");
  std::string date = letterDate(o.time);
  std::string centre(14, '\n');  // (38 - 10) / 2
  std::string close = "Ann Sender (Ann) #B\nDirector\n\f";
  std::string smith = "\n" + date + "\n\nMr J Smith (John) #F\nSmith Ltd\nS1 1AA\n\n\n\n\n\n\n" + centre +
                      "\nDear John\n\n" + letter + "\nYours faithfully\n\n\n\n\n\n" + close;
  std::string brown = "\n" + date + "\n\nMs K Brown\nBuyer\n\n\n\n\n\n\n\n" + centre + "\nDear Ms Brown\n\n" +
                      letter + "\nYours sincerely\n\n\n\n\n\n" + close;
  EXPECT_EQ(o.body, smith + brown + smith);
  EXPECT_EQ(countLetterLines(letter), 10);
  EXPECT_EQ(letterDateOf(o.time.c_str()), date);
}

TEST(Mailshot, LetterTextsAreCentredAndCopiedByteForByte) {
  struct Case {
    const char* name;
    bool present;
    std::string text;
    int lines;
    int centre;
    std::string written;
  };
  std::string longLine(10000, 'w');
  std::string lines37, lines39;
  for (int i = 0; i < 37; ++i) lines37 += "x\n";
  lines39 = lines37 + "y\ny\n";
  const Case cases[] = {
      {"ten lines", true, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", 10, 14, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"},
      {"37 lines", true, lines37, 37, 0, lines37},
      {"39 lines", true, lines39, 39, 0, lines39},
      {"no final line end", true, "Hello\nthere", 2, 18, "Hello\nthere\n"},
      {"empty", true, "", 0, 19, "\n"},
      {"missing", false, "", 0, 19, "\n"},
      {"ends in a zero byte", true, std::string("a\nb\0", 4), 1, 18, std::string("a\nb\0\n", 5)},
      {"zero bytes and a long line", true, std::string("\0\0\n", 3) + longLine, 2, 18,
       std::string("\0\0\n", 3) + longLine + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeEmptyStore();
    if (c.present) writeFile("letters/Letter0.txt", c.text);
    writeRecords({slot({}), slot({{6, "PC"}})});
    writeList("geo/geolst0.dat", {2});
    startLetters();
    choose(kLetter, 0);
    choose(kRegion, 0);
    mergeOn();
    choose(kMedium, kBmail);
    Output o = output("targets/bmail0N.txt");
    EXPECT_EQ(countLetterLines(c.present ? c.text : ""), c.lines);
    EXPECT_EQ(o.body, '\n' + letterDate(o.time) + "\n\nPC\n\n\n\n\n\n\n\n\n" + std::string(c.centre, '\n') +
                          "\nDear Sir\n\n" + c.written + "\nYours sincerely\n\n\n\n\n\n\n\n\f");
  }
}

TEST(Salutation, FromTheContactName) {
  struct Case {
    const char* name;
    const char* salutation;
    const char* signoff;
  };
  const Case cases[] = {
      {"Mr J Smith (John) #F", "Dear John", "Yours faithfully"},
      {"Mr J Smith", "Dear Mr Smith", "Yours sincerely"},
      {"Mr J Smith #F", "Dear Mr Smith", "Yours faithfully"},
      {"Dr A B C Jones #T", "Dear Dr Jones", "Yours truly"},
      {"Mr Smith#R", "Dear Mr Smith", "Regards"},
      {"  Mr  Smith  ", "Dear Mr Smith", "Yours sincerely"},
      {"Smith #B", "Dear Smith", "Best regards"},
      {"Smith", "Dear Smith", "Yours sincerely"},
      {"Jo #K", "Dear Jo", "With kind thoughts"},
      {"Jo #f", "Dear Jo", "Yours sincerely"},  // capitals only
      {"Jo #", "Dear Jo", "Yours sincerely"},
      {"Jo #X #F", "Dear Jo", "Yours sincerely"},  // the first "#" counts
      {"", "Dear Sir", "Yours sincerely"},
      {"#", "Dear Sir", "Yours sincerely"},
      {"#F", "Dear Sir", "Yours faithfully"},
      {"()", "Dear ", "Yours sincerely"},
      {"(", "Dear (", "Yours sincerely"},
      {")", "Dear )", "Yours sincerely"},
      {") (", "Dear ) (", "Yours sincerely"},
      {"Mr (John", "Dear Mr (John", "Yours sincerely"},
      {"(Al) (Bo)", "Dear Al", "Yours sincerely"},
      {"a(b(c)d)", "Dear b(c", "Yours sincerely"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(salutationFor(c.name), c.salutation);
    EXPECT_STREQ(signOffFor(c.name), c.signoff);
  }
  std::string longest = '(' + std::string(36, 'n') + ')';  // longer than any name line, still cut
  EXPECT_EQ(salutationFor(longest.c_str()), std::string("Dear ").append(34, 'n'));
}

TEST(MailingCsv, QuotedAddressFieldsWithoutMarkUp) {
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({}), slot({{11, "Mr J Smith (John) #F"}, {0, "Bob \"The Builder\" Ltd"}, {6, "B1"}}),
                slot({{11, "(John)"}, {4, "Town"}}), slot({{11, "Mr X#F"}, {12, "\""}}), slot({}),
                slot({{11, "Plain Name"}, {2, "P"}, {3, "S"}, {5, "C"}})});
  writeList("geo/geolst4.dat", {2, 3, 4, 5, 6});
  startLetters();
  choose(kRegion, 4);
  choose(kMedium, kPmail);
  Output o = output("targets/pmail4N.txt");
  EXPECT_EQ(o.head, "# MAILING CSV LIST GEO 4 KEY -1 ON ");
  EXPECT_EQ(o.body,
            "\"Mr J Smith\",\"Bob \"\"The Builder\"\" Ltd\",\"B1\"\n"
            "\"\",\"Town\"\n"
            "\"Mr X\",\"\"\"\"\n"
            "\n"
            "\"Plain Name\",\"P\",\"S\",\"C\"\n");
}

TEST(EmailCsv, AddressBookLines) {
  Workdir w;
  writeEmptyStore();
  std::vector<std::string> slots(45, slot({}));
  slots[41] = slot({{11, "Mr J Smith (John) #F"}, {9, "j@x.com"}});
  slots[42] = slot({{9, "sir@x.com"}});
  slots[43] = slot({{11, "(J\"o)"}, {9, "a\"b@x"}});
  slots[44] = slot({{11, "Ms Brown"}});
  writeRecords(slots);
  writeList("key/keylst0.dat", {42, 43, 44, 45});
  startLetters();
  mergeOn();  // no effect on this list
  choose(kProfile, 0);
  choose(kMedium, kEmail);
  Output o = output("targets/emailN0.txt");
  EXPECT_EQ(o.head, "# EMAIL CSV LIST GEO -1 KEY 0 ON ");
  EXPECT_EQ(o.body,
            "\"\",\"\",\"000042 John\",\"\",\"j@x.com\"\n"
            "\"\",\"\",\"000043 Sir\",\"\",\"sir@x.com\"\n"
            "\"\",\"\",\"000044 J\"\"o\",\"\",\"a\"\"b@x\"\n"
            "\"\",\"\",\"000045 Ms Brown\",\"\",\"\"\n");
}

TEST(PhoneList, OneNumberPerRecordInListOrder) {
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{7, "111"}}), slot({{7, "+44 222"}}), slot({}), slot({{7, "444"}})});
  writeList("key/keylst3.dat", {4, 1, 3, 2});
  startLetters();
  choose(kProfile, 3);
  choose(kMedium, kPhone);
  Output o = output("targets/phoneN3.txt");
  EXPECT_EQ(o.head, "# PHONE LIST GEO -1 KEY 3 ON ");
  EXPECT_EQ(o.body, "444\n111\n\n+44 222\n");
}

// Both lists: the records of the region list that the profile list also holds, in
// region-list order, each written once for every equal profile entry.
TEST(PhoneList, BothListsGiveTheirIntersectionInRegionOrder) {
  Workdir w;
  writeEmptyStore();
  std::vector<std::string> slots;
  for (int r = 1; r <= 9; ++r) slots.push_back(slot({{7, 'P' + std::to_string(r)}}));
  writeRecords(slots);
  writeList("geo/geolst1.dat", {5, 2, 9, 2, 7, 8});
  writeList("key/keylst4.dat", {8, 7, 2, 3, 2});
  startLetters();
  choose(kRegion, 1);
  choose(kProfile, 4);
  choose(kMedium, kPhone);
  Output o = output("targets/phone14.txt");
  EXPECT_EQ(o.head, "# PHONE LIST GEO 1 KEY 4 ON ");
  EXPECT_EQ(o.body, "P2\nP2\nP2\nP2\nP7\nP8\n");
}

TEST(PhoneList, BadListsSelectOnlyRecordsThatExist) {
  struct Case {
    const char* name;
    std::string file;
    std::string body;
  };
  const Case cases[] = {
      {"count beyond the file", be32(100) + be32(2) + be32(1), "P2\nP1\n"},
      {"numbers outside 1..RD", be32(6) + be32(0) + be32(4) + be32(0xFFFFFFFF) + be32(0x7FFFFFFF) + be32(3), "P3\n"},
      {"count of one", be32(1) + be32(2), ""},
      {"negative count", be32(0x80000000) + be32(2), ""},
      {"cut inside a number", be32(3) + be32(2) + std::string("\0\0", 2), "P2\n"},
      {"empty file", "", ""},
      {"missing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeEmptyStore();
    writeRecords({slot({{7, "P1"}}), slot({{7, "P2"}}), slot({{7, "P3"}})});
    if (std::string(c.name) != "missing") writeFile("geo/geolst3.dat", c.file);
    startLetters();
    choose(kRegion, 3);
    choose(kMedium, kPhone);
    // A list that selects no record writes nothing and says so.
    if (c.body.empty()) {
      EXPECT_EQ(fileSize("targets/phone3N.txt"), -1);
      EXPECT_TRUE(drewText("REGION LIST 3 IS EMPTY"));
    } else {
      EXPECT_EQ(output("targets/phone3N.txt").body, c.body);
    }
  }
}

// A record made with NEW and only partly typed: the lines that still hold "NEW" (the
// phone "000") are left out of every output as empty lines are.
TEST(Generation, LinesThatStillHoldNewsPlaceholderAreLeftOut) {
  Workdir w;
  writeEmptyStore();
  writeRecords({kSender, slot({{0, "Acme Ltd"},
                               {1, "NEW"},
                               {2, "NEW"},
                               {3, "NEW"},
                               {4, "NEWCASTLE"},
                               {5, "NEW"},
                               {6, "NE1 4ST"},
                               {7, "000"},
                               {9, "NEW"},
                               {11, "NEW"},
                               {12, "NEW"}})});
  writeFile("letters/Letter1.txt", "Our news.\n");
  writeList("geo/geolst1.dat", {2});
  struct Case {
    int medium;
    bool merge;
    const char* file;
    std::string body;
  };
  const Case cases[] = {
      {kBmail, false, "targets/bmail1N.txt", "\n\n\nAcme Ltd\nNEWCASTLE\nNE1 4ST\n" + std::string(8, '\n')},
      {kBmail, true, "targets/bmail1N.txt", ""},
      {kPmail, false, "targets/pmail1N.txt", "\"Acme Ltd\",\"NEWCASTLE\",\"NE1 4ST\"\n"},
      {kEmail, false, "targets/email1N.txt", "\"\",\"\",\"000002 Sir\",\"\",\"\"\n"},
      {kPhone, false, "targets/phone1N.txt", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    startLetters();
    choose(kRegion, 1);
    if (c.merge) {
      choose(kLetter, 1);
      mergeOn();
    }
    choose(kMedium, c.medium);
    Output o = output(c.file);
    if (c.merge) {
      EXPECT_NE(o.body.find("\nDear Sir\n"), std::string::npos) << o.body;
      EXPECT_EQ(o.body.find("NEW\n"), std::string::npos) << o.body;
    } else {
      EXPECT_EQ(o.body, c.body);
    }
  }
}

TEST(Generation, NothingWithoutAListOrAMedium) {
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{7, "1"}})});
  writeList("geo/geolst0.dat", {1});
  startLetters();
  choose(kMedium, kBmail);  // no list chosen
  choose(kRegion, 0);
  choose(kMedium, 4);  // "-----"
  choose(kMedium, 4);  // and off again
  EXPECT_EQ(fileSize("targets/bmailNN.txt"), -1);
  EXPECT_EQ(fileSize("targets/     0N.txt"), -1);
  choose(kMedium, kPhone);
  EXPECT_EQ(readFile("targets/phone0N.txt").substr(0, 29), "# PHONE LIST GEO 0 KEY -1 ON ");
  unlink("targets/phone0N.txt");
  choose(kMedium, kPhone);  // unlights PHONE: nothing is generated
  EXPECT_EQ(fileSize("targets/phone0N.txt"), -1);
}

TEST(Generation, AnOutputThatCannotBeCreatedIsNamedOnce) {
  Workdir w;
  writeEmptyStore();
  writeRecords({slot({{7, "1"}})});
  writeList("geo/geolst0.dat", {1});
  rmdir("targets");
  startLetters();
  choose(kRegion, 0);
  testing::internal::CaptureStderr();
  choose(kMedium, kPhone);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot create targets/phone0N.txt\n");
  EXPECT_EQ(fileSize("targets/phone0N.txt"), -1);
  // The OUTPUT FILE entry level with PHONE: the name in red and why, no invitation to view.
  const Op* name = textAt(260, 94 + 25 * kPhone);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->s, "phone0N.txt");
  EXPECT_EQ(name->colour, kBad);
  const Op* why = textAt(335, 94 + 25 * kPhone);
  ASSERT_NE(why, nullptr);
  EXPECT_EQ(why->s, "NOT WRITTEN: NO FOLDER");
  EXPECT_EQ(why->colour, kBad);
  EXPECT_FALSE(drewText("Click to view."));
}

// The key named "Opt-outs": each medium leaves out the records that refused it
// ("Objected" refuses all), in every output, and the message line says how many. The
// output is the one that listing only the others would give. A key of another name is
// no opt-out: the output is byte for byte the one of a store without any ticks.
TEST(Mailshot, OptOutsAreLeftOutOfEachMediumAndCounted) {
  enum { kNoPost = 1, kNoPhone = 2, kNoEmail = 4, kObjected = 8 };
  auto record = [](const std::string& who, unsigned refused) {
    std::string s =
        slot({{11, "Mr " + who}, {0, who + " Ltd"}, {6, "LS1 1AA"}, {7, "0113 " + who}, {9, who + "@x.example"}});
    s[456 + 2 * 15] = 0;
    s[456 + 2 * 15 + 1] = static_cast<char>(refused);
    return s;
  };
  const std::vector<std::string> records = {kSender,
                                            record("Ann", 0),
                                            record("Bob", kNoPost),
                                            record("Cy", kNoPhone),
                                            record("Di", kNoEmail),
                                            record("Ed", kObjected)};
  struct Case {
    const char* what;
    int medium;
    bool merge;
    std::vector<int32_t> kept;  // of records 2..6
  };
  const Case cases[] = {
      {"BMAIL", kBmail, false, {2, 4, 5}}, {"MERGE", kBmail, true, {2, 4, 5}},  {"PMAIL", kPmail, false, {2, 4, 5}},
      {"EMAIL", kEmail, false, {2, 3, 4}}, {"PHONE", kPhone, false, {2, 3, 5}},
  };
  auto generate = [&](const char* keyName, const std::vector<int32_t>& listed, const Case& c) {
    Workdir w;
    writeEmptyStore();
    writeFile("letters/Letter1.txt", "Hello.\n");
    writeKeysBytes(32 * 15, keySlot(keyName));
    const char* values[] = {"No post", "No phone", "No e-mail", "Objected"};
    for (int v = 0; v < 4; ++v) writeKeysBytes(32 * (v + 16 * 15 + 16), keySlot(values[v]));
    writeRecords(records);
    writeList("geo/geolst0.dat", listed);
    startLetters();
    choose(kLetter, 1);
    choose(kRegion, 0);
    if (c.merge) mergeOn();
    clearRecorded();
    choose(kMedium, c.medium);
    std::string name = std::string("targets/") + kOutputStems[c.medium] + "0N.txt";
    int omitted = static_cast<int>(listed.size()) - static_cast<int>(c.kept.size());
    bool optOutKey = std::string(keyName).find("OPT-OUTS") != std::string::npos || std::string(keyName) == "Opt-outs";
    EXPECT_EQ(drewText(omittedText(omitted)), optOutKey && omitted > 0) << keyName;
    Output o = output(name);
    if (c.merge) {  // the date of each letter is today's: made the same for the comparison
      std::string date = letterDate(o.time);
      for (size_t at; (at = o.body.find(date)) != std::string::npos;) o.body.replace(at, date.size(), "DATE");
    }
    return o.body;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(generate("Opt-outs", {2, 3, 4, 5, 6}, c), generate("Opt-outs", c.kept, c));
    EXPECT_EQ(generate(" OPT-OUTS ", {2, 3, 4, 5, 6}, c), generate("Opt-outs", c.kept, c));  // case and blanks aside
    EXPECT_EQ(generate("Opt-out", {2, 3, 4, 5, 6}, c), generate("No such key", {2, 3, 4, 5, 6}, c));
  }
  EXPECT_EQ(omittedText(1), "1 opt-out omitted.");
  EXPECT_EQ(omittedText(12), "12 opt-outs omitted.");
}
