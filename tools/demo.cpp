#include "tools/demo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "store/index.h"
#include "store/layout.h"
#include "store/optouts.h"
#include "store/rebuild.h"
#include "store/record.h"

namespace {
constexpr int kRecords = 200;              // record 1, the sender, and 199 businesses
constexpr int kDeleted[] = {37, 88, 151};  // ceased trading: flagged and listed, not indexed

// Phone numbers come from the ranges kept free for fiction (no line is ever given
// one); web and mail domains end in ".example", which is never registered.
constexpr const char* kFiction = "01632 960";
constexpr const char* kLondon = "020 7946 0";

// A town of the demo: its outward codes (their first two characters are the post-area
// code the regions list), county, phone prefix and how many records it gets besides
// its first.
struct Town {
  const char* outward;  // space-separated outward codes
  const char* town;
  const char* county;
  const char* dial;  // the number follows as three digits
  int extra;
};
constexpr Town kTowns[] = {
    // South West
    {"BS1 BS8 BS16", "Bristol", "Avon", "0117 496 0", 3},
    {"EX1 EX4", "Exeter", "Devon", kFiction, 1},
    {"PL1 PL4", "Plymouth", "Devon", kFiction, 1},
    {"TR1", "Truro", "Cornwall", kFiction, 1},
    {"TA1", "Taunton", "Somerset", kFiction, 0},
    {"BA1 BA2", "Bath", "Somerset", kFiction, 1},
    {"GL1 GL2", "Gloucester", "Gloucestershire", kFiction, 1},
    {"DT1", "Dorchester", "Dorset", kFiction, 0},
    {"TQ1 TQ2", "Torquay", "Devon", kFiction, 0},
    // South
    {"SO14 SO15", "Southampton", "Hampshire", kFiction, 2},
    {"PO1 PO2", "Portsmouth", "Hampshire", kFiction, 1},
    {"BH1 BH2", "Bournemouth", "Dorset", kFiction, 1},
    {"SP1 SP2", "Salisbury", "Wiltshire", kFiction, 0},
    {"SN1 SN5", "Swindon", "Wiltshire", kFiction, 1},
    // South East
    {"BN1 BN3", "Brighton", "East Sussex", kFiction, 2},
    {"CT1 CT2", "Canterbury", "Kent", kFiction, 1},
    {"ME14 ME15", "Maidstone", "Kent", kFiction, 1},
    {"TN9 TN10", "Tonbridge", "Kent", kFiction, 0},
    {"RH10 RH11", "Crawley", "West Sussex", kFiction, 1},
    // London South
    {"SE1 SE10", "London", "", kLondon, 3},
    {"SW1P SW11", "London", "", kLondon, 3},
    {"CR0", "Croydon", "Surrey", kLondon, 1},
    {"BR1", "Bromley", "Kent", kLondon, 0},
    {"KT1", "Kingston upon Thames", "Surrey", kLondon, 0},
    {"TW1", "Twickenham", "Middlesex", kLondon, 0},
    {"SM1", "Sutton", "Surrey", kLondon, 0},
    {"DA1", "Dartford", "Kent", kFiction, 0},
    // London North
    {"EC1V EC2A", "London", "", kLondon, 3},
    {"E2 E14", "London", "", kLondon, 2},
    {"N1 N7", "London", "", kLondon, 2},
    {"NW1 NW10", "London", "", kLondon, 1},
    {"W1T W2", "London", "", kLondon, 2},
    {"WC1X WC2H", "London", "", kLondon, 1},
    {"HA1", "Harrow", "Middlesex", kLondon, 0},
    {"IG1", "Ilford", "Essex", kLondon, 0},
    {"RM1", "Romford", "Essex", kFiction, 0},
    {"UB1", "Southall", "Middlesex", kLondon, 0},
    // Home Counties West
    {"RG1 RG2", "Reading", "Berkshire", "0118 496 0", 2},
    {"OX1 OX4", "Oxford", "Oxfordshire", kFiction, 2},
    {"SL1", "Slough", "Berkshire", kFiction, 1},
    {"GU1 GU2", "Guildford", "Surrey", kFiction, 1},
    // Home Counties North
    {"AL1", "St Albans", "Hertfordshire", kFiction, 1},
    {"WD17", "Watford", "Hertfordshire", kFiction, 1},
    {"LU1", "Luton", "Bedfordshire", kFiction, 1},
    {"MK9", "Milton Keynes", "Buckinghamshire", kFiction, 2},
    {"SG1", "Stevenage", "Hertfordshire", kFiction, 0},
    {"HP1", "Hemel Hempstead", "Hertfordshire", kFiction, 0},
    {"EN1", "Enfield", "Middlesex", kLondon, 0},
    // East Anglia
    {"CB1 CB4", "Cambridge", "Cambridgeshire", kFiction, 2},
    {"NR1 NR3", "Norwich", "Norfolk", kFiction, 2},
    {"IP1 IP4", "Ipswich", "Suffolk", kFiction, 1},
    {"CO1", "Colchester", "Essex", kFiction, 1},
    {"CM1", "Chelmsford", "Essex", kFiction, 1},
    {"SS1", "Southend-on-Sea", "Essex", kFiction, 0},
    // Wales
    {"CF10 CF24", "Cardiff", "South Glamorgan", "029 2018 0", 3},
    {"SA1", "Swansea", "West Glamorgan", kFiction, 1},
    {"NP20", "Newport", "Gwent", kFiction, 1},
    {"LL30", "Llandudno", "Conwy", kFiction, 0},
    {"SY23", "Aberystwyth", "Ceredigion", kFiction, 0},
    {"LD3", "Brecon", "Powys", kFiction, 0},
    // West Midlands
    {"B1 B5 B15", "Birmingham", "West Midlands", "0121 496 0", 5},
    {"CV1 CV3", "Coventry", "West Midlands", kFiction, 2},
    {"WV1", "Wolverhampton", "West Midlands", kFiction, 1},
    {"WR1", "Worcester", "Worcestershire", kFiction, 0},
    {"ST1 ST4", "Stoke-on-Trent", "Staffordshire", kFiction, 1},
    {"HR1", "Hereford", "Herefordshire", kFiction, 0},
    {"TF3", "Telford", "Shropshire", kFiction, 0},
    {"WS1", "Walsall", "West Midlands", kFiction, 0},
    {"DY1", "Dudley", "West Midlands", kFiction, 0},
    // East Midlands
    {"NG1 NG7", "Nottingham", "Nottinghamshire", "0115 496 0", 3},
    {"LE1 LE4", "Leicester", "Leicestershire", "0116 496 0", 2},
    {"DE1 DE21", "Derby", "Derbyshire", kFiction, 1},
    {"LN1", "Lincoln", "Lincolnshire", kFiction, 1},
    {"NN1", "Northampton", "Northamptonshire", kFiction, 1},
    {"PE1 PE2", "Peterborough", "Cambridgeshire", kFiction, 1},
    // North West
    {"M1 M4 M15", "Manchester", "Greater Manchester", "0161 496 0", 5},
    {"L1 L8", "Liverpool", "Merseyside", "0151 496 0", 3},
    {"M5 M50", "Salford", "Greater Manchester", "0161 496 0", 0},
    {"PR1", "Preston", "Lancashire", kFiction, 1},
    {"BB1", "Blackburn", "Lancashire", kFiction, 0},
    {"BL1", "Bolton", "Greater Manchester", kFiction, 0},
    {"CA1", "Carlisle", "Cumbria", kFiction, 0},
    {"CH1", "Chester", "Cheshire", kFiction, 1},
    {"LA1", "Lancaster", "Lancashire", kFiction, 0},
    {"WA1", "Warrington", "Cheshire", kFiction, 0},
    {"SK1", "Stockport", "Cheshire", kFiction, 0},
    {"WN1", "Wigan", "Greater Manchester", kFiction, 0},
    {"OL1", "Oldham", "Greater Manchester", kFiction, 0},
    {"FY1", "Blackpool", "Lancashire", kFiction, 0},
    {"CW1", "Crewe", "Cheshire", kFiction, 0},
    // Yorkshire
    {"LS1 LS11", "Leeds", "West Yorkshire", "0113 496 0", 4},
    {"S1 S6", "Sheffield", "South Yorkshire", "0114 496 0", 3},
    {"BD1", "Bradford", "West Yorkshire", kFiction, 1},
    {"YO1 YO30", "York", "North Yorkshire", kFiction, 1},
    {"HU1", "Hull", "East Yorkshire", kFiction, 1},
    {"DN1", "Doncaster", "South Yorkshire", kFiction, 0},
    {"WF1", "Wakefield", "West Yorkshire", kFiction, 0},
    {"HD1", "Huddersfield", "West Yorkshire", kFiction, 0},
    {"HG1", "Harrogate", "North Yorkshire", kFiction, 0},
    {"HX1", "Halifax", "West Yorkshire", kFiction, 0},
    // North East
    {"NE1 NE6", "Newcastle upon Tyne", "Tyne and Wear", "0191 498 0", 3},
    {"SR1", "Sunderland", "Tyne and Wear", "0191 498 0", 1},
    {"DH1", "Durham", "County Durham", "0191 498 0", 0},
    {"TS1", "Middlesbrough", "Cleveland", kFiction, 1},
    {"DL1", "Darlington", "County Durham", kFiction, 0},
    // Scotland South
    {"G1 G2 G12", "Glasgow", "Lanarkshire", "0141 496 0", 4},
    {"EH1 EH3 EH6", "Edinburgh", "Midlothian", "0131 496 0", 4},
    {"PA1", "Paisley", "Renfrewshire", kFiction, 0},
    {"KA1", "Kilmarnock", "Ayrshire", kFiction, 0},
    {"ML1", "Motherwell", "Lanarkshire", kFiction, 0},
    {"FK8", "Stirling", "Stirlingshire", kFiction, 0},
    {"KY1", "Kirkcaldy", "Fife", kFiction, 0},
    {"DG1", "Dumfries", "Dumfriesshire", kFiction, 0},
    {"TD1", "Galashiels", "Selkirkshire", kFiction, 0},
    // Scotland North
    {"AB10 AB11 AB25", "Aberdeen", "Aberdeenshire", kFiction, 3},
    {"DD1", "Dundee", "Angus", kFiction, 1},
    {"IV1 IV2", "Inverness", "Inverness-shire", kFiction, 1},
    {"PH1", "Perth", "Perthshire", kFiction, 0},
    {"KW1", "Wick", "Caithness", kFiction, 0},
    // Northern Ireland
    {"BT1 BT2 BT7", "Belfast", "County Antrim", "028 9649 6", 3},
    {"BT48", "Londonderry", "County Londonderry", "028 9649 6", 0},
    {"BT34", "Newry", "County Down", "028 9649 6", 0},
    // Islands
    {"HS1", "Stornoway", "Isle of Lewis", kFiction, 0},
    {"ZE1", "Lerwick", "Shetland", kFiction, 0},
    {"IM1", "Douglas", "Isle of Man", kFiction, 0},
    {"JE2", "St Helier", "Jersey", kFiction, 0},
    {"GY1", "St Peter Port", "Guernsey", kFiction, 0},
};

// Keys file: key names (at most 15 characters) and their values (at most 23).
struct Key {
  const char* name;
  const char* values[kValuesPerKey];
};
constexpr Key kDemoKeys[] = {
    {"Sector",
     {"Manufacturing", "Retail", "Wholesale", "Construction", "Professional services", "Hospitality",
      "Health and care", "Education", "Transport", "Agriculture", "Technology", "Public sector", "Charity", "Finance",
      "Creative", "Other services"}},
    {"Size", {"Sole trader", "2 to 9 staff", "10 to 49 staff", "50 to 249 staff", "250 staff or more"}},
    {"Status", {"Prospect", "Customer", "Lapsed customer", "Supplier", "Partner", "Do not contact"}},
    {"Source", {"Referral", "Web enquiry", "Trade show", "Cold call", "Mailshot", "Directory", "Social media"}},
    {"Interest",
     {"Stationery", "Office furniture", "Printing", "IT consumables", "Cleaning supplies", "Catering supplies",
      "Workwear", "Packaging"}},
    {"Mailing", {"Post welcome", "E-mail welcome", "Phone welcome", "No mailings"}},
    {"Account terms", {"Cash with order", "30 days", "60 days", "Credit on hold"}},
    {"Annual spend", {"Under 1,000", "1,000 to 5,000", "5,000 to 20,000", "Over 20,000"}},
    {"Sales team", {"South", "Midlands", "North", "Scotland and NI"}},
    {"Newsletter", {"Monthly", "Quarterly", "None"}},
};
enum { kSector, kSize, kStatus, kSource, kInterest, kMailing, kTerms, kSpend, kTeam, kNewsletter };
enum { kProspect, kCustomer, kLapsed, kSupplier, kPartner, kNoContact };

// Labels of the DATA tab (at most 25 characters).
constexpr const char* kLabels[] = {"Account number", "Credit limit",   "Last order date", "Last order value",
                                   "Year founded",   "Employees",      "Delivery days",   "Delivery method",
                                   "Catalogue sent", "Christmas card", "Parking on site"};

// A trade: company-name word, search-code part, sector (value of key 0) and SIC code.
struct Trade {
  const char* name;
  const char* code;
  int sector, sic;
};
constexpr Trade kTrades[] = {
    {"Print", "PRT", 0, 18129},
    {"Engineering", "ENG", 0, 25620},
    {"Joinery", "JNR", 3, 43320},
    {"Foods", "FDS", 0, 10890},
    {"Electrical", "ELC", 3, 43210},
    {"Dental Care", "DEN", 6, 86230},
    {"Accountants", "ACC", 4, 69201},
    {"Architects", "ARC", 4, 71111},
    {"Builders", "BLD", 3, 41202},
    {"Garden Centre", "GDN", 1, 47760},
    {"Hotel", "HTL", 5, 55100},
    {"Motors", "MTR", 1, 45111},
    {"Pharmacy", "PHM", 1, 47730},
    {"Solicitors", "SOL", 4, 69102},
    {"Software", "SFT", 10, 62012},
    {"Textiles", "TEX", 0, 13990},
    {"Vets", "VET", 6, 75000},
    {"Bakery", "BAK", 0, 10710},
    {"Brewing", "BRW", 0, 11050},
    {"Catering", "CAT", 5, 56210},
    {"Cleaning", "CLN", 15, 81210},
    {"Design", "DES", 14, 74100},
    {"Estates", "EST", 4, 68310},
    {"Haulage", "HAU", 8, 49410},
    {"Day Nursery", "NUR", 7, 88910},
    {"Opticians", "OPT", 6, 47782},
    {"Packaging", "PKG", 0, 22220},
    {"Recruitment", "REC", 4, 78109},
    {"Surveyors", "SRV", 4, 71121},
    {"Travel", "TRV", 15, 79110},
    {"Training", "TRN", 7, 85590},
    {"Care Homes", "CAR", 6, 87100},
    {"Farm Supplies", "FRM", 9, 46610},
    {"Wholesale", "WHL", 2, 46900},
    {"IT Services", "ITS", 10, 62020},
    {"Insurance", "INS", 13, 66220},
    {"Community Trust", "CTR", 12, 94990},
    {"Media", "MED", 14, 59111},
};

constexpr const char* kWords[] = {
    "Harwood",   "Calder",  "Northgate", "Bramley",  "Ashdown",   "Fenwick",  "Greystone", "Kingsway",
    "Lindley",   "Marlow",  "Oakfield",  "Pennine",  "Quayside",  "Redbrook", "Severn",    "Thornbury",
    "Westfield", "Yardley", "Abbey",     "Beacon",   "Castle",    "Dale",     "Fairway",   "Granite",
    "Heath",     "Juniper", "Lakeside",  "Meadow",   "Newbridge", "Orchard",  "Parkside",  "Riverside",
    "Stonegate", "Tudor",   "Valley",    "Wharf",    "Avon",      "Brunel",   "Clyde",     "Derwent",
    "Eden",      "Forth",   "Humber",    "Mersey",   "Tamar",     "Trent",    "Tyne",      "Patel",
    "Okafor",    "MacLeod", "Evans",     "Kowalski", "Chen",      "Singh",    "Hughes",    "Murray",
    "Campbell",  "Lomond",  "Moorland",  "Harbour",  "Crown",     "Summit",   "Millbrook", "Foxley"};
constexpr const char* kForms[] = {"Ltd", "Ltd", "Ltd", "& Co", "Group", "& Sons", ""};
constexpr const char* kMale[] = {"James",  "David",  "Mark",    "Paul",   "Andrew", "Richard", "Rhys",
                                 "Callum", "Hamish", "Sean",    "Aled",   "Imran",  "Tomasz",  "Wei",
                                 "Kofi",   "Daniel", "Stephen", "Gareth", "Ian",    "Neil"};
constexpr const char* kFemale[] = {"Sarah",  "Emma",  "Claire", "Helen",  "Rachel", "Fiona", "Siobhan",
                                   "Catrin", "Priya", "Aisha",  "Joanna", "Megan",  "Laura", "Kirsty",
                                   "Anna",   "Grace", "Nicola", "Ruth",   "Lucy",   "Zoe"};
constexpr const char* kSurnames[] = {
    "Smith",   "Jones",  "Taylor",  "Brown", "Williams", "Wilson", "Evans",  "Thomas", "Roberts", "Campbell",
    "Stewart", "Murray", "O'Neill", "Kelly", "Patel",    "Khan",   "Ahmed",  "Nowak",  "Okafor",  "Hughes",
    "Walker",  "Wright", "Green",   "Hall",  "Wood",     "Clarke", "Morgan", "Reid",   "Fraser",  "Lloyd",
    "Price",   "Davies", "Bennett", "Shaw",  "Mitchell", "Turner", "Cooper", "Hill",   "Ward",    "Baker"};
constexpr const char* kJobs[] = {"Managing Director",
                                 "Office Manager",
                                 "Practice Manager",
                                 "Owner",
                                 "Purchasing Manager",
                                 "Finance Director",
                                 "Operations Manager",
                                 "Head of Facilities",
                                 "Buyer",
                                 "Company Secretary",
                                 "General Manager",
                                 "Partner",
                                 "Director",
                                 "Administrator"};
constexpr const char* kPremises[] = {"",
                                     "",
                                     "",
                                     "Unit %d",
                                     "Suite %d",
                                     "%d Riverside House",
                                     "The Old Mill",
                                     "Station Works",
                                     "Enterprise Centre",
                                     "Victoria Buildings",
                                     "Exchange House"};
constexpr const char* kStreets[] = {"High Street",     "Station Road",    "Church Lane",     "Mill Road",
                                    "Park Avenue",     "Victoria Street", "King Street",     "Queen's Road",
                                    "Market Place",    "Bridge Street",   "Commercial Road", "Castle Street",
                                    "Harbour Road",    "Albert Road",     "Union Street",    "Chapel Lane",
                                    "Wellington Road", "North Street",    "Canal Side",      "Foundry Lane"};
constexpr const char* kSelectors[] = {"", "", "", "", "", "PRIORITY", "XMAS CARD", "SAMPLES SENT", "TRADE SHOW"};
// Diary notes as they follow each other for a record of each status.
constexpr const char* kProspectNotes[] = {
    "Sent the introduction letter",       "Phoned %s: send the price list",     "Catalogue posted",
    "Left a message with reception",      "Wants a quote for desks and chairs", "Quote sent for %d boxes of A4",
    "Follow-up call: try again in spring"};
constexpr const char* kCustomerNotes[] = {"Met %s at the trade show",
                                          "Quote sent for %d boxes of A4",
                                          "Order received, %d items",
                                          "Invoice paid on time",
                                          "Asked for samples of recycled paper",
                                          "Order received, %d items",
                                          "Complaint about a late delivery: resolved",
                                          "Account reviewed with %s"};
constexpr const char* kLapsedNotes[] = {"Order received, %d items", "Invoice paid on time", "No orders this quarter",
                                        "Phoned %s: now buying elsewhere",
                                        "Sent the price list with a discount offer"};
constexpr const char* kOtherNotes[] = {"Meeting booked at their office", "New terms agreed with %s",
                                       "Joint mailing planned for the autumn",
                                       "Visited: new premises, good prospects"};
constexpr const char* kDays[] = {"Mon to Fri", "Tue and Thu", "Mon Wed Fri", "Wednesday", "Friday"};
constexpr const char* kMethods[] = {"Own van", "Courier", "Royal Mail", "Collect"};
constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr char kInward[] = "ABDEFGHJLNPQRSTUWXYZ";  // letters the inward part of a postcode uses

// A fixed-seed generator (xorshift64*), so the demo is the same on every machine.
uint64_t seed = 0x2545F4914F6CDD1Dull;
uint32_t next() {
  seed ^= seed >> 12;
  seed ^= seed << 25;
  seed ^= seed >> 27;
  return static_cast<uint32_t>((seed * 0x2545F4914F6CDD1Dull) >> 32);
}
int num(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
bool chance(int percent) { return num(1, 100) <= percent; }
template <class T, size_t N> const T& pick(const T (&a)[N]) { return a[next() % N]; }

std::string fmt(const char* f, const std::string& s, int n) {
  char b[96];
  if (std::strstr(f, "%s")) std::snprintf(b, sizeof b, f, s.c_str());
  else std::snprintf(b, sizeof b, f, n);
  return b;
}

std::string be32(uint32_t v) {
  unsigned char b[4];
  putBE32(b, v);
  return {reinterpret_cast<const char*>(b), sizeof b};
}
void put32(std::string& s, size_t at, uint32_t v) { s.replace(at, 4, be32(v)); }
void put16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
// A length-byte text at `at`, cut to `max` characters.
void putText(std::string& s, size_t at, const std::string& t, size_t max) {
  size_t n = std::min(t.size(), max);
  s[at] = static_cast<char>(n);
  s.replace(at + 1, n, t.substr(0, n));
}
uint32_t date(int y, int m, int d) { return static_cast<uint32_t>(y) << 16 | m << 8 | d; }

// Dates are counted in months (year * 12 + month - 1) from the month the demo is made
// in, so that its contacts, diaries and reviews lie around the day it is tried.
int thisMonth;
uint32_t monthDate(int months, int day) { return date(months / 12, months % 12 + 1, day); }

std::string lower(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c + 32);
    else if (c >= 'a' && c <= 'z') out += c;
  return out;
}
std::string upper(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z') out += c;
  return out;
}
std::vector<std::string> words(const char* s) {
  std::vector<std::string> out;
  std::string w;
  for (const char* p = s;; ++p) {
    if (*p && *p != ' ') {
      w += *p;
      continue;
    }
    if (!w.empty()) out.push_back(w);
    w.clear();
    if (!*p) return out;
  }
}

// The name lines and profile of one record, before they go into its slot.
struct Rec {
  std::string line[kNameLines];
  uint16_t values[kKeyCount] = {};
  uint32_t first = 0, review = 0;
  int sic = 0;
  std::string selector;
  std::vector<std::pair<uint32_t, std::string>> diary;
  std::string data[kDataValues];
};

std::set<std::string> usedCodes, usedPosts, usedPhones;

std::string postcode(const Town& t) {
  // One draw per statement: the order in which operands are evaluated is unspecified.
  std::vector<std::string> outs = words(t.outward);
  std::string p = outs[next() % outs.size()] + " " + std::to_string(num(1, 9));
  p += kInward[next() % 20];
  p += kInward[next() % 20];
  return p;
}
std::string phone(const Town& t) {
  char b[8];
  std::snprintf(b, sizeof b, "%03d", num(0, 999));
  return t.dial + std::string(b);
}

// The sales team of a town: the table runs south to north and each team's first town
// is named here.
int salesTeamOf(const Town& t) {
  static constexpr const char* kFirstOfTeam[] = {"Cardiff", "Manchester", "Glasgow"};
  int n = 0;
  for (const Town& u : kTowns) {
    if (n < 3 && std::strcmp(u.town, kFirstOfTeam[n]) == 0) ++n;
    if (&u == &t) break;
  }
  return n;
}

Rec business(const Town& t, int r, const std::vector<std::string>& codes) {
  Rec c;
  const Trade& tr = pick(kTrades);
  std::string word = pick(kWords);
  std::string form = pick(kForms);
  std::string company = word + " " + tr.name + (form.empty() ? "" : " " + form);
  if (company.size() > 30) company = word + " " + tr.name;
  c.line[0] = company;
  std::string base = upper(word).substr(0, 11) + "-" + tr.code, code = base;
  for (int n = 2; !usedCodes.insert(code).second; ++n) code = base + std::to_string(n);
  c.line[1] = code;
  std::string prem = pick(kPremises);
  c.line[2] = fmt(prem.c_str(), "", num(1, 24));
  c.line[3] = std::to_string(num(1, 180));
  c.line[3] += std::string(" ") + pick(kStreets);
  c.line[4] = t.town;
  c.line[5] = t.county;
  do c.line[6] = postcode(t);
  while (!usedPosts.insert(c.line[6]).second);
  do c.line[7] = phone(t);
  while (!usedPhones.insert(c.line[7]).second);
  char mob[16];
  std::snprintf(mob, sizeof mob, "07700 900%03d", num(0, 999));
  c.line[8] = chance(60) ? mob : "";

  bool male = chance(50);
  std::string first = male ? pick(kMale) : pick(kFemale);
  std::string sur = pick(kSurnames);
  static constexpr const char* kHer[] = {"Mrs", "Ms", "Ms", "Miss", "Dr"};
  std::string ttl = male ? (chance(90) ? "Mr" : "Dr") : pick(kHer);
  std::string initial(1, first[0]);
  int form2 = num(1, 100);
  static constexpr const char* kSign[] = {"#B", "#R", "#K", "#T"};
  if (form2 <= 50) c.line[11] = ttl + " " + initial + " " + sur + " (" + first + ")";
  else if (form2 <= 70) c.line[11] = ttl + " " + initial + " " + sur + " (" + first + ") " + pick(kSign);
  else if (form2 <= 85) c.line[11] = first + " " + sur;
  else if (form2 <= 97) c.line[11] = ttl + " " + initial + " " + sur + " #F";
  if (c.line[11].size() > 30) c.line[11] = ttl + " " + initial + " " + sur;
  c.line[12] = c.line[11].empty() ? "" : pick(kJobs);

  std::string domain = lower(word) + lower(words(tr.name)[0]) + ".example";
  static constexpr const char* kBoxes[] = {"info", "office", "sales", "enquiries"};
  std::string box = chance(40) ? lower(first) : pick(kBoxes);
  if (box.size() + 1 + domain.size() > 30) box = "info";
  if (box.size() + 1 + domain.size() > 30) domain = lower(word) + ".example";
  c.line[9] = box + "@" + domain;
  c.line[10] = "www." + domain;
  c.line[13] = !codes.empty() && chance(6) ? codes[next() % codes.size()] : "";

  // Profile: status first, as it decides what else the record carries.
  int st = num(1, 100);
  int status = st <= 40   ? kProspect
               : st <= 80 ? kCustomer
               : st <= 92 ? kLapsed
               : st <= 95 ? kSupplier
               : st <= 98 ? kPartner
                          : kNoContact;
  c.values[kSector] = static_cast<uint16_t>(1 << tr.sector);
  int sz = num(1, 100);
  c.values[kSize] = static_cast<uint16_t>(1 << (sz <= 15 ? 0 : sz <= 55 ? 1 : sz <= 85 ? 2 : sz <= 97 ? 3 : 4));
  c.values[kStatus] = static_cast<uint16_t>(1 << status);
  c.values[kSource] = static_cast<uint16_t>(1 << num(0, 6));
  for (int n = num(1, 3); n > 0; --n) c.values[kInterest] |= static_cast<uint16_t>(1 << num(0, 7));
  if (status == kNoContact) {
    c.values[kMailing] = 1 << 3;
  } else {
    c.values[kMailing] = static_cast<uint16_t>(1 << num(0, 2));
    if (chance(40)) c.values[kMailing] |= static_cast<uint16_t>(1 << num(0, 2));
  }
  bool trades = status == kCustomer || status == kLapsed;
  if (trades) {
    c.values[kTerms] = static_cast<uint16_t>(1 << (status == kLapsed && chance(30) ? 3 : num(0, 2)));
    c.values[kSpend] = static_cast<uint16_t>(1 << num(0, 3));
  }
  c.values[kTeam] = static_cast<uint16_t>(1 << salesTeamOf(t));
  c.values[kNewsletter] = static_cast<uint16_t>(1 << (status == kNoContact ? 2 : num(0, 2)));
  c.sic = tr.sic;
  c.selector = pick(kSelectors);

  int since = thisMonth - num(3, 96);
  c.first = monthDate(since, num(1, 28));
  if (status != kNoContact && chance(40)) {
    int ahead = thisMonth + num(1, 14);
    c.review = monthDate(ahead, num(1, 28));
  }

  // Diary: a few dated notes in the order they happened, from the first contact on,
  // every one before this month.
  if (chance(45)) {
    std::vector<const char*> notes;
    if (status == kProspect) notes.assign(std::begin(kProspectNotes), std::end(kProspectNotes));
    else if (status == kCustomer) notes.assign(std::begin(kCustomerNotes), std::end(kCustomerNotes));
    else if (status == kLapsed) notes.assign(std::begin(kLapsedNotes), std::end(kLapsedNotes));
    else notes.assign(std::begin(kOtherNotes), std::end(kOtherNotes));
    // Every entry draws its numbers, also one that falls after today and is left out,
    // so that the records themselves do not depend on the day.
    int n = num(1, static_cast<int>(notes.size()));
    for (int e = 0, when = since; e < n; ++e) {
      std::string text = fmt(notes[static_cast<size_t>(e)], first, num(2, 40));
      int day = num(1, 28);
      if (when < thisMonth) c.diary.push_back({monthDate(when, day), text.substr(0, 59)});
      when += num(1, 4);
    }
  }

  // Data values, more of them for customers.
  if (trades) {
    c.data[0] = "KOS-" + std::to_string(10000 + r * 7);
    c.data[1] = std::to_string(num(1, 20) * 500);
    char when[16];
    int od = num(1, 28), om = thisMonth - num(1, 18);
    std::snprintf(when, sizeof when, "%02d %s %d", od, kMonths[om % 12], om / 12);
    c.data[2] = when;
    c.data[3] = std::to_string(num(40, 4000));
    c.data[3] += "." + std::to_string(num(10, 99));
    c.data[6] = pick(kDays);
    c.data[7] = pick(kMethods);
  }
  if (chance(60)) c.data[4] = std::to_string(num(1952, 2021));
  if (chance(60)) c.data[5] = std::to_string(num(1, 240));
  if (status != kNoContact) c.data[8] = chance(50) ? "Yes" : "No";
  if (trades && chance(70)) c.data[9] = "Yes";
  if (chance(30)) c.data[10] = chance(70) ? "Yes" : "No";
  return c;
}

// Record 1: the user's own business, whose contact name and job title sign the letters.
Rec sender() {
  Rec c;
  const char* lines[14] = {"Kestrel Office Supplies Ltd",
                           "KESTREL",
                           "Unit 4 Riverside Park",
                           "Mill Lane",
                           "Reading",
                           "Berkshire",
                           "RG1 8DB",
                           "0118 496 0100",
                           "07700 900100",
                           "sales@kestrel.example",
                           "www.kestrel.example",
                           "Sarah Kendall",
                           "Sales Director",
                           ""};
  for (int i = 0; i < 14; ++i) c.line[i] = lines[i];
  usedCodes.insert(c.line[1]);
  usedPosts.insert(c.line[6]);
  usedPhones.insert(c.line[7]);
  c.values[kSector] = 1 << 2;
  c.values[kSize] = 1 << 2;
  c.values[kTeam] = 1 << 0;
  c.sic = 46660;
  c.first = monthDate(thisMonth - 60, 1);
  c.data[4] = "2011";
  c.data[5] = "14";
  c.data[7] = "Own van";
  return c;
}

std::string slot(const Rec& c, bool deleted) {
  std::string s(kSlot, '\0');
  for (int i = 0; i < kNameLines; ++i) putText(s, nameLineAt(i), c.line[i], kLineLimits[i]);
  if (deleted) s[0] = static_cast<char>(s[0] | kDeletedFlag);
  put32(s, kProfileDateAt, c.first);
  put32(s, kProfileDateAt + kDateBytes, c.review);
  for (int k = 0; k < kKeyCount; ++k) put16(s, kValueWords + 2 * k, c.values[k]);
  put32(s, kSicAt, static_cast<uint32_t>(c.sic));
  std::string sel = (c.selector + std::string(kSelectorBytes, ' ')).substr(0, kSelectorBytes);
  s.replace(kSelectorAt, kSelectorBytes, sel);
  for (size_t e = 0; e < c.diary.size() && e < kDiaryEntries; ++e) {
    put32(s, kDiaryAt + kDiaryEntryBytes * e, c.diary[e].first);
    putText(s, kDiaryAt + kDiaryEntryBytes * e + kDiaryTextAt, c.diary[e].second, kDiaryTextMax);
  }
  for (int d = 0; d < kDataValues; ++d)
    if (!c.data[d].empty()) putText(s, kDataAt + kDataValueBytes * d, c.data[d], kDataValueMax);
  return s;
}

// A store file padded as the program's own growth leaves it: starting from `base`
// bytes, blocks of zeros are appended until the file has whole places of `unit` bytes
// for `highest` entries after its count.
void grow(std::string& file, size_t base, size_t block, size_t unit, size_t highest) {
  size_t len = base;
  while (len / unit - 1 < highest) len += block;
  file.resize(std::max(len, file.size()), '\0');
}

std::string keysFile() {
  std::string s(kKeysBytes, '\0');
  for (int k = 0; k < static_cast<int>(std::size(kDemoKeys)); ++k) {
    putText(s, keyNameAt(k), kDemoKeys[k].name, 15);
    for (int v = 0; v < kValuesPerKey && kDemoKeys[k].values[v]; ++v)
      putText(s, keyValueAt(k, v), kDemoKeys[k].values[v], 23);
  }
  // The last key is the one of a person's refusals, as in every new store; no record of
  // the demo has refused anything.
  putText(s, keyNameAt(kKeyCount - 1), kOptOutKeyName, 15);
  for (int v = 0; v < static_cast<int>(std::size(kOptOutValueNames)); ++v)
    putText(s, keyValueAt(kKeyCount - 1, v), kOptOutValueNames[v], 23);
  for (int r = 0; r < static_cast<int>(std::size(kLabels)); ++r) putText(s, dataLabelAt(r), kLabels[r], 25);
  return s;
}

// Target profile 1: prospects and lapsed customers who welcome post, first contacted
// in the last three years or so (from 1 January three years back); no SIC prefix,
// selector code or end date.
std::string targetProfile() {
  std::string s;
  for (int k = 0; k < 16; ++k) {
    uint32_t set = k == kStatus ? (1u << kProspect | 1u << kLapsed) : k == kMailing ? 1u : 0u;
    s += be32(set);
  }
  return s + std::string(5, ' ') + std::string(20, ' ') + "01 JAN " + std::to_string(thisMonth / 12 - 3) +
         std::string(11, ' ');
}
}  // namespace

std::vector<std::pair<std::string, std::string>> storeFiles(const std::vector<std::string>& slots) {
  std::string nad = be32(static_cast<uint32_t>(slots.size())) + std::string(kSlot - 4, '\0');
  std::vector<SortEntry> ix[3];  // each index in the store's order
  std::string del;
  uint32_t deleted = 0;
  for (size_t r = 1; r <= slots.size(); ++r) {
    const std::string& s = slots[r - 1];
    nad += s;
    if (s[0] & kDeletedFlag) {
      del += be32(static_cast<uint32_t>(r));
      ++deleted;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      unsigned char key[kKey];
      slotKey(reinterpret_cast<const unsigned char*>(s.data()), i, key);
      ix[i].push_back(sortEntryOf(key, static_cast<int32_t>(r)));
    }
  }
  del = be32(deleted) + del;
  // The sizes the files reach when the records are typed in one by one and those
  // flagged are deleted.
  grow(nad, kSlot, kRecordGrowth, kSlot, slots.size());
  grow(del, kDeletedEntry, kDeletedGrowth, kDeletedEntry, deleted);
  std::vector<std::pair<std::string, std::string>> files{{kRecordFile, nad}, {kDeletedFile, del}};
  const char* names[3] = {kNameIndexFile, kPostIndexFile, kPhoneIndexFile};
  for (int i = 0; i < 3; ++i) {
    std::sort(ix[i].begin(), ix[i].end());
    std::string f = be32(static_cast<uint32_t>(ix[i].size())) + std::string(kEntry - 4, '\0');
    for (const SortEntry& e : ix[i]) {
      char entry[kEntry] = {};
      sortEntryKey(e, reinterpret_cast<unsigned char*>(entry));
      putBE32(reinterpret_cast<unsigned char*>(entry + kEntryRec), static_cast<uint32_t>(e.rec));
      f.append(entry, kEntry);
    }
    grow(f, kEntry, kIndexGrowth, kEntry, slots.size());
    files.push_back({names[i], f});
  }
  return files;
}

std::vector<std::pair<std::string, std::string>> demoFiles(int year, int month) {
  seed = 0x2545F4914F6CDD1Dull;
  thisMonth = year * 12 + month - 1;
  usedCodes.clear(), usedPosts.clear(), usedPhones.clear();
  std::vector<Rec> recs{sender()};
  // Every town once, then the towns with extra records in turn, until the store is full.
  std::vector<const Town*> order;
  for (const Town& t : kTowns) order.push_back(&t);
  for (int round = 1; static_cast<int>(order.size()) < kRecords - 1; ++round)
    for (const Town& t : kTowns)
      if (t.extra >= round && static_cast<int>(order.size()) < kRecords - 1) order.push_back(&t);
  std::vector<std::string> codes;
  for (const Town* t : order) {
    recs.push_back(business(*t, static_cast<int>(recs.size()) + 1, codes));
    if (chance(20)) codes.push_back(recs.back().line[1]);
  }

  std::vector<std::string> slots;
  for (size_t r = 1; r <= recs.size(); ++r)
    slots.push_back(slot(
        recs[r - 1], std::find(std::begin(kDeleted), std::end(kDeleted), static_cast<int>(r)) != std::end(kDeleted)));
  std::vector<std::pair<std::string, std::string>> files = storeFiles(slots);
  files.push_back({kKeysFile, keysFile()});
  files.push_back({"key/keytarg1.dat", targetProfile()});
  return files;
}
