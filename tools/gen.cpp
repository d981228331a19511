// quorbanel-gen [N] DIR: fills the working directory DIR (made by quorbanel-init) with a
// generated store of N records (default 1,000,000): varied name lines, sorted indexes,
// a few deleted slots. Replaces the record file, the three indexes and the deleted list;
// the keys file and everything else stay. Written straight in the store's byte layout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/index.h"
#include "store/layout.h"
#include "store/rebuild.h"
#include "store/record.h"

namespace {

// One entry supplies a record's town, county, postcode and telephone number, so these agree with
// each other. The length of code sets the range of district numbers, and the length of dial sets
// how many digits follow it.
struct Area {
  const char* code;
  const char* town;
  const char* county;
  // Kept as text because the leading zero matters and the length is used: "0121" leaves seven
  // digits to draw, "01224" leaves six.
  const char* dial;
};
// Post areas with a main town, its county and the town's dialling code.
constexpr Area kAreas[] = {
    {"AB", "Aberdeen", "Aberdeenshire", "01224"},
    {"AL", "St Albans", "Hertfordshire", "01727"},
    {"B", "Birmingham", "West Midlands", "0121"},
    {"BA", "Bath", "Somerset", "01225"},
    {"BB", "Blackburn", "Lancashire", "01254"},
    {"BD", "Bradford", "West Yorkshire", "01274"},
    {"BH", "Bournemouth", "Dorset", "01202"},
    {"BL", "Bolton", "Greater Manchester", "01204"},
    {"BN", "Brighton", "East Sussex", "01273"},
    {"BR", "Bromley", "Kent", "020"},
    {"BS", "Bristol", "Avon", "0117"},
    {"BT", "Belfast", "County Antrim", "028"},
    {"CA", "Carlisle", "Cumbria", "01228"},
    {"CB", "Cambridge", "Cambridgeshire", "01223"},
    {"CF", "Cardiff", "South Glamorgan", "029"},
    {"CH", "Chester", "Cheshire", "01244"},
    {"CM", "Chelmsford", "Essex", "01245"},
    {"CO", "Colchester", "Essex", "01206"},
    {"CR", "Croydon", "Surrey", "020"},
    {"CT", "Canterbury", "Kent", "01227"},
    {"CV", "Coventry", "West Midlands", "024"},
    {"CW", "Crewe", "Cheshire", "01270"},
    {"DA", "Dartford", "Kent", "01322"},
    {"DD", "Dundee", "Angus", "01382"},
    {"DE", "Derby", "Derbyshire", "01332"},
    {"DG", "Dumfries", "Dumfriesshire", "01387"},
    {"DH", "Durham", "County Durham", "0191"},
    {"DL", "Darlington", "County Durham", "01325"},
    {"DN", "Doncaster", "South Yorkshire", "01302"},
    {"DT", "Dorchester", "Dorset", "01305"},
    {"DY", "Dudley", "West Midlands", "01384"},
    {"E", "London", "Greater London", "020"},
    {"EC", "London", "Greater London", "020"},
    {"EH", "Edinburgh", "Midlothian", "0131"},
    {"EN", "Enfield", "Middlesex", "020"},
    {"EX", "Exeter", "Devon", "01392"},
    {"FK", "Falkirk", "Stirlingshire", "01324"},
    {"FY", "Blackpool", "Lancashire", "01253"},
    {"G", "Glasgow", "Lanarkshire", "0141"},
    {"GL", "Gloucester", "Gloucestershire", "01452"},
    {"GU", "Guildford", "Surrey", "01483"},
    {"HA", "Harrow", "Middlesex", "020"},
    {"HD", "Huddersfield", "West Yorkshire", "01484"},
    {"HG", "Harrogate", "North Yorkshire", "01423"},
    {"HP", "Hemel Hempstead", "Hertfordshire", "01442"},
    {"HR", "Hereford", "Herefordshire", "01432"},
    {"HS", "Stornoway", "Isle of Lewis", "01851"},
    {"HU", "Hull", "East Yorkshire", "01482"},
    {"HX", "Halifax", "West Yorkshire", "01422"},
    {"IG", "Ilford", "Essex", "020"},
    {"IP", "Ipswich", "Suffolk", "01473"},
    {"IV", "Inverness", "Inverness-shire", "01463"},
    {"KA", "Kilmarnock", "Ayrshire", "01563"},
    {"KT", "Kingston", "Surrey", "020"},
    {"KW", "Kirkwall", "Orkney", "01856"},
    {"KY", "Kirkcaldy", "Fife", "01592"},
    {"L", "Liverpool", "Merseyside", "0151"},
    {"LA", "Lancaster", "Lancashire", "01524"},
    {"LD", "Llandrindod Wells", "Powys", "01597"},
    {"LE", "Leicester", "Leicestershire", "0116"},
    {"LL", "Llandudno", "Conwy", "01492"},
    {"LN", "Lincoln", "Lincolnshire", "01522"},
    {"LS", "Leeds", "West Yorkshire", "0113"},
    {"LU", "Luton", "Bedfordshire", "01582"},
    {"M", "Manchester", "Greater Manchester", "0161"},
    {"ME", "Rochester", "Kent", "01634"},
    {"MK", "Milton Keynes", "Buckinghamshire", "01908"},
    {"ML", "Motherwell", "Lanarkshire", "01698"},
    {"N", "London", "Greater London", "020"},
    {"NE", "Newcastle", "Tyne and Wear", "0191"},
    {"NG", "Nottingham", "Nottinghamshire", "0115"},
    {"NN", "Northampton", "Northamptonshire", "01604"},
    {"NP", "Newport", "Gwent", "01633"},
    {"NR", "Norwich", "Norfolk", "01603"},
    {"NW", "London", "Greater London", "020"},
    {"OL", "Oldham", "Greater Manchester", "0161"},
    {"OX", "Oxford", "Oxfordshire", "01865"},
    {"PA", "Paisley", "Renfrewshire", "0141"},
    {"PE", "Peterborough", "Cambridgeshire", "01733"},
    {"PH", "Perth", "Perthshire", "01738"},
    {"PL", "Plymouth", "Devon", "01752"},
    {"PO", "Portsmouth", "Hampshire", "023"},
    {"PR", "Preston", "Lancashire", "01772"},
    {"RG", "Reading", "Berkshire", "0118"},
    {"RH", "Redhill", "Surrey", "01737"},
    {"RM", "Romford", "Essex", "01708"},
    {"S", "Sheffield", "South Yorkshire", "0114"},
    {"SA", "Swansea", "West Glamorgan", "01792"},
    {"SE", "London", "Greater London", "020"},
    {"SG", "Stevenage", "Hertfordshire", "01438"},
    {"SK", "Stockport", "Cheshire", "0161"},
    {"SL", "Slough", "Berkshire", "01753"},
    {"SM", "Sutton", "Surrey", "020"},
    {"SN", "Swindon", "Wiltshire", "01793"},
    {"SO", "Southampton", "Hampshire", "023"},
    {"SP", "Salisbury", "Wiltshire", "01722"},
    {"SR", "Sunderland", "Tyne and Wear", "0191"},
    {"SS", "Southend", "Essex", "01702"},
    {"ST", "Stoke-on-Trent", "Staffordshire", "01782"},
    {"SW", "London", "Greater London", "020"},
    {"SY", "Shrewsbury", "Shropshire", "01743"},
    {"TA", "Taunton", "Somerset", "01823"},
    {"TD", "Galashiels", "Selkirkshire", "01896"},
    {"TF", "Telford", "Shropshire", "01952"},
    {"TN", "Tonbridge", "Kent", "01732"},
    {"TQ", "Torquay", "Devon", "01803"},
    {"TR", "Truro", "Cornwall", "01872"},
    {"TS", "Middlesbrough", "Cleveland", "01642"},
    {"TW", "Twickenham", "Middlesex", "020"},
    {"UB", "Southall", "Middlesex", "020"},
    {"W", "London", "Greater London", "020"},
    {"WA", "Warrington", "Cheshire", "01925"},
    {"WC", "London", "Greater London", "020"},
    {"WD", "Watford", "Hertfordshire", "01923"},
    {"WF", "Wakefield", "West Yorkshire", "01924"},
    {"WN", "Wigan", "Greater Manchester", "01942"},
    {"WR", "Worcester", "Worcestershire", "01905"},
    {"WS", "Walsall", "West Midlands", "01922"},
    {"WV", "Wolverhampton", "West Midlands", "01902"},
    {"YO", "York", "North Yorkshire", "01904"},
    {"ZE", "Lerwick", "Shetland", "01595"},
};

// Used for company names, street names and contact surnames. The longest name has 9 letters, so
// with the longest trade (11) and form (6) a single-name company takes 9 + 1 + 11 + 1 + 6 = 28
// characters, within the limit of 30 that makeRecord tests. Longer entries here or in the next two
// tables can break that.
constexpr const char* kNames[] = {
    "Abbott",    "Ainsley",  "Ashdown",   "Barnfield", "Beckett",   "Birchall",  "Blackmore", "Bramley",
    "Brookes",   "Calder",   "Carrow",    "Chadwick",  "Corrie",    "Cromer",    "Dalby",     "Denholm",
    "Dunmore",   "Eastwood", "Elwood",    "Fairley",   "Farrant",   "Fenwick",   "Garside",   "Glenister",
    "Goodall",   "Halden",   "Harwood",   "Heston",    "Holbrook",  "Ingram",    "Jessop",    "Kendrick",
    "Kilner",    "Lambert",  "Langley",   "Lindqvist", "Maddox",    "Marlowe",   "Merrick",   "Moorcroft",
    "Nettleton", "Norbury",  "Oakley",    "Ormerod",   "Padley",    "Pemberton", "Quarrie",   "Radcliffe",
    "Redfern",   "Rowntree", "Sandford",  "Shelley",   "Skelton",   "Stanway",   "Swinburne", "Tallis",
    "Thornber",  "Tilbury",  "Underwood", "Vance",     "Wadsworth", "Whitcombe", "Wickham",   "Yarrow",
};
// Single words of letters only: the first three letters go into the search code and the first four
// into the domain name.
constexpr const char* kTrades[] = {
    "Engineering", "Print",     "Foods",     "Logistics", "Consulting", "Plastics", "Joinery",  "Electrical",
    "Textiles",    "Software",  "Packaging", "Motors",    "Surveyors",  "Design",   "Builders", "Marine",
    "Optics",      "Chemicals", "Furniture", "Travel",    "Media",      "Tooling",  "Castings", "Seeds",
};
// Repeats act as weights: "Ltd" fills three of eight places, so it comes up about three times in
// eight.
constexpr const char* kForms[] = {"Ltd", "Ltd", "Ltd", "plc", "& Co", "& Sons", "LLP", "Group"};
constexpr const char* kFirst[] = {
    "Alan",  "Anne",  "Brian",  "Carol",  "David", "Elaine",  "Fiona",  "Gareth", "Helen", "Ian",    "Janet",
    "Keith", "Linda", "Martin", "Nicola", "Owen",  "Pauline", "Rachel", "Simon",  "Tessa", "Victor", "Wendy",
};
constexpr const char* kJobs[] = {
    "Managing Director",  "Sales Manager",     "Buyer",         "Office Manager",    "Finance Director", "Owner",
    "Purchasing Manager", "Marketing Manager", "Works Manager", "Company Secretary",
};
constexpr const char* kStreets[] = {"Road", "Street", "Lane", "Avenue", "Way", "Close", "Park", "Drive"};
// Three of the nine entries are empty, so about a third of the records have no premises line. The
// trailing space in "Unit " and "Suite " is part of the text makeRecord compares when it decides
// to add a number.
constexpr const char* kPremises[] = {
    "", "", "", "Unit ", "Riverside House", "Station Works", "The Old Mill", "Enterprise Park", "Suite "};
// Twenty letters, matching the % 20 in makeRecord. pick would not do here, since the array's size
// of 21 includes the terminating zero.
constexpr char kUnitLetters[] = "ABDEFGHJLNPQRSTUWXYZ";  // letters a postcode's inward part uses

// The single state behind every random choice. Each draw moves it on, so adding, removing or
// reordering a draw changes everything generated after it.
uint64_t rng = 0x9E3779B97F4A7C15ull;
uint64_t next() {  // splitmix64: fast, repeatable
  uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// Takes the array by reference so that N comes from its type and follows the table when entries
// are added. The result refers to the table's own element.
template <class T, size_t N> const T& pick(const T (&a)[N]) { return a[next() % N]; }
// Both ends are included: num(1, 28) takes a remainder of 0 to 27 and adds 1. lo must not exceed
// hi, as hi = lo - 1 would divide by zero.
int num(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }

// Keeps only ASCII letters and digits, so spaces and punctuation vanish instead of reaching the
// search code.
std::string upper(const std::string& s) {
  std::string u;
  for (char c : s)
    if (c >= 'a' && c <= 'z') u += static_cast<char>(c - 32);
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) u += c;
  return u;
}
// Stricter than upper: digits are dropped too, leaving only letters for mail and domain names.
std::string lower(const std::string& s) {
  std::string l;
  for (char c : s)
    if (c >= 'A' && c <= 'Z') l += static_cast<char>(c + 32);
    else if (c >= 'a' && c <= 'z') l += c;
  return l;
}
// Builds text, not a number, so leading zeros survive. A count of zero gives an empty string.
std::string digits(int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + num(0, 9));
  return d;
}

// A name line: length byte (cut to the line's limit) and the characters.
void putLine(unsigned char* slot, int n, const std::string& text) {
  // The cut affects only the slot; the caller's string keeps its full length. No terminator is
  // written, so the length byte alone marks where the text ends.
  size_t len = std::min(text.size(), static_cast<size_t>(kLineLimits[n]));
  slot[nameLineAt(n)] = static_cast<unsigned char>(len);
  std::memcpy(slot + nameLineAt(n) + 1, text.data(), len);
}

// Fills one record slot and its fourteen name lines; cross references name earlier codes.
void makeRecord(unsigned char* slot, std::string lines[kNameLines], const std::vector<std::string>& codes) {
  // The batch buffer is reused, so without this clearing the tail of an earlier, longer line or an
  // old deleted flag would show through.
  std::memset(slot, 0, kSlot);
  const Area& a = pick(kAreas);
  std::string name = pick(kNames), trade = pick(kTrades);
  bool twoNames = next() % 4 == 0;
  std::string second = twoNames ? pick(kNames) : "";
  std::string company = name + (twoNames ? " & " + second : "") + " " + trade + " " + pick(kForms);
  // Two names can run too long: "Whitcombe & Wadsworth Engineering Group" has 39 characters. The
  // second name is then dropped and a form drawn afresh, giving for instance "Whitcombe
  // Engineering Ltd".
  if (company.size() > 30) company = name + " " + trade + " " + pick(kForms);
  lines[0] = company;
  // Up to 8 letters of the name, 3 of the trade and, two times in three, 2 digits: Whitcombe and
  // Engineering give WHITCOMBENG47. That is 13 characters at most, so the final cut to 16 is only
  // a guard.
  lines[1] = (upper(name).substr(0, 8) + upper(trade).substr(0, 3) + (next() % 3 ? digits(2) : "")).substr(0, 16);
  std::string prem = pick(kPremises);
  if (prem == "Unit " || prem == "Suite ") prem += std::to_string(num(1, 40));
  lines[2] = prem;
  lines[3] = std::to_string(num(1, 250)) + " " + pick(kNames) + " " + pick(kStreets);
  lines[4] = a.town;
  lines[5] = a.county;
  // One-letter areas draw from the wider range, two-letter ones stop at 30, so the part before the
  // space has at most four characters, as in B47 or BA12.
  int district = std::strlen(a.code) == 1 ? num(1, 99) : num(1, 30);
  lines[6] = std::string(a.code) + std::to_string(district) + " " + std::to_string(num(0, 9)) +
             kUnitLetters[next() % 20] + kUnitLetters[next() % 20];
  std::string dial = a.dial;
  // The dialling code and the drawn digits always make 11 digits together: "020" is followed by
  // eight, "01224" by six.
  lines[7] = dial + " " + digits(static_cast<int>(11 - dial.size()));
  lines[8] = next() % 2 ? "07" + digits(3) + " " + digits(6) : "";
  std::string domain = lower(name) + lower(trade).substr(0, 4) + ".co.uk";
  lines[9] = (next() % 3 ? "info@" : lower(pick(kFirst)) + "@") + domain;
  lines[10] = "www." + domain;
  lines[11] = std::string(pick(kFirst)) + " " + pick(kNames);
  lines[12] = pick(kJobs);
  // About one record in ten gets a reference once codes has an entry. The empty test must come
  // first, as it guards the modulo by codes.size().
  lines[13] = !codes.empty() && next() % 10 == 0 ? codes[next() % codes.size()] : "";
  for (int n = 0; n < kNameLines; ++n) putLine(slot, n, lines[n]);
  // A profile: first contact date, a few key values, a SIC code, a blank selector code.
  putBE32(slot + kProfileDateAt, static_cast<uint32_t>(num(2015, 2025)) << 16 | num(1, 12) << 8 | num(1, 28));
  // Each of the first four value words gets a single set bit, stored high byte first: a draw of 9
  // gives 512, bytes 02 00.
  for (int k = 0; k < 4; ++k) {
    int v = 1 << num(0, 15);
    slot[kValueWords + 2 * k] = static_cast<unsigned char>(v >> 8);
    slot[kValueWords + 2 * k + 1] = static_cast<unsigned char>(v);
  }
  putBE32(slot + kSicAt, static_cast<uint32_t>(num(1000, 99999)));
  std::memset(slot + kSelectorAt, ' ', kSelectorBytes);
}

// With an item size of 1, fwrite returns a byte count, so a short write compares unequal and
// yields false.
bool writeAll(FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

// Opens in binary mode, so no byte is translated, and empties an existing file. The error is
// reported here, so a caller that gets null only has to stop.
FILE* create(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::fprintf(stderr, "Cannot write %s\n", path.c_str());
  return f;
}

// Closes the file even after a failed write. fclose flushes what is still buffered, so a full disk
// may show up only here; that is why its result counts towards success.
bool finish(FILE* f, const std::string& path, bool ok) {
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "Cannot write %s\n", path.c_str());
  return ok;
}
}  // namespace

// Chooses the deleted records first, because the record loop needs them to decide what to index;
// the indexes and deleted list follow from what that loop gathered. Returns 2 for bad arguments, 1
// for a missing directory or failed write, and 0 on success.
int main(int argc, char** argv) {
  long n = 1000000;
  if (argc == 3) {
    char* end = nullptr;
    n = std::strtol(argv[1], &end, 10);
    // The first test catches an empty argument, where strtol stops at once and *end is also zero.
    // The second rejects trailing characters, as in "10x". Zero is allowed and gives an empty
    // store.
    if (!*argv[1] || *end || n < 0 || n > kMaxRecords) {
      std::fprintf(stderr, "quorbanel-gen: N must be 0..%d\n", kMaxRecords);
      return 2;
    }
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: quorbanel-gen [N] DIR\n");
    return 2;
  }
  std::string dir = std::string(argv[argc - 1]) + "/", db = dir + "db/";
  std::error_code ec;
  // The overload taking ec reports errors by returning false instead of throwing, so an unreadable
  // path ends in the same message as a missing one.
  if (!std::filesystem::is_directory(db, ec)) {
    std::fprintf(stderr, "%s is missing; quorbanel-init DIR makes a working directory\n", db.c_str());
    return 1;
  }

  // A few deleted slots, never the last one: flagged, listed in ascending order, unindexed.
  std::vector<char> deleted(n + 1, 0);
  std::vector<int32_t> listed;
  // One record in 10,000, but at least one: 1,000,000 gives 100 and 5,000 gives 1. Below two
  // records there are none, which also keeps the modulo by n - 1 in the loop from dividing by
  // zero.
  long wanted = n >= 2 ? std::max(1L, n / 10000) : 0;
  while (static_cast<long>(listed.size()) < wanted) {
    // The remainder is 0 to n - 2, so r runs from 1 to n - 1 and misses the last record. A repeat
    // is simply drawn again; the loop ends because wanted never exceeds the n - 1 candidates.
    long r = 1 + static_cast<long>(next() % (n - 1));
    if (!deleted[r]) deleted[r] = 1, listed.push_back(static_cast<int32_t>(r));
  }
  std::sort(listed.begin(), listed.end());

  std::vector<SortEntry> ix[3];  // each index in the store's order
  // Every record that is not deleted adds one entry to each index, so this is the exact final size
  // and the vectors never have to move while growing.
  for (auto& v : ix) v.reserve(n - listed.size());
  std::vector<std::string> codes;  // some search codes for cross references
  std::string nadPath = dir + kRecordFile;
  FILE* nad = create(nadPath);
  if (!nad) return 1;
  constexpr long kBatch = 4096;
  std::vector<unsigned char> buf(kBatch * kSlot, 0);
  // Slot 0 is a header holding the record count, which puts record r at byte r * kSlot. It must be
  // written out before the first batch reuses the buffer.
  putBE32(buf.data(), static_cast<uint32_t>(n));
  bool ok = writeAll(nad, buf.data(), kSlot);
  std::string lines[kNameLines];
  // Records are built and written in batches, so memory for slots stays fixed whatever n is. For n
  // = 10,000 the batches start at 1, 4097 and 8193, the last with 1,808 records. A failed write
  // ends the loop.
  for (long first = 1; ok && first <= n; first += kBatch) {
    long count = std::min(kBatch, n - first + 1);
    for (long k = 0; k < count; ++k) {
      long r = first + k;
      unsigned char* slot = buf.data() + k * kSlot;
      makeRecord(slot, lines, codes);
      // Runs after makeRecord, so a record can refer only to codes collected from records before
      // it. The list stops growing at 1,000 entries.
      if (codes.size() < 1000 && next() % 50 == 0) codes.push_back(lines[1]);
      if (deleted[r]) {
        // Set after makeRecord, which clears the slot. The record's contents stay behind the flag,
        // and the slot is still written with its batch so that later records keep their positions.
        slot[0] |= kDeletedFlag;
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        unsigned char key[kKey];
        // The key is taken from the finished slot, so it reflects the lines as stored, after any
        // cut.
        slotKey(slot, i, key);
        ix[i].push_back(sortEntryOf(key, static_cast<int32_t>(r)));
      }
    }
    // Writes only the slots filled this time; in a short last batch the rest of the buffer still
    // holds records of the batch before.
    ok = writeAll(nad, buf.data(), count * kSlot);
  }
  std::vector<unsigned char> spare(kRecordGrowth, 0);
  ok = ok && writeAll(nad, spare.data(), kRecordGrowth);  // room for 16 more, as after a growth
  if (!finish(nad, nadPath, ok)) return 1;

  // The order must match the index number i passed to slotKey above, or keys would land in the
  // wrong file.
  const char* names[3] = {kNameIndexFile, kPostIndexFile, kPhoneIndexFile};
  for (int i = 0; i < 3; ++i) {
    // Entries were added in record order, so each index has to be sorted before it is written.
    std::sort(ix[i].begin(), ix[i].end());
    std::string path = dir + names[i];
    FILE* f = create(path);
    if (!f) return 1;
    std::vector<unsigned char> out(kEntry * (ix[i].size() + 1) + kIndexGrowth, 0);  // with one growth block to spare
    putBE32(out.data(), static_cast<uint32_t>(ix[i].size()));
    for (size_t k = 0; k < ix[i].size(); ++k) {
      // Entry 0 holds the count, so sorted item k goes to entry k + 1: the key at its start, the
      // record number at kEntryRec.
      unsigned char* e = out.data() + kEntry * (k + 1);
      sortEntryKey(ix[i][k], e);
      putBE32(e + kEntryRec, static_cast<uint32_t>(ix[i][k].rec));
    }
    // The write happens while the arguments are evaluated, so it is complete before finish closes
    // the file.
    if (!finish(f, path, writeAll(f, out.data(), out.size()))) return 1;
  }

  std::string delPath = dir + kDeletedFile;
  FILE* del = create(delPath);
  if (!del) return 1;
  // Same shape as an index file: a count in entry 0, the record numbers from entry 1, then zeroed
  // room to grow. With nothing deleted, the count is zero and the file is still written.
  std::vector<unsigned char> out(kDeletedEntry * (listed.size() + 1) + kDeletedGrowth, 0);
  putBE32(out.data(), static_cast<uint32_t>(listed.size()));
  for (size_t k = 0; k < listed.size(); ++k)
    putBE32(out.data() + kDeletedEntry * (k + 1), static_cast<uint32_t>(listed[k]));
  if (!finish(del, delPath, writeAll(del, out.data(), out.size()))) return 1;
  // The first figure includes the deleted records: the default run reports 1000000 records, 100
  // deleted.
  std::printf("%ld records, %zu deleted, in %s\n", n, listed.size(), db.c_str());
  return 0;
}
