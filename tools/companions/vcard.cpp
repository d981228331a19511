#include "tools/companions/vcard.h"

#include <algorithm>

#include "tools/companions/text.h"

namespace {
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return u;
}

std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return l;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string unQuotedPrintable(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int h, l;
    if (s[i] == '=' && i + 2 < s.size() && (h = hexValue(s[i + 1])) >= 0 && (l = hexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A physical line without its line end.
struct Line {
  long number;
  std::string_view text;
};

// Lines end at LF, CRLF, or a CR on its own, as the CSV reader counts them.
std::vector<Line> splitLines(std::string_view text, long n) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back({n++, text.substr(at, end - at)});
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// One logical property line from its parameters and raw value.
bool parseProp(long number, const std::string& logical, VProp& p, std::string& encoding, std::string& charset) {
  // The name and parameters end at the first colon outside double quotes.
  size_t colon = std::string::npos;
  bool quoted = false;
  for (size_t i = 0; i < logical.size(); ++i) {
    if (logical[i] == '"') quoted = !quoted;
    if (logical[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos || colon == 0) return false;
  std::string head = logical.substr(0, colon);
  p.line = number;
  p.value = logical.substr(colon + 1);
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    size_t semi = head.find(';', at);
    parts.push_back(head.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  p.name = upper(parts[0]);
  if (size_t dot = p.name.rfind('.'); dot != std::string::npos) {
    p.group = lower(p.name.substr(0, dot));
    p.name.erase(0, dot + 1);
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string key = parts[i], val;
    if (size_t eq = key.find('='); eq != std::string::npos) {
      val = key.substr(eq + 1);
      key = key.substr(0, eq);
    } else {
      val = key;
      key = "TYPE";  // vCard 2.1 bare parameters: WORK, CELL, QUOTED-PRINTABLE
      if (upper(val) == "QUOTED-PRINTABLE") key = "ENCODING";
    }
    key = upper(key);
    val.erase(std::remove(val.begin(), val.end(), '"'), val.end());
    if (key == "ENCODING") encoding = upper(val);
    else if (key == "CHARSET") charset = val;
    else if (key == "TYPE") {
      size_t s = 0;
      while (true) {
        size_t comma = val.find(',', s);
        p.types.push_back(lower(val.substr(s, comma == std::string::npos ? std::string::npos : comma - s)));
        if (comma == std::string::npos) break;
        s = comma + 1;
      }
    }
  }
  return true;
}
}  // namespace

void readVcf(std::string_view text, std::vector<VCard>& cards, std::vector<Problem>& bad, long firstLine) {
  std::vector<Line> lines = splitLines(text, firstLine);
  VCard card{};
  bool inCard = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    long number = lines[i].number;
    std::string logical(lines[i].text);
    // Folded lines: a line end followed by a space or a tab continues the line.
    while (i + 1 < lines.size() && !lines[i + 1].text.empty() &&
           (lines[i + 1].text[0] == ' ' || lines[i + 1].text[0] == '\t'))
      logical.append(lines[++i].text.substr(1));
    if (logical.find_first_not_of(" \t") == std::string::npos) continue;
    VProp p;
    std::string encoding, charset;
    if (!parseProp(number, logical, p, encoding, charset)) {
      if (inCard) bad.push_back({number, "no property (NAME:value) on this line; line skipped"});
      continue;
    }
    if (encoding == "QUOTED-PRINTABLE") {
      // Soft line breaks: a value line ending in "=" goes on in the next line.
      while (!p.value.empty() && p.value.back() == '=' && i + 1 < lines.size()) {
        p.value.pop_back();
        p.value.append(lines[++i].text);
      }
      p.value = unQuotedPrintable(p.value);
    } else if (encoding == "B" || encoding == "BASE64") {
      p.value.clear();  // photos and keys: nothing a name line can hold
    }
    if (!charset.empty() && upper(charset) != "UTF-8") {
      std::string utf8;
      if (charsetToUtf8(charset.c_str(), p.value, utf8)) p.value = utf8;
    }
    if (!validUtf8(p.value)) p.value = cp1252ToUtf8(p.value);
    std::string value = upper(p.value);
    if (p.name == "BEGIN" && value == "VCARD") {
      if (inCard) bad.push_back({card.line, "card without END:VCARD; card skipped"});
      card = VCard{number, {}};
      inCard = true;
    } else if (p.name == "END" && value == "VCARD" && inCard) {
      cards.push_back(std::move(card));
      card = VCard{};
      inCard = false;
    } else if (inCard) {
      card.props.push_back(std::move(p));
    }
  }
  if (inCard) bad.push_back({card.line, "card without END:VCARD; card skipped"});
}

namespace {
// Undoes the escapes of a value, splitting it at unescaped semicolons when `split`.
std::vector<std::string> unescape(std::string_view value, bool split) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      char n = value[++i];
      parts.back() += n == 'n' || n == 'N' ? '\n' : n;
    } else if (c == ';' && split) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}
}  // namespace

std::vector<std::string> vcardParts(std::string_view value) { return unescape(value, true); }
std::string vcardText(std::string_view value) { return unescape(value, false)[0]; }

std::vector<std::vector<std::string>> vcardLists(std::string_view value) {
  std::vector<std::vector<std::string>> parts(1, std::vector<std::string>(1));
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      char n = value[++i];
      parts.back().back() += n == 'n' || n == 'N' ? '\n' : n;
    } else if (c == ';') {
      parts.emplace_back(1);
    } else if (c == ',') {
      parts.back().emplace_back();
    } else {
      parts.back().back() += c;
    }
  }
  return parts;
}

std::string vcardEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') continue;
    out += c;
  }
  return out;
}

void putVcardLine(std::string& out, std::string_view nameAndParams, std::string_view value) {
  std::string line(nameAndParams);
  line += ':';
  line += value;
  size_t at = 0, width = 75;
  while (line.size() - at > width) {
    size_t cut = at + width;
    while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    out.append(line, at, cut - at);
    out += "\r\n ";
    at = cut;
    width = 74;  // the leading space of a continuation counts
  }
  out.append(line, at, std::string::npos);
  out += "\r\n";
}
