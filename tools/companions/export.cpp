// quorbanel-export: every live record of a store, or those of one or two target lists,
// as CSV for spreadsheets, as a mail client's address book, as label rows for mail
// merge, as a call list, or as vCard 4.0 or 3.0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "store/create.h"
#include "store/deleted.h"
#include "store/identity.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/optouts.h"
#include "store/record.h"
#include "store/storefs.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tools/companions/contactname.h"
#include "tools/companions/csv.h"
#include "tools/companions/listed.h"
#include "tools/companions/notesfiles.h"
#include "tools/companions/profilecolumns.h"
#include "tools/companions/progress.h"
#include "tools/companions/recordcopy.h"
#include "tools/companions/report.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/vcard.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-export [--format csv|addressbook|labels|phone|vcf] [--vcard 4.0|3.0] [--bom|--no-bom]\n"
    "                        [--list FILE [--list FILE2]] [--with-opt-outs] DIR [OUT|-]\n"
    "       quorbanel-export --record N [--format text|json] DIR [OUT|-]\n";
constexpr const char* kHelp =
    "Writes every live record of the store in the working directory DIR, or those of\n"
    "--list (below), to OUT (standard output when it is - or not given), in UTF-8:\n"
    "  csv          the fourteen name lines as stored, the profile, the diary, the data\n"
    "               values, the notes and the UID: the store's own full export, for\n"
    "               quorbanel-import to read back, and for spreadsheets\n"
    "  addressbook  the columns a mail client's address-book import takes as they are\n"
    "  labels       name, job title, company, address, phone and notes for mail merge\n"
    "  phone        company, contact and phone number: a call list\n"
    "  vcf          vCard 4.0, or 3.0 with --vcard 3.0 (which needs no --format)\n"
    "The CSV formats begin with a UTF-8 byte-order mark, by which spreadsheets and mail\n"
    "clients tell UTF-8 from their own code page; the vCards have none, as vCard readers\n"
    "want. --bom and --no-bom override that. In csv only, a value a spreadsheet would run\n"
    "as a formula (=, +, -, @) gets an apostrophe before it, which quorbanel-import takes\n"
    "off again; a phone number is written as it is. The other formats write every value\n"
    "as it is.\n"
    "Except in csv, the contact name leaves its marks behind: it ends before its first \"(\"\n"
    "or \"#\", what the parentheses hold becomes the nickname, and the name is split into\n"
    "titles (Mr, Mrs, Ms, Dr, Prof, Mme, Herr, Sr and others), given names and the family\n"
    "name: \"Dr S Hughes (Siobhan) #R\" gives N:Hughes;S;;Dr; FN:Dr S Hughes and\n"
    "NICKNAME:Siobhan, and the label name \"Dr S Hughes\". A vCard keeps the whole line in\n"
    "X-QUORBANEL-CONTACT-NAME, so that quorbanel-import gives it back with its marks.\n"
    "Every record has a UID (urn:uuid:...) that stays the same while it lives and is never\n"
    "given to another record, and each card a REV, when the export first saw it as it is;\n"
    "both are kept in DIR/db/contacts.id, the store's identity file, made when it is missing.\n"
    "--record N writes everything the store holds about record N, for the person it is\n"
    "about: the fourteen lines, the profile (each key with its ticked values, SIC,\n"
    "selector code, dates), the diary, the data values under their labels, the notes\n"
    "file's text, the dossier's file name, the target lists that hold it and its UID; as\n"
    "plain UTF-8 text, or as JSON with --format json. A deleted record is written too,\n"
    "and said to be deleted: its slot holds it until it is erased.\n"
    "--list FILE writes only the records of a target list's number file (geo/geolstN.dat\n"
    "or key/keylstN.dat), in its order, a record listed twice written twice: the way to\n"
    "hand a mailing's targets to another program. A second --list keeps the records both\n"
    "lists hold, as the LETTERS tab does with a regional and a profile list: in the order\n"
    "of the first, each as often as the second lists it. A relative FILE, like OUT, names\n"
    "a file where the command is given. Numbers that name no record or a deleted one, and\n"
    "a damaged count word, are skipped with a note.\n"
    "When the store has a key named \"Opt-outs\", a record ticked \"No post\", \"No phone\" or\n"
    "\"No e-mail\" there is left out of the formats that reach a person that way (labels: post;\n"
    "phone: phone; addressbook: e-mail; csv and vcf, which hold all three: any of them), and one\n"
    "ticked \"Objected\" out of all; how many is said on standard output (standard error when\n"
    "the export goes there). --with-opt-outs writes them all, as moving the store to another\n"
    "needs: the csv format keeps their ticks in its Opt-outs column.\n"
    "The store is opened and checked before OUT is touched, and a file OUT takes its name\n"
    "only when the export is complete: a failure leaves the file that was there as it was.\n"
    "An OUT that is a device, a FIFO or a link to one (/dev/stdout) is written to as a\n"
    "stream, never replaced. OUT is never one of the store's own files or a file in its\n"
    "db/ folder. On a terminal, control characters the store holds (ESC, C1 and the\n"
    "like) are written out as \\x1b and so on, so that the terminal shows them and does\n"
    "not obey them; a file or a pipe gets every byte as it is, except a zero byte, which\n"
    "no CSV or vCard text holds and is written as a blank. A line that still holds what\n"
    "NEW put there (\"NEW\", the phone \"000\") is written empty.\n"
    "Exit status: 0 written, 2 the store or a list could not be read or OUT not written.\n";

enum class Format { kCsv, kBook, kLabels, kPhone, kVcf };

// What a column of a CSV format holds.
enum class Take {
  kNameLines,  // the fourteen name lines as stored, under the ADDRESS form's labels
  kProfile,    // the profile columns, under the store's key names and labels
  kLine,       // one name line
  kGiven,      // the parts of the contact name
  kFamily,
  kDisplay,           // the contact name without its marks
  kDisplayOrCompany,  // that, or the company when there is no contact
  kNickname,
  kFirstAddressLine,   // the premises, or the street when there are none
  kSecondAddressLine,  // the street after premises
  kNotes,              // the record's notes file
  kUid,                // the record's UID (store/identity.h), by which quorbanel-import --update knows it
  kNothing,
};
struct Column {
  const char* header;  // null for the columns kNameLines and kProfile stand for
  Take take;
  int line = -1;
};

// Each CSV format's columns, the one place that says which there are and in which order.
constexpr Column kCsvColumns[] = {
    {nullptr, Take::kNameLines}, {nullptr, Take::kProfile}, {"Notes", Take::kNotes}, {"UID", Take::kUid}};
// The columns a mail client's address-book import maps without asking.
constexpr Column kBookColumns[] = {
    {"First Name", Take::kGiven},
    {"Last Name", Take::kFamily},
    {"Display Name", Take::kDisplayOrCompany},
    {"Nickname", Take::kNickname},
    {"Primary Email", Take::kLine, kEmailLine},
    {"Secondary Email", Take::kNothing},
    {"Screen Name", Take::kNothing},
    {"Work Phone", Take::kLine, kPhoneLine},
    {"Home Phone", Take::kNothing},
    {"Fax Number", Take::kNothing},
    {"Pager Number", Take::kNothing},
    {"Mobile Number", Take::kLine, kMobileLine},
    {"Home Address", Take::kNothing},
    {"Home Address 2", Take::kNothing},
    {"Home City", Take::kNothing},
    {"Home State", Take::kNothing},
    {"Home ZipCode", Take::kNothing},
    {"Home Country", Take::kNothing},
    {"Work Address", Take::kFirstAddressLine},
    {"Work Address 2", Take::kSecondAddressLine},
    {"Work City", Take::kLine, kTownLine},
    {"Work State", Take::kLine, kCountyLine},
    {"Work ZipCode", Take::kLine, kPostCodeLine},
    {"Work Country", Take::kNothing},
    {"Job Title", Take::kLine, kJobTitleLine},
    {"Department", Take::kNothing},
    {"Organization", Take::kLine, kCompanyLine},
    {"Web Page 1", Take::kLine, kWebLine},
    {"Web Page 2", Take::kNothing},
    {"Birth Year", Take::kNothing},
    {"Birth Month", Take::kNothing},
    {"Birth Day", Take::kNothing},
    {"Custom 1", Take::kNothing},
    {"Custom 2", Take::kNothing},
    {"Custom 3", Take::kNothing},
    {"Custom 4", Take::kNothing},
    {"Notes", Take::kNotes},
};
constexpr Column kLabelColumns[] = {
    {"Name", Take::kDisplay},
    {"Job Title", Take::kLine, kJobTitleLine},
    {"Company", Take::kLine, kCompanyLine},
    {"Premises", Take::kLine, kPremisesLine},
    {"Street", Take::kLine, kStreetLine},
    {"Town", Take::kLine, kTownLine},
    {"County", Take::kLine, kCountyLine},
    {"Postal Code", Take::kLine, kPostCodeLine},
    {"Phone", Take::kLine, kPhoneLine},
    {"Notes", Take::kNotes},
};
constexpr Column kPhoneColumns[] = {
    {"Company", Take::kLine, kCompanyLine}, {"Contact", Take::kDisplay}, {"Phone", Take::kLine, kPhoneLine}};

struct FormatRow {
  const char* name;
  Format format;
  std::span<const Column> columns;  // none for the vCard
  bool bom;                         // a byte-order mark by default
  CsvValues values;
  unsigned media;  // the media (bits 1 << Medium) it reaches a person by: a record that refused one is left out
};
constexpr unsigned kPostal = 1u << static_cast<int>(Medium::kPost), kCalls = 1u << static_cast<int>(Medium::kPhone),
                   kMail = 1u << static_cast<int>(Medium::kEmail), kEveryMedium = kPostal | kCalls | kMail;
constexpr FormatRow kFormats[] = {
    {"csv", Format::kCsv, kCsvColumns, true, CsvValues::kGuarded, kEveryMedium},
    {"addressbook", Format::kBook, kBookColumns, true, CsvValues::kAsTheyAre, kMail},
    {"labels", Format::kLabels, kLabelColumns, true, CsvValues::kAsTheyAre, kPostal},
    {"phone", Format::kPhone, kPhoneColumns, true, CsvValues::kAsTheyAre, kCalls},
    {"vcf", Format::kVcf, {}, false, CsvValues::kAsTheyAre, kEveryMedium},
};
constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr size_t kMostLists = 2;

struct Out {
  FILE* f;
  std::string buf;        // whole rows, so that no character is split between two drains
  bool terminal = false;  // f is a terminal: the store's control characters are written out, not sent
  bool failed = false;
  int error = 0;  // errno of the write that failed
  void drain() {
    // No CSV or vCard text holds a zero byte (the import refuses one): a zero byte of
    // the store, such as one inside an old selector code, is written as a blank.
    std::replace(buf.begin(), buf.end(), '\0', ' ');
    if (terminal) buf = printable(buf, true);
    if (!failed && !buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) {
      failed = true;
      error = errno ? errno : EIO;
    }
    buf.clear();
  }
};

// A length-byte text of a slot, cut to `limit`, as UTF-8.
std::string field(const unsigned char* p, int limit) {
  int n = std::min<int>(p[0], limit);
  return latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

// What a record gives the formats: its lines as UTF-8, the contact name taken apart, the
// notes file's text.
struct RecordText {
  const unsigned char* slot;
  std::vector<std::string> lines;
  ContactName name;
  std::string notes;
  std::string uid;
  std::string revised;  // the vCard's REV: when what its card is made of was first seen so
};

struct Exporter {
  const FormatRow& format;
  int vcard;  // 3 or 4
  StoreNames names;
  NotesFiles notes;
  Out* out;
  StoreIdentities ids;
  uint32_t now = 0;
  std::vector<int> revised;  // records whose card changed since the last vCard export saw them
  OptOuts optOuts;           // none with --with-opt-outs
  long leftOut = 0;
};

bool takesNotes(const FormatRow& f) {
  return f.format == Format::kVcf ||
         std::any_of(f.columns.begin(), f.columns.end(), [](const Column& c) { return c.take == Take::kNotes; });
}

std::vector<std::string> csvHeader(std::span<const Column> columns, const StoreNames& names) {
  std::vector<std::string> h;
  for (const Column& c : columns) {
    if (c.take == Take::kNameLines) h.insert(h.end(), std::begin(kLineLabel), std::end(kLineLabel));
    else if (c.take == Take::kProfile) {
      for (std::string& p : profileHeader(names)) h.push_back(std::move(p));
    } else h.push_back(c.header);
  }
  return h;
}

std::vector<std::string> csvFields(std::span<const Column> columns, const RecordText& t, const StoreNames& names) {
  std::vector<std::string> f;
  const std::vector<std::string>& l = t.lines;
  for (const Column& c : columns) {
    switch (c.take) {
      case Take::kNameLines: f.insert(f.end(), l.begin(), l.end()); break;
      case Take::kProfile: putProfileColumns(t.slot, names, f); break;
      case Take::kLine: f.push_back(l[c.line]); break;
      case Take::kGiven: f.push_back(t.name.given); break;
      case Take::kFamily: f.push_back(t.name.family); break;
      case Take::kDisplay: f.push_back(t.name.display); break;
      case Take::kDisplayOrCompany: f.push_back(t.name.display.empty() ? l[kCompanyLine] : t.name.display); break;
      case Take::kNickname: f.push_back(t.name.nickname); break;
      case Take::kFirstAddressLine: f.push_back(l[kPremisesLine].empty() ? l[kStreetLine] : l[kPremisesLine]); break;
      case Take::kSecondAddressLine: f.push_back(l[kPremisesLine].empty() ? "" : l[kStreetLine]); break;
      case Take::kNotes: f.push_back(t.notes); break;
      case Take::kUid: f.push_back(t.uid); break;
      case Take::kNothing: f.emplace_back(); break;
    }
  }
  return f;
}

// A web site as a URI: with https:// (as the WEB button opens it) when it has no scheme.
std::string webUri(const std::string& site) {
  size_t n = 0;
  while (n < site.size() && (std::isalnum(static_cast<unsigned char>(site[n])) || std::strchr("+-.", site[n]))) ++n;
  return n > 0 && site.compare(n, 3, "://") == 0 ? site : "https://" + site;
}

// One card. The premises and the street are the street component's list, premises first
// (the extended address stays empty); a record without a contact, or with only marks,
// is the company's card.
void vcardRow(const RecordText& t, int version, std::string& o) {
  const std::vector<std::string>& l = t.lines;
  const ContactName& n = t.name;
  auto put = [&](const char* name, const std::string& v) {
    if (!v.empty()) putVcardLine(o, name, vcardEscape(v));
  };
  o += version == 3 ? "BEGIN:VCARD\r\nVERSION:3.0\r\n" : "BEGIN:VCARD\r\nVERSION:4.0\r\n";
  bool organisation = n.display.empty();
  if (organisation && version == 4) o += "KIND:org\r\n";
  putVcardLine(o, "FN", vcardEscape(organisation ? l[kCompanyLine] : n.display));
  if (!n.family.empty())
    putVcardLine(o, "N", vcardEscape(n.family) + ";" + vcardEscape(n.given) + ";;" + vcardEscape(n.prefix) + ";");
  else if (version == 3) o += "N:;;;;\r\n";  // a 3.0 card always has one
  put("NICKNAME", n.nickname);
  if (l[kContactLine] != n.display) put("X-QUORBANEL-CONTACT-NAME", l[kContactLine]);
  put("ORG", l[kCompanyLine]);
  put("TITLE", l[kJobTitleLine]);
  if (!(l[kPremisesLine] + l[kStreetLine] + l[kTownLine] + l[kCountyLine] + l[kPostCodeLine]).empty()) {
    std::string street = l[kPremisesLine].empty() ? vcardEscape(l[kStreetLine])
                                                  : vcardEscape(l[kPremisesLine]) + "," + vcardEscape(l[kStreetLine]);
    putVcardLine(o, "ADR;TYPE=work",
                 ";;" + street + ";" + vcardEscape(l[kTownLine]) + ";" + vcardEscape(l[kCountyLine]) + ";" +
                     vcardEscape(l[kPostCodeLine]) + ";");
  }
  put(version == 3 ? "TEL;TYPE=work,voice" : "TEL;TYPE=work,voice;VALUE=text", l[kPhoneLine]);
  put(version == 3 ? "TEL;TYPE=cell" : "TEL;TYPE=cell;VALUE=text", l[kMobileLine]);
  put("EMAIL;TYPE=work", l[kEmailLine]);
  if (!l[kWebLine].empty()) putVcardLine(o, "URL;TYPE=work", webUri(l[kWebLine]));  // a URI is not escaped
  put("NOTE", t.notes);
  putVcardLine(o, "UID", t.uid);  // a URI, not escaped
  putVcardLine(o, "REV", t.revised);
  // Written also when empty, so that an import keeps it empty rather than making one.
  putVcardLine(o, "X-QUORBANEL-SEARCH-CODE", vcardEscape(l[kSearchCodeLine]));
  put("X-QUORBANEL-CROSS-REF", l[kCrossRefLine]);
  o += "END:VCARD\r\n";
}

// When the card of a record was last seen to change: the time its entry in the identity
// file says, when the name lines and notes its card is made of are those it saw then;
// else now, which is kept for the next export.
std::string revisedText(Exporter& e, int r, const RecordText& t) {
  uLong crc = crc32(0, nullptr, 0);
  for (const std::string& l : t.lines) {
    unsigned char n = static_cast<unsigned char>(l.size());
    crc = crc32(crc, &n, 1);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(l.data()), static_cast<uInt>(l.size()));
  }
  crc = crc32(crc, reinterpret_cast<const Bytef*>(t.notes.data()), static_cast<uInt>(t.notes.size()));
  RecordIdentity& id = e.ids.entries[r];
  if (id.revised == 0 || id.check != static_cast<uint32_t>(crc)) {
    id = {id.generation, static_cast<uint32_t>(crc), e.now};
    e.revised.push_back(r);
  }
  std::time_t when = id.revised;
  std::tm tm{};
  gmtime_r(&when, &tm);
  char b[24];
  std::strftime(b, sizeof b, "%Y%m%dT%H%M%SZ", &tm);
  return b;
}

void oneRecord(Exporter& e, int r, const unsigned char* slot, long n) {
  if (!liveSlot(slot, n)) return;
  if (n >= kValueWords + 2L * kKeyCount && e.optOuts.slotRefusesAny(slot, e.format.media)) {
    ++e.leftOut;
    return;
  }
  RecordText t{slot, std::vector<std::string>(kNameLines), {}, {}, {}, {}};
  for (int k = 0; k < kNameLines; ++k) {
    t.lines[k] = field(slot + nameLineAt(k), kLineLimits[k]);
    if (holdsNewPlaceholder(k, t.lines[k])) t.lines[k].clear();  // left out, as an empty line is
  }
  t.name = splitContactName(t.lines[kContactLine]);
  if (takesNotes(e.format)) t.notes = notesText(e.notes, r);
  t.uid = recordUid(e.ids.store, r, e.ids.of(r).generation);
  if (e.format.format == Format::kVcf) t.revised = revisedText(e, r, t);
  std::string& o = e.out->buf;
  if (e.format.format == Format::kVcf) vcardRow(t, e.vcard, o);
  else putCsvRow(o, csvFields(e.format.columns, t, e.names), e.format.values);
  if (o.size() > (1u << 20)) e.out->drain();
}

// The descriptor a path names through links such as /dev/stdout (to /proc/self/fd/1) or
// /dev/fd/3, or -1 when it names none.
int descriptorOf(StoreFs& fs, const std::string& path) {
  std::string at = path;
  for (int step = 0; step < 40; ++step) {
    for (const std::string& prefix : {std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
                                      "/proc/" + std::to_string(getpid()) + "/fd/", std::string("/dev/fd/")}) {
      if (at.compare(0, prefix.size(), prefix) != 0 || at.size() == prefix.size() || at.size() > prefix.size() + 6)
        continue;
      std::string digits = at.substr(prefix.size());
      if (digits.find_first_not_of("0123456789") == std::string::npos) return std::stoi(digits);
    }
    struct stat st;
    if (fs.lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    char target[PATH_MAX];
    ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) return -1;
    std::string next(target, static_cast<size_t>(n));
    at = next[0] == '/' ? next : at.substr(0, at.rfind('/') + 1) + next;
  }
  return -1;
}

// Whether OUT names something other than a regular file that is there, a device or a
// FIFO (or a link to one), which is written to, never replaced.
bool streamAt(StoreFs& fs, const std::string& path) {
  struct stat st;
  return fs.stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}
}  // namespace

int exportMain(int argc, char** argv, StoreFs& fs) {
  const FormatRow* format = nullptr;
  int vcard = 0, bom = -1;  // 0 and -1: as the format has it
  bool withOptOuts = false;
  int record = 0;       // --record N: the copy of one record
  int copyFormat = -1;  // --format text (0) or json (1), for --record
  std::vector<const char*> args, listPaths;
  auto usage = [](const char* why, const char* what) {
    reportLine(stderr, "quorbanel-export: %s%s\n", why, what);
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* option) -> const char* {  // "--option V" or "--option=V"
      std::string o = option;
      if (a == o) return i + 1 < argc ? argv[++i] : "";
      return a.rfind(o + "=", 0) == 0 ? argv[i] + o.size() + 1 : nullptr;
    };
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (const char* path = value("--list")) {
      if (!*path) return usage("--list needs a FILE", "");
      if (listPaths.size() == kMostLists) return usage("at most two --list, whose common records are written", "");
      listPaths.push_back(path);
    } else if (const char* n = value("--record")) {
      char* end = nullptr;
      long r = std::strtol(n, &end, 10);
      if (!*n || *end || r < 1 || r > kMaxRecords)
        return usage("--record takes a record number, not ", *n ? n : "(none)");
      record = static_cast<int>(r);
    } else if (const char* name = value("--format")) {
      format = nullptr;
      copyFormat = std::string(name) == "text" ? 0 : std::string(name) == "json" ? 1 : -1;
      for (const FormatRow& f : kFormats)
        if (name == std::string(f.name)) format = &f;
      if (!format && copyFormat < 0) return usage("unknown format ", *name ? name : "(none)");
    } else if (const char* v = value("--vcard")) {
      vcard = std::string(v) == "3.0" ? 3 : std::string(v) == "4.0" ? 4 : -1;
      if (vcard < 0) return usage("--vcard takes 4.0 or 3.0, not ", *v ? v : "(none)");
    } else if (a == "--bom" || a == "--no-bom") {
      bom = a == "--bom";
    } else if (a == "--with-opt-outs") {
      withOptOuts = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option ", argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (copyFormat >= 0 && !record) return usage("--format text and json are for --record N", "");
  if (record && (format || vcard || bom >= 0 || !listPaths.empty()))
    return usage("--record N writes text, or JSON with --format json; it takes no other format, --vcard, --bom or ",
                 "--list");
  if (!format) format = vcard ? &kFormats[std::size(kFormats) - 1] : &kFormats[0];
  if (vcard && format->format != Format::kVcf) return usage("--vcard is for vCards, not --format ", format->name);
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::vector<Listed> lists;
  if (std::string problem = readLists(fs, "quorbanel-export", listPaths, lists); !problem.empty()) {
    reportLine(stderr, "quorbanel-export: %s\n", problem.c_str());
    return 2;
  }
  // A relative OUT or DIR names a file where the command was given: both are made
  // absolute, as the notes files are found by the store's. OUT "-" is standard output.
  bool toFile = args.size() == 2 && std::string(args[1]) != "-";
  std::string outPath = toFile ? absolutePath(args[1]) : "", dir = absolutePath(args[0]);
  if ((toFile && outPath.empty()) || dir.empty()) {
    reportLine(stderr, "quorbanel-export: cannot find %s: the current directory has no name: %s\n",
               toFile ? args[1] : args[0], std::strerror(errno));
    return 2;
  }
  std::string problem;
  std::unique_ptr<Store> store = openTools(fs, args[0], StoreAccess::kReadOnly, &problem);
  if (store) problem = recordFileProblem(*store);
  if (problem.empty() && record > store->recordCount)
    problem = "record " + std::to_string(record) + " is not in the store, which holds records 1 to " +
              std::to_string(store->recordCount);
  if (problem.empty() && toFile) problem = outputProblem(*store, outPath, args[1]);
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-export: %s\n", problem.c_str());
    return 2;
  }
  // A file OUT takes its name only when the whole export is written: a failure leaves
  // the file that was there as it was. A descriptor, device or FIFO is written as a
  // stream.
  OutputFile file;
  FILE* f = stdout;
  int fd = toFile ? descriptorOf(fs, outPath) : -1;
  bool stream = toFile && (fd >= 0 || streamAt(fs, outPath));
  if (stream) {
    // A descriptor of this process is written as it is; any other stream is opened
    // through the seam.
    bool own = fd >= 0;
    fd = own ? dup(fd) : fs.open(outPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    f = fd < 0 ? nullptr : own ? fdopen(fd, "w") : fs.stream(fd, "w");
    if (!f) {
      reportLine(stderr, "quorbanel-export: cannot write %s: %s\n", args[1], std::strerror(errno));
      if (fd >= 0) own ? close(fd) : fs.close(fd);
      return 2;
    }
  } else if (toFile) {
    file = createFile(fs, outPath, FailureLine::kLeftToCaller);
    if (!file.f) {
      reportLine(stderr, "quorbanel-export: cannot write %s: %s\n", args[1], std::strerror(file.error));
      return 2;
    }
    f = file.f;
  }
  Out out{f, {}, isatty(fileno(f)) == 1};
  Exporter e{*format,
             vcard ? vcard : 4,
             readStoreNames(*store),
             {},
             &out,
             {},
             0,
             {},
             withOptOuts ? OptOuts{} : readOptOuts(*store)};
  // A store without an identity file gets one here, as its first opening for update
  // would give it, unless a journal waits to be put back (which the missing file may
  // let through) or another process holds the store.
  bool waits = inspectJournal(*store).verdict != JournalCheck::kNothing;
  e.ids = readIdentities(fs, dir, store->recordCount, !waits && !storeInUse(*store));
  e.now = static_cast<uint32_t>(std::time(nullptr));
  if (!e.ids.kept)
    reportLine(stderr, "quorbanel-export: %s: the UIDs of this export are its own, and will not be known again\n",
               e.ids.problem.c_str());
  if (takesNotes(*format) || record) e.notes = findNotesFiles(fs, dir, store->recordCount);
  if (!record && (bom < 0 ? format->bom : bom)) out.buf = kBom;
  if (!record && !format->columns.empty()) putCsvRow(out.buf, csvHeader(format->columns, e.names), format->values);
  if (record) {
    std::vector<unsigned char> slot(kSlot);
    storeRead(*store, StoreFile::kRecords, slot.data(), kSlot, recordAt(record));
    std::time_t now = std::time(nullptr);
    char taken[32];
    std::strftime(taken, sizeof taken, "%Y-%m-%d %H:%M", std::localtime(&now));
    RecordCopy copy{record, (slot[0] & kDeletedFlag) != 0, slot.data(),
                    recordUid(e.ids.store, record, e.ids.of(record).generation), taken};
    out.buf = recordCopyText(*store, dir, copy, e.names, e.notes, copyFormat == 1);
  } else if (lists.empty()) {
    visitAllSlots(*store, "exporting", [&](int r, const unsigned char* slot, long n) {
      oneRecord(e, r, slot, n);
      return false;
    });
  } else {
    keepRecords(*store, "quorbanel-export", lists);
    visitListed(*store, "quorbanel-export", "exporting", lists,
                [&](int r, const unsigned char* slot) { oneRecord(e, r, slot, kSlot); });
  }
  out.drain();
  // The times the cards were seen to change, for the next export; one that cannot keep
  // them finds the same changes again.
  if (!out.failed) writeRevisions(fs, dir, e.ids, e.revised);
  store.reset();
  if (e.leftOut > 0) {
    const char* media = format->media == kPostal  ? "post"
                        : format->media == kCalls ? "calls"
                        : format->media == kMail  ? "e-mail"
                                                  : "post, calls or e-mail";
    reportLine(toFile ? stdout : stderr, "%ld record%s left out: %s %s (Opt-outs); --with-opt-outs writes them\n",
               e.leftOut, e.leftOut == 1 ? "" : "s", e.leftOut == 1 ? "it refused" : "they refused", media);
  }
  if (!toFile || stream) {
    bool failed = out.failed || std::fflush(f) != 0;
    if (stream && std::fclose(f) != 0) failed = true;
    if (failed) {
      reportLine(stderr, "quorbanel-export: cannot write %s\n", toFile ? args[1] : "standard output");
      return 2;
    }
    return 0;
  }
  if (out.failed) file.error = out.error;
  if (out.failed || !closeFile(file)) {
    if (out.failed) discardFile(file);
    reportLine(stderr, "quorbanel-export: cannot write %s: %s\n", args[1], std::strerror(file.error));
    return 2;
  }
  return 0;
}
