#include "tools/companions/json.h"

#include <charconv>

void putJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // the start of the run of characters that need no escape
  for (size_t i = 0; i < s.size(); ++i) {
    auto u = static_cast<unsigned char>(s[i]);
    if (u >= 0x20 && u != '"' && u != '\\' && u != '<' && u != '>' && u != '&') continue;
    out.append(s, plain, i - plain);
    plain = i + 1;
    if (u == '"' || u == '\\') {
      out += '\\';
      out += s[i];
    } else {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

void JsonOut::next() {
  if (!first) out += ',';
  first = false;
}

JsonOut& JsonOut::open(char bracket) {
  next();
  out += bracket;
  first = true;
  return *this;
}

JsonOut& JsonOut::close(char bracket) {
  out += bracket;
  first = false;
  return *this;
}

JsonOut& JsonOut::key(const char* name) {
  next();
  putJsonString(out, name);
  out += ':';
  first = true;  // the value takes no comma
  return *this;
}

JsonOut& JsonOut::text(std::string_view s) {
  next();
  putJsonString(out, s);
  return *this;
}

void putJsonNumber(std::string& out, long v) {
  char b[24];
  out.append(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
}

JsonOut& JsonOut::number(long v) {
  next();
  putJsonNumber(out, v);
  return *this;
}

JsonOut& JsonOut::null() {
  next();
  out += "null";
  return *this;
}

JsonOut& JsonOut::boolean(bool v) {
  next();
  out += v ? "true" : "false";
  return *this;
}
