// JSON written as it goes, the one JSON writer of the companions: the overview page's
// data blocks and quorbanel-export's copy of a record. Strings are escaped so that the
// text may also stand inside an HTML script element: besides the quote, the backslash
// and the control characters, `<`, `>` and `&` are written as \u escapes.
#pragma once
#include <string>
#include <string_view>

void putJsonString(std::string& out, std::string_view s);
void putJsonNumber(std::string& out, long v);

// A JSON text written as it goes, its strings through putJsonString; the commas between
// members and elements are its own.
class JsonOut {
 public:
  explicit JsonOut(std::string& o) : out(o) {}
  JsonOut& open(char bracket);     // '{' or '['
  JsonOut& close(char bracket);    // '}' or ']'
  JsonOut& key(const char* name);  // a member's name; its value follows
  JsonOut& text(std::string_view s);
  JsonOut& number(long v);
  JsonOut& null();
  JsonOut& boolean(bool v);
  JsonOut& member(const char* name, long v) { return key(name).number(v); }
  JsonOut& member(const char* name, std::string_view s) { return key(name).text(s); }

 private:
  void next();
  std::string& out;
  bool first = true;  // no value yet in the open object or array
};
