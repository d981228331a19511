#include "tools/companions/source.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "store/postcode.h"
#include "tools/companions/contactname.h"

namespace {
// Targets of a header name beyond the fourteen name lines.
enum Target {
  kPrefix = 14,
  kFirst,
  kMiddle,
  kLast,
  kSuffix,       // parts of the contact name
  kFull,         // a full or display name
  kAddress,      // an address line
  kTitle,        // "Title": the title before a name when the file has name parts, else the job title
  kHomeAddress,  // a line of the home address
  kMorePhone,    // a second phone number
  kRepeat,       // a column repeating others: an address written out whole, an e-mail's display name
  kNote,         // a column of notes: kept in the notes file, never reported as not used
  kHome = 100,   // kHome + n: name line n of the home address or the home phone
};

struct Alias {
  const char* name;  // normalised header name
  int target;
};
// Header names of the usual address-book exports and of our own, in order of preference
// within each target. The labels of the ADDRESS form come first.
constexpr Alias kAliases[] = {
    {"companyname", 0},
    {"company", 0},
    {"organization", 0},
    {"organisation", 0},
    {"organisationname", 0},
    {"companyorganization", 0},
    {"companyorganisation", 0},
    {"accountname", 0},
    {"account", 0},
    {"firm", 0},
    {"firmname", 0},
    {"organizationname", 0},
    {"organization1name", 0},
    {"org", 0},
    {"business", 0},
    {"businessname", 0},
    {"employer", 0},
    {"searchcode", 1},
    {"premisesname", 2},
    {"premises", 2},
    {"building", 2},
    {"buildingname", 2},
    {"address1extendedaddress", 2},
    {"address2extendedaddress", 2},
    {"street", 3},
    {"town", 4},
    {"city", 4},
    {"businesscity", 4},
    {"workcity", 4},
    {"address1city", 4},
    {"mailingcity", 4},
    {"towncity", 4},
    {"citytown", 4},
    {"posttown", 4},
    {"locality", 4},
    {"county", 5},
    {"state", 5},
    {"stateregion", 5},
    {"stateprovince", 5},
    {"stateorprovince", 5},
    {"provinceregion", 5},
    {"countystate", 5},
    {"mailingstate", 5},
    {"mailingstateprovince", 5},
    {"region", 5},
    {"province", 5},
    {"businessstate", 5},
    {"workstate", 5},
    {"address1region", 5},
    {"postalcode", 6},
    {"postcode", 6},
    {"zip", 6},
    {"zipcode", 6},
    {"businesspostalcode", 6},
    {"workzipcode", 6},
    {"workpostalcode", 6},
    {"address1postalcode", 6},
    {"zippostalcode", 6},
    {"postalzipcode", 6},
    {"mailingzip", 6},
    {"mailingzippostalcode", 6},
    {"mailingpostalcode", 6},
    {"postcodezip", 6},
    {"phonenumber", 7},
    {"businessphone", 7},
    {"workphone", 7},
    {"phone", 7},
    {"telephone", 7},
    {"tel", 7},
    {"telephonenumber", 7},
    {"companymainphone", 7},
    {"primaryphone", 7},
    {"phone1value", 7},
    {"businessphone2", 7},
    {"mobilephone", 8},
    {"mobile", 8},
    {"mobilenumber", 8},
    {"cell", 8},
    {"cellphone", 8},
    {"cellular", 8},
    {"cellularnumber", 8},
    {"mobilephonenumber", 8},
    {"cellphonenumber", 8},
    {"cellnumber", 8},
    {"mobiletelephone", 8},
    {"mobiletelephonenumber", 8},
    {"emailaddr", 9},
    {"emailaddress", 9},
    {"email", 9},
    {"primaryemail", 9},
    {"workemail", 9},
    {"businessemail", 9},
    {"emailaddresswork", 9},
    {"email1value", 9},
    {"email1", 9},
    {"mail", 9},
    {"email2address", 9},
    {"secondaryemail", 9},
    {"website", 10},
    {"webpage", 10},
    {"webpage1", 10},
    {"url", 10},
    {"website1value", 10},
    {"homepage", 10},
    {"webaddress", 10},
    {"web", 10},
    {"websiteurl", 10},
    {"weburl", 10},
    {"companywebsite", 10},
    {"websiteaddress", 10},
    {"companyurl", 10},
    {"webpage2", 10},
    {"contactname", 11},
    {"contact", 11},
    {"jobtitle", 12},
    {"position", 12},
    {"role", 12},
    {"organizationtitle", 12},
    {"organization1title", 12},
    {"jobposition", 12},
    {"jobrole", 12},
    {"designation", 12},
    {"occupation", 12},
    {"businesstitle", 12},
    {"worktitle", 12},
    {"positiontitle", 12},
    {"crossref", 13},
    {"crossreference", 13},
    {"prefix", kPrefix},
    {"nameprefix", kPrefix},
    {"salutation", kPrefix},
    {"firstname", kFirst},
    {"givenname", kFirst},
    {"forename", kFirst},
    {"middlename", kMiddle},
    {"additionalname", kMiddle},
    {"lastname", kLast},
    {"familyname", kLast},
    {"surname", kLast},
    {"suffix", kSuffix},
    {"namesuffix", kSuffix},
    {"fullname", kFull},
    {"name", kFull},
    {"displayname", kFull},
    {"addressline1", kAddress},
    {"address1", kAddress},
    {"address1street", kAddress},
    {"businessstreet", kAddress},
    {"workaddress", kAddress},
    {"address", kAddress},
    {"streetaddress", kAddress},
    {"mailingstreet", kAddress},
    {"street1", kAddress},
    {"streetaddress1", kAddress},
    {"streetline1", kAddress},
    {"addressline2", kAddress},
    {"address2", kAddress},
    {"businessstreet2", kAddress},
    {"workaddress2", kAddress},
    {"streetaddress2", kAddress},
    {"street2", kAddress},
    {"streetline2", kAddress},
    {"mailingstreet2", kAddress},
    {"addressline3", kAddress},
    {"address3", kAddress},
    {"businessstreet3", kAddress},
    {"streetaddress3", kAddress},
    {"street3", kAddress},
    {"streetline3", kAddress},
    {"mailingstreet3", kAddress},
    {"title", kTitle},
    {"homestreet", kHomeAddress},
    {"homeaddress", kHomeAddress},
    {"homeaddress1", kHomeAddress},
    {"homestreet2", kHomeAddress},
    {"homeaddress2", kHomeAddress},
    {"homestreet3", kHomeAddress},
    {"homecity", kHome + 4},
    {"hometown", kHome + 4},
    {"homestate", kHome + 5},
    {"homecounty", kHome + 5},
    {"homeregion", kHome + 5},
    {"homepostalcode", kHome + 6},
    {"homezipcode", kHome + 6},
    {"homezip", kHome + 6},
    {"homepostcode", kHome + 6},
    {"homephone", kHome + 7},
    {"hometelephone", kHome + 7},
    {"phone2value", kMorePhone},
    {"phone3value", kMorePhone},
    {"phone4value", kMorePhone},
    {"phone5value", kMorePhone},
    {"otherphone", kMorePhone},
    {"address1formatted", kRepeat},
    {"address2formatted", kRepeat},
    {"address3formatted", kRepeat},
    {"emaildisplayname", kRepeat},
    {"email2displayname", kRepeat},
    {"email3displayname", kRepeat},
    {"notes", kNote},
    {"note", kNote},
    {"email2value", 9},
    {"homeemail", 9},
    {"personalemail", 9},
    {"privateemail", 9},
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

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

std::string joinedWords(const std::vector<std::string>& words) { return joined(words, " "); }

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

// Counties of the UK (the ceremonial and former postal ones, and the "County" forms of
// Northern Ireland's), told apart from a post town in a free-text address. Those that are
// post towns as well (Bristol, Durham) are left out.
constexpr const char* kCounties[] = {"Bedfordshire",
                                     "Berkshire",
                                     "Buckinghamshire",
                                     "Cambridgeshire",
                                     "Cheshire",
                                     "Cornwall",
                                     "Cumbria",
                                     "Cumberland",
                                     "Derbyshire",
                                     "Devon",
                                     "Dorset",
                                     "County Durham",
                                     "East Riding of Yorkshire",
                                     "East Yorkshire",
                                     "East Sussex",
                                     "Essex",
                                     "Gloucestershire",
                                     "Greater London",
                                     "Greater Manchester",
                                     "Hampshire",
                                     "Herefordshire",
                                     "Hertfordshire",
                                     "Isle of Wight",
                                     "Kent",
                                     "Lancashire",
                                     "Leicestershire",
                                     "Lincolnshire",
                                     "Merseyside",
                                     "Middlesex",
                                     "Norfolk",
                                     "North Yorkshire",
                                     "Northamptonshire",
                                     "Northumberland",
                                     "Nottinghamshire",
                                     "Oxfordshire",
                                     "Rutland",
                                     "Shropshire",
                                     "Somerset",
                                     "South Yorkshire",
                                     "Staffordshire",
                                     "Suffolk",
                                     "Surrey",
                                     "Tyne and Wear",
                                     "Warwickshire",
                                     "West Midlands",
                                     "West Sussex",
                                     "West Yorkshire",
                                     "Westmorland",
                                     "Wiltshire",
                                     "Worcestershire",
                                     "Avon",
                                     "Cleveland",
                                     "Humberside",
                                     "Huntingdonshire",
                                     "Clwyd",
                                     "Dyfed",
                                     "Gwent",
                                     "Gwynedd",
                                     "Mid Glamorgan",
                                     "South Glamorgan",
                                     "West Glamorgan",
                                     "Powys",
                                     "Isle of Anglesey",
                                     "Anglesey",
                                     "Carmarthenshire",
                                     "Ceredigion",
                                     "Denbighshire",
                                     "Flintshire",
                                     "Monmouthshire",
                                     "Pembrokeshire",
                                     "Vale of Glamorgan",
                                     "Aberdeenshire",
                                     "Angus",
                                     "Argyll",
                                     "Argyll and Bute",
                                     "Ayrshire",
                                     "Banffshire",
                                     "Berwickshire",
                                     "Caithness",
                                     "Clackmannanshire",
                                     "Dumfriesshire",
                                     "Dumfries and Galloway",
                                     "Dunbartonshire",
                                     "East Lothian",
                                     "Fife",
                                     "Highland",
                                     "Inverness-shire",
                                     "Kincardineshire",
                                     "Kinross-shire",
                                     "Kirkcudbrightshire",
                                     "Lanarkshire",
                                     "Midlothian",
                                     "Moray",
                                     "Nairnshire",
                                     "Orkney",
                                     "Peeblesshire",
                                     "Perthshire",
                                     "Perth and Kinross",
                                     "Renfrewshire",
                                     "Ross-shire",
                                     "Roxburghshire",
                                     "Scottish Borders",
                                     "Selkirkshire",
                                     "Shetland",
                                     "Stirlingshire",
                                     "Sutherland",
                                     "West Lothian",
                                     "Wigtownshire",
                                     "County Antrim",
                                     "County Armagh",
                                     "County Down",
                                     "County Fermanagh",
                                     "County Londonderry",
                                     "County Tyrone",
                                     "Co Antrim",
                                     "Co Armagh",
                                     "Co Down",
                                     "Co Fermanagh",
                                     "Co Londonderry",
                                     "Co Tyrone"};
// The last word of a street's name, after which a free-text address of one part goes on
// with the post town: "12 Market Street Hebden Bridge".
constexpr const char* kStreetWords[] = {
    "street", "st",    "road",   "rd",       "lane",      "ln",        "avenue",  "ave",       "way",
    "close",  "drive", "place",  "square",   "terrace",   "crescent",  "gardens", "grove",     "row",
    "walk",   "court", "parade", "mews",     "green",     "hill",      "park",    "rise",      "yard",
    "wharf",  "quay",  "gate",   "broadway", "boulevard", "esplanade", "parkway", "embankment"};

bool oneOf(const std::string& s, std::span<const char* const> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) {
    return s.size() == std::strlen(n) && std::equal(s.begin(), s.end(), n, [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  });
}

// A single free-text address ("12 Market Street  Hebden Bridge  HX7 8AD  GB"), when the
// row has no town and no postcode of its own: split into parts at line breaks, commas and
// runs of blanks, the UK postcode found in it (the last postcode-shaped words), the post
// town the part before it, a county before that when it is one, the street and the
// premises before them. What follows the postcode (a country) is returned for the notes.
// False, changing nothing, when it holds no postcode.
bool splitFreeAddress(const std::vector<std::string>& lines, Incoming& in, std::string& rest) {
  std::vector<std::vector<std::string>> parts;  // the words of each part
  for (const std::string& l : lines) {
    std::string piece;
    auto endPart = [&] {
      std::vector<std::string> words;
      for (size_t at = 0; at < piece.size();) {
        size_t end = std::min(piece.find(' ', at), piece.size());
        if (end > at) words.push_back(piece.substr(at, end - at));
        at = end + 1;
      }
      if (!words.empty()) parts.push_back(words);
      piece.clear();
    };
    for (size_t i = 0; i < l.size(); ++i) {
      char c = l[i] == '\t' ? ' ' : l[i];
      if (c == '\n' || c == '\r' || c == ',' || c == ';' || (c == ' ' && i + 1 < l.size() && l[i + 1] == ' ')) {
        endPart();
        while (i + 1 < l.size() && l[i + 1] == ' ') ++i;
      } else {
        piece += c;
      }
    }
    endPart();
  }
  // The last postcode: two words ("HX7", "8AD") or one ("HX78AD").
  size_t part = parts.size(), word = 0, taken = 0;
  for (size_t p = parts.size(); p-- > 0 && part == parts.size();) {
    const std::vector<std::string>& w = parts[p];
    for (size_t i = w.size(); i-- > 0;) {
      if (i > 0 && w[i].size() == 3 && !postcodeStandardForm(w[i - 1] + " " + w[i]).empty()) {
        part = p, word = i - 1, taken = 2;
        break;
      }
      if (w[i].size() >= 5 && !postcodeStandardForm(w[i]).empty()) {
        part = p, word = i, taken = 1;
        break;
      }
    }
  }
  if (part == parts.size()) return false;
  std::vector<std::string>& at = parts[part];
  std::string code;
  for (size_t i = word; i < word + taken; ++i) code += at[i];
  in.value[6] = postcodeStandardForm(code);
  std::vector<std::string> after(at.begin() + static_cast<long>(word + taken), at.end());
  rest = joinedWords(after);
  for (size_t p = part + 1; p < parts.size(); ++p) rest += (rest.empty() ? "" : ", ") + joinedWords(parts[p]);
  at.resize(word);  // the words before the postcode in its part
  parts.resize(part + (word > 0 ? 1 : 0));
  std::vector<std::string> before;
  for (const auto& w : parts) before.push_back(joinedWords(w));
  if (before.size() >= 3 && oneOf(before.back(), kCounties)) {
    if (trimmed(in.value[5]).empty()) in.value[5] = before.back();
    before.pop_back();
  }
  if (before.size() == 1) {  // one part: the town after the street's last word, if it has one
    const std::vector<std::string>& w = parts[0];
    for (size_t j = w.size() >= 2 ? w.size() - 2 : 0; j >= 1 && j < w.size(); --j) {
      if (!oneOf(w[j], kStreetWords)) continue;
      before = {joinedWords({w.begin(), w.begin() + static_cast<long>(j) + 1}),
                joinedWords({w.begin() + static_cast<long>(j) + 1, w.end()})};
      break;
    }
  }
  if (before.size() >= 2) {
    in.value[4] = before.back();
    before.pop_back();
  }
  if (!before.empty()) {
    in.value[3] = before.back();
    before.pop_back();
  }
  in.value[2] = joined(before, ", ");
  return true;
}

std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The values a web-mail export joins into one cell with " ::: "; a cell of one value is
// kept as it is, blanks and all, as the line it came from held it.
std::vector<std::string> splitValues(const std::string& cell) {
  std::vector<std::string> v;
  if (cell.find(" ::: ") == std::string::npos) {
    if (!trimmed(cell).empty()) v.push_back(cell);
    return v;
  }
  size_t at = 0;
  while (true) {
    size_t sep = cell.find(" ::: ", at);
    std::string one = trimmed(cell.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
    if (!one.empty()) v.push_back(one);
    if (sep == std::string::npos) return v;
    at = sep + 5;
  }
}

// Words of a value, in lower case, split at blanks, commas, brackets, quotes and line
// breaks.
std::vector<std::string> wordsOf(const std::string& s) {
  std::vector<std::string> w;
  std::string cur;
  for (char c : s + " ") {
    if (std::strchr(" ,()<>\"\n\r\t", c)) {
      if (!cur.empty()) w.push_back(lowerAscii(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  return w;
}

// Whether every word of `v` is among the words of `stored`: a display name beside the
// name parts, or a second column repeating the number the line took, adds nothing.
bool wordsAllAmong(const std::string& v, const std::string& stored) {
  std::vector<std::string> have = wordsOf(stored), want = wordsOf(v);
  if (have.empty()) return false;
  return std::all_of(want.begin(), want.end(),
                     [&](const std::string& w) { return std::find(have.begin(), have.end(), w) != have.end(); });
}

// Nothing at all, or a date of zeros ("0/0/00") that some exports write for none.
bool noValue(const std::string& v) {
  return v.empty() ||
         (v.find_first_not_of("0/-. ") == std::string::npos && v.find_first_not_of("0") != std::string::npos);
}

// "Phone 1 - Type" or "E-mail 2 - Label": the kind of every "Phone 1 - ..." column.
void findLabels(const std::vector<std::string>& header, Columns& cols) {
  std::vector<std::string> norm;
  for (const std::string& h : header) norm.push_back(normalName(h));
  for (size_t i = 0; i < header.size(); ++i) {
    for (const char* suffix : {"type", "label"}) {
      size_t n = std::char_traits<char>::length(suffix);
      const std::string& h = norm[i];
      if (h.size() <= n || h.compare(h.size() - n, n, suffix) != 0) continue;
      std::string prefix = h.substr(0, h.size() - n);
      if (!std::isdigit(static_cast<unsigned char>(prefix.back()))) continue;
      for (size_t j = 0; j < header.size(); ++j) {
        if (j == i || norm[j].compare(0, prefix.size(), prefix) != 0) continue;
        // "Phone 1" is no prefix of "Phone 10 - Value".
        if (norm[j].size() > prefix.size() && std::isdigit(static_cast<unsigned char>(norm[j][prefix.size()])))
          continue;
        cols.labelOf[j] = static_cast<int>(i);
        cols.isLabel[i] = true;
      }
    }
  }
}
// Whether every word of a value is a title that goes before a name: "Mr", "Rev Dr".
bool nameTitles(const std::string& v) {
  std::vector<std::string> words;
  for (size_t at = 0; at < v.size();) {
    size_t end = std::min(v.find(' ', at), v.size());
    if (end > at) words.push_back(v.substr(at, end - at));
    at = end + 1;
  }
  return !words.empty() && std::all_of(words.begin(), words.end(), isNameTitle);
}

// What a phone number or e-mail address is, from its type or label ("Work", "* Home",
// "Mobile") or from its column's header ("Business Phone", "Home Phone").
enum class ContactKind { kUnknown, kWork, kHome, kOther, kMobile, kFax };
ContactKind contactKind(const std::string& text) {
  std::vector<std::string> words = wordsOf(text);
  auto has = [&](std::initializer_list<const char*> ws) {
    for (const std::string& w : words)
      for (const char* x : ws)
        if (w.find(x) != std::string::npos) return true;
    return false;
  };
  if (has({"fax", "pager"})) return ContactKind::kFax;
  if (has({"mobile", "cell", "handy"})) return ContactKind::kMobile;
  if (has({"work", "business", "office", "company", "main"})) return ContactKind::kWork;
  if (has({"home", "private", "personal"})) return ContactKind::kHome;
  if (has({"other", "assistant"})) return ContactKind::kOther;
  return ContactKind::kUnknown;
}
int addressRank(ContactKind k) {
  return k == ContactKind::kWork ? 0 : k == ContactKind::kUnknown ? 1 : k == ContactKind::kHome ? 2 : 3;
}
int phoneRank(ContactKind k) { return k == ContactKind::kMobile || k == ContactKind::kFax ? -1 : addressRank(k); }
int mobileRank(ContactKind k) { return k == ContactKind::kMobile ? 0 : -1; }
}  // namespace

std::string normalName(const std::string& s) {
  std::string n;
  for (unsigned char c : s)
    if (std::isalnum(c) && c < 0x80) n += static_cast<char>(std::tolower(c));
  return n;
}

bool matchColumns(const std::vector<std::string>& header, const std::string& map, Columns& cols, std::string& error,
                  const StoreNames* names) {
  cols = Columns{};
  cols.header = header;
  std::fill(std::begin(cols.profile), std::end(cols.profile), -1);
  cols.lineOf.assign(header.size(), -1);
  cols.labelOf.assign(header.size(), -1);
  cols.isLabel.assign(header.size(), false);
  cols.isHome.assign(header.size(), false);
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

  // The store's own names come before the usual headers: a key called "Region" holds
  // key values, not a county. The labels of the ADDRESS form stay name lines.
  std::vector<bool> used = taken;
  if (names) {
    for (size_t i = 0; i < header.size(); ++i) {
      bool label = std::any_of(std::begin(kLineLabel), std::end(kLineLabel),
                               [&](const char* l) { return normalName(l) == normalName(header[i]); });
      int p = label || used[i] ? -1 : findProfileColumn(header[i], *names);
      if (p < 0 || cols.profile[p] >= 0) continue;
      cols.profile[p] = static_cast<int>(i);
      used[i] = true;
    }
  }
  findLabels(header, cols);
  for (size_t i = 0; i < header.size(); ++i) used[i] = used[i] || cols.isLabel[i];
  // The row's identity, as a vCard's UID: no value of the contact's, so never a note.
  for (size_t i = 0; i < header.size() && cols.uid < 0; ++i)
    if (!used[i] && normalName(header[i]) == "uid") cols.uid = static_cast<int>(i), used[i] = true;

  // A plain "Region" beside "Latitude" and "Longitude" is where a mailing-list service
  // placed the sign-up ("ENG"), not the address's county: it is kept in the notes.
  bool located = std::any_of(header.begin(), header.end(), [](const std::string& h) {
    return normalName(h) == "latitude" || normalName(h) == "longitude";
  });
  bool hasParts = false;
  std::vector<int> titles;
  for (const Alias& a : kAliases) {
    if (located && std::string_view(a.name) == "region") continue;
    for (size_t i = 0; i < header.size(); ++i) {
      if (used[i] || normalName(header[i]) != a.name) continue;
      int c = static_cast<int>(i);
      used[i] = true;
      if (a.target < 14) cols.line[a.target].push_back(c);
      else if (a.target >= kHome) cols.home[a.target - kHome].push_back(c);
      else if (a.target <= kSuffix) cols.nameParts[a.target - kPrefix].push_back(c);
      else if (a.target == kFull) cols.fullName.push_back(c);
      else if (a.target == kAddress) cols.address.push_back(c);
      else if (a.target == kHomeAddress) cols.homeAddress.push_back(c);
      else if (a.target == kMorePhone) cols.morePhones.push_back(c);
      else if (a.target == kRepeat) cols.repeats.push_back(c);
      else if (a.target == kNote) cols.noteColumns.push_back(c);
      else titles.push_back(c);
      hasParts |= a.target >= kFirst && a.target <= kLast;
    }
  }
  cols.titles = titles;
  cols.titleGivesJob = mapped[12] == -2;
  cols.composite[2] = cols.composite[3] = cols.composite[11] = true;
  for (int t = 0; t < 14; ++t) {
    if (mapped[t] == -2) continue;
    cols.line[t].clear();
    cols.home[t].clear();
    if (mapped[t] >= 0) cols.line[t].push_back(mapped[t]);
    cols.composite[t] = false;
  }
  bool any = false;
  for (const auto& l : cols.line) any |= !l.empty();
  for (const auto& p : cols.nameParts) any |= !p.empty();
  any |= !cols.fullName.empty() || !cols.address.empty() || !cols.homeAddress.empty();
  for (const auto& h : cols.home) any |= !h.empty();
  for (int c : cols.profile) any |= c >= 0;
  // A column is unused when nothing that survived the map takes from it.
  auto feeds = [&](const std::vector<int>& v, int line) {
    for (int c : v) cols.lineOf[c] = line;
  };
  for (int n = 0; n < 14; ++n) {
    feeds(cols.line[n], n);
    feeds(cols.home[n], n);
  }
  for (const auto& h : cols.home)
    for (int c : h) cols.isHome[c] = true;
  for (int c : cols.homeAddress) cols.isHome[c] = true;
  if (cols.composite[11]) {
    for (const auto& p : cols.nameParts) feeds(p, 11);
    feeds(cols.fullName, 11);
  }
  if (cols.composite[2] || cols.composite[3]) {
    feeds(cols.address, cols.composite[3] ? 3 : 2);
    feeds(cols.homeAddress, cols.composite[3] ? 3 : 2);
  }
  feeds(cols.morePhones, 7);
  feeds(cols.repeats, 3);
  feeds(cols.titles, cols.composite[11] ? 11 : 12);
  for (size_t i = 0; i < header.size(); ++i) {
    bool profile = std::find(std::begin(cols.profile), std::end(cols.profile), static_cast<int>(i)) !=
                   std::end(cols.profile);
    bool note = std::find(cols.noteColumns.begin(), cols.noteColumns.end(), static_cast<int>(i)) !=
                cols.noteColumns.end();
    if (cols.lineOf[i] < 0 && !profile && !cols.isLabel[i] && !note && cols.uid != static_cast<int>(i))
      cols.unused.push_back(header[i]);
  }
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
  size_t width = cols.header.size();
  static const std::string none;
  auto cell = [&](int c) -> const std::string& {
    return c < static_cast<int>(row.fields.size()) ? row.fields[c] : none;
  };
  auto blank = [](const std::string& v) { return v.find_first_not_of(" \t\r\n") == std::string::npos; };
  auto label = [&](int c) {
    std::string kind = cols.labelOf[c] >= 0 ? trimmed(cell(cols.labelOf[c])) : "";
    if (kind.rfind("* ", 0) == 0) kind.erase(0, 2);  // a web-mail export's mark of the first one
    return trimmed(cols.header[c]) + (kind.empty() ? "" : " (" + kind + ")");
  };
  std::vector<bool> used(width, false);
  std::vector<Note> more;        // the second and further values of cells a line took
  std::vector<Note> morePhones;  // phone numbers no line took yet
  // The first column of the list with a value; it is marked used and its further values kept.
  int picked = -1;  // the column pick took last
  auto pick = [&](const std::vector<int>& list) {
    picked = -1;
    for (int c : list) {
      std::vector<std::string> v = splitValues(cell(c));
      if (v.empty()) continue;
      used[c] = true;
      picked = c;
      for (size_t i = 1; i < v.size(); ++i) more.push_back({label(c), v[i]});
      return v[0];
    }
    return std::string();
  };
  // What a column's number or address is: its label cell ("Phone 1 - Type") when the row
  // gives one, else its header ("Business Phone", "Mobile").
  auto kindOf = [&](int c) {
    std::string k = cols.labelOf[c] >= 0 ? trimmed(cell(cols.labelOf[c])) : "";
    return contactKind(k.empty() ? cols.header[c] : k);
  };
  // pick over the columns of the list whose kind `rank` ranks best (lower is better, -1
  // never): the work number before one of no kind, before the home one.
  auto pickBest = [&](const std::vector<int>& list, int (*rank)(ContactKind)) {
    int best = -1, bestRank = 0;
    for (int c : list) {
      int r = rank(kindOf(c));
      if (r < 0 || splitValues(cell(c)).empty() || (best >= 0 && r >= bestRank)) continue;
      best = c;
      bestRank = r;
    }
    picked = -1;
    return best < 0 ? std::string() : pick({best});
  };
  auto anyValue = [&](const std::vector<int>& list) {
    return std::any_of(list.begin(), list.end(), [&](int c) { return !blank(cell(c)); });
  };

  // The home address stands in, as a whole, for a work address the row does not have.
  bool work = anyValue(cols.address);
  for (int n = 2; n <= 6; ++n) work = work || anyValue(cols.line[n]);
  const std::vector<int>& addressLines = work ? cols.address : cols.homeAddress;
  for (int n = 0; n < 14; ++n) {
    bool home = n >= 2 && n <= 6 && !work;
    size_t before = more.size();
    std::string v;
    if (n == 7) {  // the work phone, else one of no kind, else the home one; never a mobile or a fax
      std::vector<int> phones = cols.line[7];
      phones.insert(phones.end(), cols.home[7].begin(), cols.home[7].end());
      v = pickBest(phones, phoneRank);
    } else if (n == 8) {  // a mobile: a mobile column, or a phone column whose kind says mobile
      std::vector<int> mobiles = cols.line[8];
      for (const std::vector<int>* l : {&cols.line[7], &cols.morePhones})
        mobiles.insert(mobiles.end(), l->begin(), l->end());
      v = pickBest(mobiles, mobileRank);
    } else if (n == 9) {
      v = pickBest(cols.line[9], addressRank);
    } else {
      v = pick(home ? cols.home[n] : cols.line[n]);
    }
    if (!v.empty()) in.value[n] = v;
    if (n == 7 || n == 8) {  // further numbers of a phone cell are phones still to place
      morePhones.insert(morePhones.end(), more.begin() + static_cast<long>(before), more.end());
      more.resize(before);
    }
  }
  in.hasCode = !cols.line[1].empty();
  // A "Title" column holds either the title before a name ("Mr", "Mme") or a job title,
  // row by row.
  std::string title;
  int titleColumn = -1;
  for (int c : cols.titles) {
    std::string v = trimmed(cell(c));
    if (v.empty()) continue;
    if (nameTitles(v)) {
      if (title.empty()) title = v, titleColumn = c;
    } else if (cols.titleGivesJob && trimmed(in.value[12]).empty()) {
      in.value[12] = v;
      used[c] = true;
    }
  }
  if (cols.composite[11] && trimmed(in.value[11]).empty()) {
    std::vector<std::string> parts;
    for (const auto& p : cols.nameParts) parts.push_back(trimmed(pick(p)));
    if (parts[0].empty()) parts[0] = title;
    if (std::all_of(parts.begin() + 1, parts.end(), [](const std::string& p) { return p.empty(); }))
      parts[1] = trimmed(pick(cols.fullName));  // a full name, after the title
    in.value[11] = joined(parts, " ");
    if (titleColumn >= 0 && parts[0] == title) used[titleColumn] = true;
  }
  bool premises = cols.composite[2] && cols.line[2].empty(), street = cols.composite[3] && cols.line[3].empty();
  if (premises || street) {
    std::vector<std::string> lines;
    int first = -1;  // the first address column with a value
    for (int c : addressLines) {
      lines.push_back(pick({c}));
      if (first < 0 && !lines.back().empty()) first = c;
    }
    std::string rest;
    bool free = premises && street && trimmed(in.value[4]).empty() && trimmed(in.value[6]).empty();
    if (free && splitFreeAddress(lines, in, rest)) {
      for (int n = 2; n <= 6; ++n) in.valueLine[n] = row.line;
      if (!rest.empty()) more.push_back({label(first) + " (after the postcode)", rest});
    } else {
      splitAddress(lines, premises, street, in);
    }
  }

  // Further phone numbers: those of the phone cell, the phone columns the line did not
  // take (unless they repeat its number), the second-phone columns.
  for (const std::vector<int>* l : {&cols.line[7], &cols.morePhones}) {
    for (int c : *l) {
      if (used[c]) continue;
      for (const std::string& v : splitValues(cell(c)))
        if (!wordsAllAmong(v, in.value[7]) && !wordsAllAmong(v, in.value[8])) morePhones.push_back({label(c), v});
      used[c] = true;
    }
  }
  // A free phone line takes the first further number that is no mobile, fax or pager; a
  // free mobile line the first whose kind is not known (a number typed as a work, home,
  // fax or pager number is none).
  for (int n : {7, 8}) {
    for (auto it = morePhones.begin(); trimmed(in.value[n]).empty() && it != morePhones.end(); ++it) {
      ContactKind kind = contactKind(it->label);
      if (n == 7 ? phoneRank(kind) < 0 : kind != ContactKind::kUnknown) continue;
      in.value[n] = it->value;
      morePhones.erase(it);
      break;
    }
  }

  for (int p = 0; p < kProfileColumns; ++p) {
    if (cols.profile[p] < 0) continue;
    in.profile.resize(kProfileColumns);
    in.profileGiven[p] = true;
    in.profile[p] = cell(cols.profile[p]);
    used[cols.profile[p]] = true;
  }

  if (cols.uid >= 0) {
    in.uid = trimmed(cell(cols.uid));
    used[cols.uid] = true;
  }
  in.notes = std::move(morePhones);
  in.notes.insert(in.notes.end(), more.begin(), more.end());
  for (size_t c = 0; c < width; ++c) {
    if (used[c] || cols.isLabel[c] || blank(cell(static_cast<int>(c)))) continue;
    std::string v = trimmed(cell(static_cast<int>(c)));
    if (noValue(v)) continue;
    int n = cols.lineOf[c];
    if (n >= 0 && !cols.isHome[c] && wordsAllAmong(v, in.value[n])) continue;
    if (std::find(cols.repeats.begin(), cols.repeats.end(), static_cast<int>(c)) != cols.repeats.end()) {
      std::string rest;  // the rest of the row, which such a column repeats
      for (size_t o = 0; o < width; ++o)
        if (o != c) rest += cell(static_cast<int>(o)) + " ";
      if (wordsAllAmong(v, rest)) continue;
    }
    in.notes.push_back({label(static_cast<int>(c)), v});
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

// Properties that describe the card rather than the contact, and those whose value is
// no text (pictures, sounds, keys): neither is a note.
bool structural(const std::string& name) {
  for (const char* n : {"VERSION", "PRODID", "REV", "UID", "KIND", "PROFILE", "SORT-STRING", "CLIENTPIDMAP",
                        "X-ABUID", "X-ABLABEL", "X-ABADR", "NAME", "SOURCE"})
    if (name == n) return true;
  return false;
}
bool binary(const std::string& name) { return name == "PHOTO" || name == "LOGO" || name == "SOUND" || name == "KEY"; }

// A property as a note: its name and kinds (or the label its group gives it) and its
// value, the parts of a structured one joined.
Note propNote(const VCard& card, const VProp& p) {
  std::string kinds;
  for (const VProp& q : card.props)
    if (!p.group.empty() && q.group == p.group && q.name == "X-ABLABEL") kinds = vcardText(q.value);
  if (kinds.size() > 8 && kinds.compare(0, 4, "_$!<") == 0 && kinds.compare(kinds.size() - 4, 4, ">!$_") == 0)
    kinds = kinds.substr(4, kinds.size() - 8);  // a phone's own label names: "_$!<Assistant>!$_"
  if (kinds.empty())
    for (const std::string& t : p.types)
      if (t != "pref" && t != "internet" && t != "voice") kinds += (kinds.empty() ? "" : ",") + t;
  std::string value;
  if (p.name == "ADR" || p.name == "N" || p.name == "ORG") {
    std::vector<std::string> parts = vcardParts(p.value);
    for (std::string& s : parts) s = trimmed(s);
    value = joined(parts, ", ");
  } else {
    value = withoutScheme(withoutScheme(trimmed(vcardText(p.value)), "tel:"), "mailto:");
  }
  return {p.name + (kinds.empty() ? "" : " (" + kinds + ")"), value};
}
}  // namespace

Incoming fromCard(const VCard& card, std::vector<std::string>* unused) {
  Incoming in;
  in.line = card.line;
  std::fill(in.valueLine, in.valueLine + 14, card.line);
  std::vector<const VProp*> used;
  auto put = [&](int n, const VProp* p, std::string v) {
    if (!p) return;
    in.value[n] = std::move(v);
    in.valueLine[n] = p->line;
    used.push_back(p);
  };
  const VProp* org = best(card, "ORG", anyRank);
  std::vector<std::string> orgParts = org ? vcardParts(org->value) : std::vector<std::string>{};
  std::string company = org ? orgParts[0] : std::string();
  put(0, org, company);
  if (orgParts.size() > 1) {  // the departments have no line of their own
    std::vector<std::string> units(orgParts.begin() + 1, orgParts.end());
    if (std::string u = joined(units, ", "); !u.empty()) in.notes.push_back({"ORG (unit)", u});
  }
  if (const VProp* uid = best(card, "UID", anyRank)) in.uid = trimmed(vcardText(uid->value));
  const VProp* code = best(card, "X-QUORBANEL-SEARCH-CODE", anyRank);
  put(1, code, code ? vcardText(code->value) : "");
  in.hasCode = code != nullptr;
  // A 2.1 card has no lists in its values: a comma in one is a comma.
  const VProp* version = best(card, "VERSION", anyRank);
  bool lists = !version || trimmed(vcardText(version->value)) != "2.1";
  if (const VProp* adr = best(card, "ADR", workRank)) {
    std::vector<std::string> a = vcardParts(adr->value);
    a.resize(7);
    std::vector<std::string> streets = {a[2].empty() ? a[0] : a[2]};
    if (lists && !a[2].empty()) streets = vcardLists(adr->value)[2];
    if (streets.size() > 1) {
      // The street component's list: the premises, then the street, as our own export
      // writes them; an extended address comes first among the premises.
      in.value[3] = trimmed(streets.back());
      streets.pop_back();
      streets.insert(streets.begin(), a[1]);
      splitAddress(streets, true, false, in);
    } else if (a[1].empty()) {
      // Without an extended address, a street of several lines gives its last line as
      // the street and the others as the premises.
      splitAddress(streets, true, true, in);
    } else {
      splitAddress({a[1]}, true, false, in);
      splitAddress(streets, false, true, in);
    }
    in.valueLine[2] = in.valueLine[3] = adr->line;
    put(4, adr, a[3]);
    put(5, adr, a[4]);
    put(6, adr, a[5]);
    if (!trimmed(a[6]).empty()) in.notes.push_back({"ADR (country)", trimmed(a[6])});
    if (!a[2].empty() && !trimmed(a[0]).empty()) in.notes.push_back({"ADR (post office box)", trimmed(a[0])});
  }
  const VProp* tel = best(card, "TEL", phoneRank);
  put(7, tel, tel ? withoutScheme(vcardText(tel->value), "tel:") : "");
  const VProp* cell = best(card, "TEL", mobileRank);
  put(8, cell, cell ? withoutScheme(vcardText(cell->value), "tel:") : "");
  const VProp* mail = best(card, "EMAIL", workRank);
  put(9, mail, mail ? withoutScheme(vcardText(mail->value), "mailto:") : "");
  // A URI is not escaped, but a writer that escapes it is undone; https:// is the scheme
  // the WEB button gives a site without one, so it is left off.
  const VProp* url = best(card, "URL", workRank);
  put(10, url, url ? withoutScheme(vcardText(url->value), "https://") : "");
  // The contact: the formatted name with the structured name's prefix ("Dr") when it
  // lacks one, else the structured name; none on a card that stands for an organisation.
  const VProp* kind = best(card, "KIND", anyRank);
  bool organisation = kind && lowerAscii(vcardText(kind->value)) == "org";
  const VProp* n = best(card, "N", anyRank);
  std::vector<std::string> np = n ? vcardParts(n->value) : std::vector<std::string>{};
  np.resize(5);
  for (std::string& s : np) s = trimmed(s);
  const VProp* fn = best(card, "FN", anyRank);
  // Our own export keeps the contact name with its marks ("Dr S Hughes (Siobhan) #R"):
  // taken while the card's name is still the one it was made from.
  const VProp* marked = best(card, "X-QUORBANEL-CONTACT-NAME", anyRank);
  std::string whole = marked ? vcardText(marked->value) : "", shown = fn ? trimmed(vcardText(fn->value)) : "";
  std::string markedName = splitContactName(whole).display;
  bool companyCard = organisation || (fn && shown == trimmed(company));
  if (marked && (markedName == shown || (markedName.empty() && companyCard))) {
    put(11, marked, whole);
  } else if (fn && !organisation) {
    std::string name = vcardText(fn->value);
    if (!np[3].empty() && lowerAscii(name + " ").rfind(lowerAscii(np[3]) + " ", 0) != 0) name = np[3] + " " + name;
    if (name != company) put(11, fn, name);
  } else if (n && !organisation) {
    put(11, n, joined({np[3], np[1], np[2], np[0], np[4]}, " "));
  }
  // The names are the contact's or the company's, which the lines already hold.
  for (const VProp* p : {fn, n, marked})
    if (p) used.push_back(p);
  const VProp* title = best(card, "TITLE", anyRank);
  if (!title) title = best(card, "ROLE", anyRank);
  put(12, title, title ? vcardText(title->value) : "");
  const VProp* xref = best(card, "X-QUORBANEL-CROSS-REF", anyRank);
  put(13, xref, xref ? vcardText(xref->value) : "");

  // Everything else is kept as a note; a property of which no instance feeds a line is
  // reported as not used.
  std::vector<std::string> usedNames;
  for (const VProp* p : used) usedNames.push_back(p->name);
  for (const VProp& p : card.props) {
    if (std::find(used.begin(), used.end(), &p) != used.end() || structural(p.name)) continue;
    bool none = std::find(usedNames.begin(), usedNames.end(), p.name) == usedNames.end();
    if (none && unused && std::find(unused->begin(), unused->end(), p.name) == unused->end())
      unused->push_back(p.name);
    if (binary(p.name)) continue;
    Note note = propNote(card, p);
    if (!note.value.empty()) in.notes.push_back(note);
  }
  return in;
}
