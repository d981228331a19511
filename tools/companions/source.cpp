#include "tools/companions/source.h"

#include <algorithm>

namespace {
// Targets of a header name beyond the fourteen name lines.
enum Target {
  kPrefix = 14, kFirst, kMiddle, kLast, kSuffix,  // parts of the contact name
  kFull,     // a full or display name
  kAddress,  // an address line
  kTitle,    // "Title": the title before a name when the file has name parts, else the job title
};

struct Alias {
  const char* name;  // normalised header name
  int target;
};
// Header names of the usual address-book exports and of our own, in order of preference
// within each target. The labels of the ADDRESS form come first.
constexpr Alias kAliases[] = {
    {"companyname", 0}, {"company", 0}, {"organization", 0}, {"organisation", 0}, {"organizationname", 0},
    {"organization1name", 0}, {"org", 0}, {"business", 0}, {"businessname", 0}, {"employer", 0},
    {"searchcode", 1},
    {"premisesname", 2}, {"premises", 2}, {"building", 2}, {"buildingname", 2},
    {"street", 3},
    {"town", 4}, {"city", 4}, {"businesscity", 4}, {"workcity", 4}, {"address1city", 4}, {"posttown", 4},
    {"locality", 4},
    {"county", 5}, {"state", 5}, {"region", 5}, {"province", 5}, {"businessstate", 5}, {"workstate", 5},
    {"address1region", 5},
    {"postalcode", 6}, {"postcode", 6}, {"zip", 6}, {"zipcode", 6}, {"businesspostalcode", 6},
    {"workzipcode", 6}, {"workpostalcode", 6}, {"address1postalcode", 6},
    {"phonenumber", 7}, {"businessphone", 7}, {"workphone", 7}, {"phone", 7}, {"telephone", 7}, {"tel", 7},
    {"telephonenumber", 7}, {"companymainphone", 7}, {"primaryphone", 7}, {"phone1value", 7},
    {"businessphone2", 7},
    {"mobilephone", 8}, {"mobile", 8}, {"mobilenumber", 8}, {"cell", 8}, {"cellphone", 8}, {"cellular", 8},
    {"cellularnumber", 8},
    {"emailaddr", 9}, {"emailaddress", 9}, {"email", 9}, {"primaryemail", 9}, {"email1value", 9},
    {"email1", 9}, {"mail", 9}, {"email2address", 9}, {"secondaryemail", 9},
    {"website", 10}, {"webpage", 10}, {"webpage1", 10}, {"url", 10}, {"website1value", 10}, {"homepage", 10},
    {"webaddress", 10}, {"web", 10}, {"webpage2", 10},
    {"contactname", 11}, {"contact", 11},
    {"jobtitle", 12}, {"position", 12}, {"role", 12}, {"organizationtitle", 12}, {"organization1title", 12},
    {"crossref", 13}, {"crossreference", 13},
    {"prefix", kPrefix}, {"nameprefix", kPrefix}, {"salutation", kPrefix},
    {"firstname", kFirst}, {"givenname", kFirst}, {"forename", kFirst},
    {"middlename", kMiddle}, {"additionalname", kMiddle},
    {"lastname", kLast}, {"familyname", kLast}, {"surname", kLast},
    {"suffix", kSuffix}, {"namesuffix", kSuffix},
    {"fullname", kFull}, {"name", kFull}, {"displayname", kFull},
    {"addressline1", kAddress}, {"address1", kAddress}, {"address1street", kAddress}, {"businessstreet", kAddress},
    {"workaddress", kAddress}, {"address", kAddress}, {"streetaddress", kAddress},
    {"addressline2", kAddress}, {"address2", kAddress}, {"businessstreet2", kAddress}, {"workaddress2", kAddress},
    {"addressline3", kAddress}, {"address3", kAddress}, {"businessstreet3", kAddress},
    {"title", kTitle},
};

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Column number of a header name: an exact match ignoring case first, then by normal name.
int findColumn(const std::vector<std::string>& header, const std::string& name) {
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (size_t i = 0; i < header.size(); ++i)
    if (same(trimmed(header[i]), trimmed(name))) return static_cast<int>(i);
  for (size_t i = 0; i < header.size(); ++i)
    if (normalName(header[i]) == normalName(name) && !normalName(name).empty()) return static_cast<int>(i);
  return -1;
}

// The first of the columns that is not empty in this row.
std::string firstOf(const CsvRow& row, const std::vector<int>& cols) {
  for (int c : cols)
    if (c < static_cast<int>(row.fields.size()) && !trimmed(row.fields[c]).empty()) return row.fields[c];
  return {};
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// Address lines, each perhaps holding line breaks, as premises and street.
void splitAddress(const std::vector<std::string>& lines, bool premises, bool street, Incoming& in) {
  std::vector<std::string> pieces;
  for (const std::string& l : lines) {
    size_t at = 0;
    while (at <= l.size()) {
      size_t end = l.find_first_of("\r\n", at);
      if (end == std::string::npos) end = l.size();
      std::string piece = trimmed(l.substr(at, end - at));
      if (!piece.empty()) pieces.push_back(piece);
      at = end + 1;
    }
  }
  if (pieces.empty()) return;
  if (premises && street) {
    in.value[3] = pieces.back();
    pieces.pop_back();
    in.value[2] = joined(pieces, ", ");
  } else if (street) {
    in.value[3] = joined(pieces, ", ");
  } else if (premises) {
    in.value[2] = joined(pieces, ", ");
  }
}

std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string normalName(const std::string& s) {
  std::string n;
  for (unsigned char c : s)
    if (std::isalnum(c) && c < 0x80) n += static_cast<char>(std::tolower(c));
  return n;
}

bool matchColumns(const std::vector<std::string>& header, const std::string& map, Columns& cols,
                  std::string& error) {
  cols = Columns{};
  std::vector<bool> taken(header.size(), false);
  int mapped[14];
  std::fill(mapped, mapped + 14, -2);  // -2 not mapped, -1 mapped to nothing
  size_t at = 0;
  while (at < map.size()) {
    size_t comma = map.find(',', at);
    if (comma == std::string::npos) comma = map.size();
    std::string item = map.substr(at, comma - at);
    at = comma + 1;
    if (trimmed(item).empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
      error = "--map: \"" + item + "\" is not LINE=COLUMN";
      return false;
    }
    std::string line = trimmed(item.substr(0, eq)), column = trimmed(item.substr(eq + 1));
    int t = -1;
    for (int n = 0; n < 14; ++n)
      if (normalName(kLineLabel[n]) == normalName(line)) t = n;
    if (t < 0) {
      error = "--map: \"" + line + "\" is no name line (the lines are";
      for (const char* l : kLineLabel) error += std::string(l == kLineLabel[0] ? " " : ", ") + l;
      error += ")";
      return false;
    }
    int c = column.empty() ? -1 : findColumn(header, column);
    if (!column.empty() && c < 0) {
      error = "--map: the file has no column \"" + column + "\"";
      return false;
    }
    mapped[t] = c;
    if (c >= 0) taken[c] = true;
  }

  bool hasParts = false;
  std::vector<int> titles;
  std::vector<bool> used = taken;
  for (const Alias& a : kAliases) {
    for (size_t i = 0; i < header.size(); ++i) {
      if (used[i] || normalName(header[i]) != a.name) continue;
      int c = static_cast<int>(i);
      used[i] = true;
      if (a.target < 14) cols.line[a.target].push_back(c);
      else if (a.target <= kSuffix) cols.nameParts[a.target - kPrefix].push_back(c);
      else if (a.target == kFull) cols.fullName.push_back(c);
      else if (a.target == kAddress) cols.address.push_back(c);
      else titles.push_back(c);
      hasParts |= a.target >= kFirst && a.target <= kLast;
    }
  }
  for (int c : titles) (hasParts ? cols.nameParts[0] : cols.line[12]).push_back(c);
  cols.composite[2] = cols.composite[3] = cols.composite[11] = true;
  for (int t = 0; t < 14; ++t) {
    if (mapped[t] == -2) continue;
    cols.line[t].clear();
    if (mapped[t] >= 0) cols.line[t].push_back(mapped[t]);
    cols.composite[t] = false;
  }
  bool any = false;
  for (const auto& l : cols.line) any |= !l.empty();
  for (const auto& p : cols.nameParts) any |= !p.empty();
  any |= !cols.fullName.empty() || !cols.address.empty();
  // A column is unused when nothing that survived the map takes from it.
  std::vector<bool> feeds(header.size(), false);
  auto mark = [&](const std::vector<int>& v, bool on) {
    for (int c : v) feeds[c] = feeds[c] || on;
  };
  for (const auto& l : cols.line) mark(l, true);
  for (const auto& p : cols.nameParts) mark(p, cols.composite[11]);
  mark(cols.fullName, cols.composite[11]);
  mark(cols.address, cols.composite[2] || cols.composite[3]);
  for (size_t i = 0; i < header.size(); ++i)
    if (!feeds[i]) cols.unused.push_back(header[i]);
  if (!any) {
    error = "no column of the header matches a name line; name them with --map LINE=COLUMN";
    return false;
  }
  return true;
}

Incoming fromRow(const CsvRow& row, const Columns& cols) {
  Incoming in;
  in.line = row.line;
  std::fill(in.valueLine, in.valueLine + 14, row.line);
  for (int n = 0; n < 14; ++n) in.value[n] = firstOf(row, cols.line[n]);
  in.hasCode = !cols.line[1].empty();
  if (cols.composite[11] && trimmed(in.value[11]).empty()) {
    std::vector<std::string> parts;
    for (const auto& p : cols.nameParts) parts.push_back(trimmed(firstOf(row, p)));
    in.value[11] = joined(parts, " ");
    if (in.value[11].empty()) in.value[11] = firstOf(row, cols.fullName);
  }
  bool premises = cols.composite[2] && cols.line[2].empty(), street = cols.composite[3] && cols.line[3].empty();
  if (premises || street) {
    std::vector<std::string> lines;
    for (int c : cols.address) lines.push_back(firstOf(row, {c}));
    splitAddress(lines, premises, street, in);
  }
  return in;
}

namespace {
bool hasType(const VProp& p, const char* t) { return std::find(p.types.begin(), p.types.end(), t) != p.types.end(); }

// The property of that name that fits best: a lower rank is better, -1 never fits.
const VProp* best(const VCard& card, const char* name, int (*rank)(const VProp&)) {
  const VProp* found = nullptr;
  int foundRank = 0;
  for (const VProp& p : card.props) {
    if (p.name != name) continue;
    int r = rank(p);
    if (r < 0) continue;
    if (!found || r < foundRank) {
      found = &p;
      foundRank = r;
    }
  }
  return found;
}

int anyRank(const VProp& p) { return hasType(p, "pref") ? 0 : 1; }
int workRank(const VProp& p) { return hasType(p, "work") ? 0 : hasType(p, "pref") ? 1 : hasType(p, "home") ? 3 : 2; }
int phoneRank(const VProp& p) {
  for (const char* t : {"cell", "fax", "pager", "textphone"})
    if (hasType(p, t)) return -1;
  return workRank(p);
}
int mobileRank(const VProp& p) { return hasType(p, "cell") ? workRank(p) : -1; }

std::string withoutScheme(std::string v, const char* scheme) {
  size_t n = std::char_traits<char>::length(scheme);
  if (lowerAscii(v.substr(0, n)) == scheme) v.erase(0, n);
  return v;
}
}  // namespace

Incoming fromCard(const VCard& card) {
  Incoming in;
  in.line = card.line;
  std::fill(in.valueLine, in.valueLine + 14, card.line);
  auto put = [&](int n, const VProp* p, std::string v) {
    if (!p) return;
    in.value[n] = std::move(v);
    in.valueLine[n] = p->line;
  };
  const VProp* org = best(card, "ORG", anyRank);
  std::string company = org ? vcardParts(org->value)[0] : std::string();
  put(0, org, company);
  const VProp* code = best(card, "X-QUORBANEL-SEARCH-CODE", anyRank);
  put(1, code, code ? vcardText(code->value) : "");
  in.hasCode = code != nullptr;
  if (const VProp* adr = best(card, "ADR", workRank)) {
    std::vector<std::string> a = vcardParts(adr->value);
    a.resize(7);
    // The extended address is the premises; without one, a street of several lines
    // gives its last line as the street and the others as the premises.
    std::string street = a[2].empty() ? a[0] : a[2];
    if (a[1].empty()) {
      splitAddress({street}, true, true, in);
    } else {
      splitAddress({a[1]}, true, false, in);
      splitAddress({street}, false, true, in);
    }
    in.valueLine[2] = in.valueLine[3] = adr->line;
    put(4, adr, a[3]);
    put(5, adr, a[4]);
    put(6, adr, a[5]);
  }
  const VProp* tel = best(card, "TEL", phoneRank);
  put(7, tel, tel ? withoutScheme(vcardText(tel->value), "tel:") : "");
  const VProp* cell = best(card, "TEL", mobileRank);
  put(8, cell, cell ? withoutScheme(vcardText(cell->value), "tel:") : "");
  const VProp* mail = best(card, "EMAIL", workRank);
  put(9, mail, mail ? withoutScheme(vcardText(mail->value), "mailto:") : "");
  const VProp* url = best(card, "URL", workRank);
  put(10, url, url ? vcardText(url->value) : "");
  // The contact: the formatted name, else the structured one; none on a card that
  // stands for an organisation.
  const VProp* kind = best(card, "KIND", anyRank);
  bool organisation = kind && lowerAscii(vcardText(kind->value)) == "org";
  if (const VProp* fn = best(card, "FN", anyRank); fn && !organisation) {
    std::string name = vcardText(fn->value);
    if (name != company) put(11, fn, name);
  } else if (const VProp* n = best(card, "N", anyRank); n && !organisation) {
    std::vector<std::string> p = vcardParts(n->value);
    p.resize(5);
    put(11, n, joined({trimmed(p[3]), trimmed(p[1]), trimmed(p[2]), trimmed(p[0]), trimmed(p[4])}, " "));
  }
  const VProp* title = best(card, "TITLE", anyRank);
  if (!title) title = best(card, "ROLE", anyRank);
  put(12, title, title ? vcardText(title->value) : "");
  const VProp* xref = best(card, "X-QUORBANEL-CROSS-REF", anyRank);
  put(13, xref, xref ? vcardText(xref->value) : "");
  return in;
}
