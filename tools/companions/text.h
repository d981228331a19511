// Text between the outside world (UTF-8) and the name lines of a record (single-byte
// ISO-8859-1 text with a length limit and, on some lines, a restricted character set).
#pragma once
#include <string>
#include <string_view>

#include "store/charset.h"  // latin1ToUtf8, the way back to UTF-8

// What a conversion had to do to a value; bits of Converted::changes.
enum : unsigned { kCut = 1, kTranslit = 2, kDropped = 4 };

struct Converted {
  std::string text;      // ISO-8859-1, at most the line's limit
  unsigned changes = 0;  // kCut | kTranslit | kDropped
};

// Which characters a name line keeps: any, code characters (capitals, digits, space,
// "+", "-"), or phone characters (digits, space, "+", "-"), as the field editor does.
enum class LineChars { Any, Code, Phone };
LineChars lineCharsFor(int line);

// A UTF-8 value made into name line `line` (0..13): transliterated where ISO-8859-1
// (or, on code and phone lines, ASCII) has no such character, control characters
// replaced by spaces, capitals on code lines, refused characters dropped, cut to the
// line's limit.
Converted toLine(std::string_view utf8, int line);
// The same for any text field of a record: its characters and its limit.
Converted toText(std::string_view utf8, LineChars kind, int limit);

// The search code made from a company or contact name: its code characters in
// capitals, runs of spaces made one, cut to 16 characters.
std::string deriveCode(std::string_view latin1);

// Whether a text is well-formed UTF-8.
bool validUtf8(std::string_view s);
// A Windows-1252 text (the usual encoding of files that are not UTF-8) as UTF-8.
std::string cp1252ToUtf8(std::string_view s);
// Text in the named character set as UTF-8 (invalid bytes become "?"); false when the
// character set is unknown.
bool charsetToUtf8(const char* charset, std::string_view s, std::string& out);

// The byte order of a UTF-16 text: told by its byte-order mark (whose bytes *mark gets),
// or, without one, by its first line, whose characters then have their zero bytes all on
// one side, as a header of ASCII names in UTF-16 has.
enum class Utf16Order { kNone, kLittleEndian, kBigEndian };
Utf16Order utf16Order(std::string_view s, size_t* mark);

// Short words for the changes, "cut, transliterated" and so on.
std::string changeWords(unsigned changes);
