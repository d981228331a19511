// Text between the store's single bytes (Latin-1) and the desktop's UTF-8.
#pragma once
#include <string>
#include <string_view>
#include <vector>

std::string latin1ToUtf8(std::string_view latin1);
// The characters of UTF-8 text as code points; a malformed sequence counts as -1, a
// character that no field takes.
std::vector<int> utf8CodePoints(std::string_view utf8);

// One table of stand-ins for the characters a narrower character set lacks, which the
// import and the field editor share: first a few of our own (the Hungarian letters with
// a double acute as the Latin-1 letters with a diaeresis, ő as ö; every dash and the
// minus sign as "-"), then the transliteration of the C.UTF-8 locale (accents dropped
// where the narrower set has no such letter, Ł as L, € as EUR, curly quotes as '"',
// ligatures spelt out). A character that neither knows becomes "?".
enum class Narrowing { kUtf8ToLatin1, kUtf8ToAscii, kLatin1ToAscii };
struct Narrowed {
  std::string text;
  long standIns = 0;  // characters replaced by a stand-in or by "?"
  long invalid = 0;   // bytes that are no character of the input's set, left out
};
Narrowed narrowText(std::string_view in, Narrowing how);
// The Latin-1 stand-in of one character (a code point above 255) by that table; "" when
// it has none (emoji, CJK and the like). A Latin-1 character stands for itself.
std::string latin1StandIn(int code);

// Runs an iconv conversion over the whole input. Returns the irreversible conversions
// iconv counted; an input byte it cannot convert is counted in *bad and replaced by
// `repl` (left out when 0).
long iconvAll(void* cd, std::string_view in, std::string& out, long* bad, char repl = 0);
