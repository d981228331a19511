// quorbanel-import: adds the records of a CSV or vCard file to a store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/optouts.h"
#include "store/paths.h"
#include "store/postcode.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "store/recorddocuments.h"
#include "store/snapshot.h"
#include "tools/companions/csv.h"
#include "tools/companions/optoutcolumns.h"
#include "tools/companions/profilecolumns.h"
#include "tools/companions/progress.h"
#include "tools/companions/report.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/vcard.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-import [--map LINE=COLUMN,...] [--delimiter C] [--dry-run] FILE.csv|FILE.vcf DIR\n";
constexpr const char* kHelp =
    "Adds the records of a CSV file (with a header row) or a vCard file to the store of the\n"
    "working directory DIR. The program must not be running on DIR.\n"
    "Columns are matched to the name lines by their names; the header is the first of the\n"
    "first ten rows that names one, and the lines above it are reported and skipped. The\n"
    "columns of quorbanel-export --format csv (key values by the key names of DIR's keys\n"
    "file, SIC, selector code, dates, diary, data values by their labels) are read back into\n"
    "the same bytes. A home address or phone is used when the work one is empty; of values\n"
    "joined by \" ::: \" the first is taken. Phones and e-mail addresses go by the type or\n"
    "label the file gives them: a work one before one of no type before a home one, a\n"
    "mobile to the Mobile Phone line, which a number typed as work, home or fax never takes.\n"
    "A single free-text address (\"12 Market Street  Hebden Bridge  HX7 8AD\") is split\n"
    "into lines around the UK postcode found in it. A Title column is the name's title when\n"
    "it says Mr, Mrs, Dr, Mme and the like, else the job title. UK postcodes are stored in\n"
    "the standard form (\"ls11aa\" as \"LS1 1AA\"); a postal code that is no UK postcode, or\n"
    "whose post area the map has none of, is stored as it is and named. Whatever has no\n"
    "line (notes, birthdays, further phones and e-mail addresses, unused columns and\n"
    "properties, a value too long for its line) is appended, labelled, to the record's\n"
    "notes file notes/N000123.txt. An e-mail address, web site, postal code, phone number\n"
    "or cross-reference too long for its line is never stored cut: the line stays empty.\n"
    "A vCard of quorbanel-export gives its contact name back with its marks.\n"
    "When DIR's keys file has a key named \"Opt-outs\", the columns that say a person refused\n"
    "post, calls or e-mail tick its values \"No post\", \"No phone\", \"No e-mail\" and\n"
    "\"Objected\" (every medium): Email Opt Out, Do Not Call, Do Not Mail, Do Not Contact,\n"
    "Unsubscribed and the like when they say yes, a GDPR, consent or permission column (\"GDPR:\n"
    "Direct Mail\", \"Email Consent\", \"Accepts Marketing\") when it says no, and a\n"
    "subscription status \"unsubscribed\"; their values are kept in the notes as well.\n"
    "  --map LINE=COLUMN,...  take name line LINE from column COLUMN (\"Town=City\"); an empty\n"
    "                         COLUMN leaves the line empty (CSV only)\n"
    "  --delimiter C          fields are separated by C: \",\", \";\" or \"tab\" (CSV only; by\n"
    "                         default the one the header line uses most)\n"
    "  --dry-run              change nothing; list every value that would be changed or\n"
    "                         kept in a notes file\n"
    "Exit status: 0 all rows imported, 1 some rows skipped, 2 nothing imported.\n";

// Lines a cut would make wrong rather than short: a postal code, a phone number, an
// e-mail address, a web site, a cross-reference.
constexpr bool kWholeOnly[kNameLines] = {false, false, false, false, false, false, true,
                                         true,  true,  true,  true,  false, false, true};

struct Record {
  long line;
  std::string text[kNameLines];  // ISO-8859-1
  std::string profile;           // kProfileBytes from slot offset kProfileAt, or empty: zeros
  std::vector<Note> notes;       // UTF-8, for the record's notes file
  std::string tooLong;           // the lines left empty because their value was too long
};

struct Tally {
  long changed = 0, cut = 0, translit = 0, dropped = 0, noted = 0, notesFiles = 0;
  long standardised = 0, notPostcodes = 0, offMap = 0;  // postal codes
  std::set<std::string> unknown;                        // "key\nvalue" pairs already reported
  long optedOut = 0;                                    // records given an opt-out
  unsigned missingOptOuts = 0;                          // opt-outs the key has no value for, reported
};

// Ticks the store's "Opt-outs" values for what a row refused (kRefusedPost ...).
void tickOptOuts(Record& r, unsigned refused, const OptOuts& optOuts, const char* file, Tally& t) {
  if (!refused || !optOuts.any()) return;
  if (r.profile.empty()) r.profile.assign(kProfileBytes, '\0');
  auto* word = reinterpret_cast<unsigned char*>(r.profile.data()) + kValueWords + 2 * optOuts.key - kProfileAt;
  unsigned w = static_cast<unsigned>(word[0] << 8 | word[1]), was = w;
  for (int b = 0; b < 4; ++b) {
    if (!(refused >> b & 1)) continue;
    if (optOuts.value[b] >= 0) w |= 1u << optOuts.value[b];
    else if (!(t.missingOptOuts >> b & 1)) {
      t.missingOptOuts |= 1u << b;
      reportLine(stdout, "%s:%ld: the key \"%s\" has no value \"%s\": not set, kept in the notes\n", file, r.line,
                 kOptOutKeyName, kOptOutValueNames[b]);
    }
  }
  word[0] = static_cast<unsigned char>(w >> 8);
  word[1] = static_cast<unsigned char>(w);
  t.optedOut += w != was;
}

std::string displayed(const std::string& latin1) { return latin1ToUtf8(latin1); }

void countChanges(unsigned changes, Tally& t) {
  if (!changes) return;
  ++t.changed;
  t.cut += (changes & kCut) != 0;
  t.translit += (changes & kTranslit) != 0;
  t.dropped += (changes & kDropped) != 0;
}

constexpr long kPostcodesShown = 50;
constexpr size_t kHeaderRows =
    10;  // rows looked through for the header  // postal codes named per kind; the rest are counted

// A postal code is stored in its standard form ("LS1 1AA"); one that is no UK postcode,
// or whose post area the map does not have, is stored as it is and named.
void standardisePostcode(std::string& code, const std::string& given, const char* file, long line,
                         std::span<const short> areas, bool list, Tally& t) {
  PostcodeCheck pc = checkPostcode(code, areas);
  if (pc.kind == PostcodeKind::kNotShaped && t.notPostcodes++ < kPostcodesShown)
    reportLine(stdout, "%s:%ld: POSTAL CODE \"%s\" is not a UK postcode; stored as it is\n", file, line,
               displayed(code).c_str());
  if (pc.kind == PostcodeKind::kNotOnMap && t.offMap++ < kPostcodesShown)
    reportLine(stdout, "%s:%ld: POSTAL CODE \"%s\": the map has no post area %s\n", file, line, pc.standard.c_str(),
               std::string(postcodeArea(pc.standard)).c_str());
  if (pc.standard.empty() || pc.standard == given) return;
  ++t.standardised;
  if (list)
    reportLine(stdout, "%s:%ld: POSTAL CODE put in the standard form: \"%s\" -> \"%s\"\n", file, line, given.c_str(),
               pc.standard.c_str());
  code = pc.standard;
}

// The fourteen name lines and the profile of an incoming row, with every change
// counted and, for a dry run, listed.
Record convertIncoming(const Incoming& in, const char* file, const StoreNames& names,
                       const std::vector<std::string>& header, std::span<const short> areas, bool list, Tally& t) {
  Record r{in.line, {}, {}, {}, {}};
  for (int n = 0; n < kNameLines; ++n) {
    Converted c = toLine(in.value[n], n);
    r.text[n] = c.text;
    if (c.changes & kCut) r.notes.push_back({kLineLabel[n], in.value[n]});
    if ((c.changes & kCut) && kWholeOnly[n]) {  // reported once for the row, not as a change
      r.text[n].clear();
      r.tooLong += (r.tooLong.empty() ? "" : ", ") + std::string(kLineLabel[n]);
      continue;
    }
    if (!c.changes) continue;
    countChanges(c.changes, t);
    if (list)
      reportLine(stdout, "%s:%ld: %s %s: \"%s\" -> \"%s\"\n", file, in.valueLine[n], kLineLabel[n],
                 changeWords(c.changes).c_str(), in.value[n].c_str(), displayed(r.text[n]).c_str());
  }
  standardisePostcode(r.text[6], in.value[6], file, in.valueLine[6], areas, list, t);
  if (!in.hasCode) r.text[1] = deriveCode(r.text[0].empty() ? r.text[11] : r.text[0]);
  if (!in.profile.empty()) {
    r.profile.assign(kProfileBytes, '\0');
    auto* body = reinterpret_cast<unsigned char*>(r.profile.data());
    for (int p = 0; p < kProfileColumns; ++p) {
      if (!in.profileGiven[p]) continue;
      ProfileRead pr = readProfileColumn(p, in.profile[p], names, body);
      countChanges(pr.changes, t);
      if (list && pr.changes)
        reportLine(stdout, "%s:%ld: %s %s: \"%s\"\n", file, in.line, header[p].c_str(),
                   changeWords(pr.changes).c_str(), in.profile[p].c_str());
      for (const std::string& v : pr.unknown)
        if (t.unknown.insert(header[p] + "\n" + v).second)
          reportLine(stdout, "%s:%ld: the key \"%s\" has no value \"%s\": not set, kept in the notes\n", file,
                     in.line, header[p].c_str(), v.c_str());
      if (!pr.rest.empty()) r.notes.push_back({header[p], pr.rest});
    }
  }
  r.notes.insert(r.notes.end(), in.notes.begin(), in.notes.end());
  return r;
}

// A row of nothing: no line, nothing for the notes, every profile cell blank.
bool emptyRecord(const Record& r, const Incoming& in) {
  for (const std::string& t : r.text)
    if (!t.empty()) return false;
  return r.notes.empty() && std::all_of(in.profile.begin(), in.profile.end(), [](const std::string& c) {
           return c.find_first_not_of(" \t\r\n") == std::string::npos;
         });
}

void fillSlot(const Record& r, unsigned char* slot) {
  std::memset(slot, 0, kSlot);
  for (int n = 0; n < kNameLines; ++n) {
    slot[nameLineAt(n)] = static_cast<unsigned char>(r.text[n].size());
    std::memcpy(slot + nameLineAt(n) + 1, r.text[n].data(), r.text[n].size());
  }
  if (!r.profile.empty()) std::memcpy(slot + kProfileAt, r.profile.data(), kProfileBytes);
}

// Deleted slots free for reuse, the last listed first, as record creation takes them:
// only numbers 1..recordCount whose slot carries the deleted flag, each once.
std::vector<int> freeSlots(const Store& s, size_t wanted) {
  std::vector<int> slots;
  const int recordCount = s.recordCount, deletedCount = s.deletedCount;
  if (deletedCount <= 0 || deletedCount > s.deletedCapacity) return slots;
  std::vector<unsigned char> list(static_cast<size_t>(kDeletedEntry) * deletedCount);
  storeRead(s, StoreFile::kDeleted, list.data(), static_cast<long>(kDeletedEntry) * deletedCount, kDeletedEntry);
  std::vector<bool> taken(static_cast<size_t>(recordCount) + 1, false);
  for (int i = deletedCount; i >= 1 && slots.size() < wanted; --i) {
    int r = static_cast<int>(getBE32(list.data() + static_cast<long>(kDeletedEntry) * (i - 1)));
    if (r < 1 || r > recordCount || taken[r]) continue;
    unsigned char flag = 0;
    if (storeRead(s, StoreFile::kRecords, &flag, 1, recordAt(r)) != 1 || !(flag & kDeletedFlag)) continue;
    taken[r] = true;
    slots.push_back(r);
  }
  return slots;
}

// Writes the records: reused slots one by one, new slots after recordCount as one block; the file
// grows first, in the record file's blocks of 16 slots and one byte. The caller keeps what
// it overwrites in the journal, which puts the file back when a write fails.
bool writeRecords(Store& s, const std::vector<Record>& recs, const std::vector<int>& reuse) {
  int& recordCount = s.recordCount;
  std::vector<unsigned char> slot(kSlot);
  Progress bar("writing records");
  size_t k = 0;
  bool ok = true;
  for (; k < reuse.size() && k < recs.size() && ok; ++k) {
    fillSlot(recs[k], slot.data());
    ok = storeWrite(s, StoreFile::kRecords, slot.data(), kSlot, recordAt(reuse[k]));
  }
  int fresh = static_cast<int>(recs.size() - k);
  if (!ok || fresh == 0) return ok;
  int newRD = recordCount + fresh;
  long len = fileLength(s, StoreFile::kRecords), want = len;
  while (want / kSlot - 1 < newRD) want += kRecordGrowth;
  if (want > len && !resizeStore(s, StoreFile::kRecords, want)) {
    s.tell(StoreNote::kWriteFailed, kRecordFile);
    return false;
  }
  constexpr int kBlock = 1024;
  std::vector<unsigned char> block(static_cast<size_t>(kBlock) * kSlot);
  for (int done = 0; done < fresh && ok; done += kBlock) {
    int n = std::min(kBlock, fresh - done);
    for (int j = 0; j < n; ++j) fillSlot(recs[k + done + j], block.data() + static_cast<size_t>(j) * kSlot);
    ok = storeWrite(s, StoreFile::kRecords, block.data(), static_cast<long>(n) * kSlot,
                    recordAt(recordCount + 1 + done));
    bar.step(done + kBlock, fresh);
  }
  ok = ok && writeIntAt(s, StoreFile::kRecords, newRD, 0);
  flushStore(s, StoreFile::kRecords);
  if (ok) recordCount = newRD;
  readRecordCapacity(s);
  return ok;
}

// The whole of an input file, or why it cannot be read: only a regular file is read, so
// that a directory or a FIFO is refused rather than read or waited on.
std::string readInput(StoreFs& fs, const char* path, std::string& text) {
  int fd = fs.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot read ") + path + ": " + std::strerror(errno);
  struct stat st;
  std::string why;
  if (fs.fstat(fd, &st) != 0) why = std::string("cannot read ") + path + ": " + std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) why = std::string(path) + " is a directory, not a CSV or vCard file";
  else if (!S_ISREG(st.st_mode)) why = std::string(path) + " is not a regular file (a FIFO, socket or device)";
  char buf[1 << 16];
  for (off_t at = 0; why.empty();) {
    ssize_t n = fs.pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = std::string("cannot read ") + path + ": " + std::strerror(errno);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  fs.close(fd);
  return why;
}

// A file's text made ready for the readers: UTF-16, told by its byte-order mark or its
// first line, turned into UTF-8, and a UTF-8 byte-order mark removed. Returns "" or why
// the file cannot be read as text: a UTF-16 file that is not valid UTF-16, or zero bytes,
// which no CSV or vCard text holds.
std::string readAsUtf8(const char* path, std::string& text) {
  size_t mark = 0;
  if (Utf16Order order = utf16Order(text, &mark); order != Utf16Order::kNone) {
    std::string utf8;
    const char* name = order == Utf16Order::kLittleEndian ? "UTF-16 (little-endian)" : "UTF-16 (big-endian)";
    if (!utf16ToUtf8(std::string_view(text).substr(mark), order, utf8))
      return std::string(path) + " reads as " + name + " but is not valid " + name;
    text.swap(utf8);
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (size_t zero = text.find('\0'); zero != std::string::npos)
    return std::string(path) + " holds a zero byte (at byte " + std::to_string(zero) +
           "), as no CSV or vCard text does: not UTF-8, Windows-1252, or UTF-16 with a byte-order mark or a "
           "plain first line";
  return "";
}

// Why the notes file `name` cannot take the values appended to it: a symbolic link at its
// name (never followed, so that an import writes only below notes/), or something other
// than a regular file; "" when it is one or is not there yet.
std::string notesFileProblem(const Store& store, const std::string& name) {
  struct stat st;
  if (store.fs.lstat(store.path(name.c_str()).c_str(), &st) != 0) return "";
  if (S_ISLNK(st.st_mode)) return name + " is a symbolic link, which is never followed";
  if (!S_ISREG(st.st_mode)) return name + " is not a regular file";
  return "";
}

// Appends the values a record has no line for to its notes file, made first with the
// header the PROFILE tab's NOTES button gives it. "" when written, else what went wrong.
std::string writeNotes(Store& store, int r, const Record& rec, const char* file) {
  createDocument(store, kNotesDocument, r);  // made only where no file (nor link) has the name
  std::string name = documentName(kNotesDocument, r);
  StoreFs& fs = store.fs;
  // A link put at the name since it was looked at is refused, not followed; a FIFO is not
  // waited on.
  int fd = fs.open(store.path(name.c_str()).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 && errno == ELOOP) return name + " is a symbolic link, which is never followed: not written";
  if (fd >= 0 && (fs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    fs.close(fd);
    return name + " is not a regular file: not written";
  }
  FILE* f = fd >= 0 ? fs.stream(fd, "a") : nullptr;
  if (!f) {
    if (fd >= 0) fs.close(fd);
    return "Cannot write " + name;
  }
  const char* base = std::strrchr(file, '/');
  std::string text =
      "Imported from " + std::string(base ? base + 1 : file) + ", line " + std::to_string(rec.line) + ":\n";
  for (const Note& n : rec.notes) {
    text += n.label + ": ";
    for (char c : n.value) {
      if (c == '\r') continue;
      text += c;
      if (c == '\n') text += "  ";  // a value of several lines stays one indented block
    }
    text += '\n';
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) == 0 && ok) return "";
  return "Cannot write " + name;
}

// A separator named on the command line: one character, or "tab".
bool delimiterOf(const std::string& s, char& d) {
  if (s == "tab" || s == "\\t" || s == "\t") d = '\t';
  else if (s == "comma") d = ',';
  else if (s == "semicolon") d = ';';
  else if (s.size() == 1 && s[0] != '"' && s[0] != '\n' && s[0] != '\r') d = s[0];
  else return false;
  return true;
}

bool looksLikeVcard(const char* path, const std::string& text) {
  std::string p = path;
  for (const char* ext : {".vcf", ".vcard", ".VCF", ".VCARD"})
    if (p.size() >= std::strlen(ext) && p.compare(p.size() - std::strlen(ext), std::string::npos, ext) == 0)
      return true;
  size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos) return false;
  std::string head = text.substr(at, 11);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "BEGIN:VCARD";
}
}  // namespace

int importMain(int argc, char** argv, StoreFs& fs) {
  std::string map;
  bool dry = false, mapGiven = false;
  char delim = 0;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (a == "--dry-run") {
      dry = true;
    } else if ((a == "--map" && i + 1 < argc) || a.rfind("--map=", 0) == 0) {
      map = a == "--map" ? argv[++i] : a.substr(6);
      mapGiven = true;
    } else if ((a == "--delimiter" && i + 1 < argc) || a.rfind("--delimiter=", 0) == 0) {
      std::string d = a == "--delimiter" ? argv[++i] : a.substr(12);
      if (!delimiterOf(d, delim)) {
        reportLine(stderr, "quorbanel-import: --delimiter takes one character or \"tab\", not \"%s\"\n", d.c_str());
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      reportLine(stderr, "quorbanel-import: unknown option %s\n", a.c_str());
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const char* file = args[0];
  std::string text;
  if (std::string why = readInput(fs, file, text); !why.empty()) {
    reportLine(stderr, "quorbanel-import: %s; nothing imported\n", why.c_str());
    return 2;
  }
  if (std::string why = readAsUtf8(file, text); !why.empty()) {
    reportLine(stderr, "quorbanel-import: %s; nothing imported\n", why.c_str());
    return 2;
  }
  bool vcard = looksLikeVcard(file, text);
  if (vcard && (mapGiven || delim)) {
    reportLine(stderr,
               "quorbanel-import: %s names the columns of a CSV file, and %s is a vCard file; nothing imported\n",
               mapGiven ? "--map" : "--delimiter", file);
    return 2;
  }
  if (!validUtf8(text)) {
    reportLine(stderr, "quorbanel-import: %s is not UTF-8; read as Windows-1252\n", file);
    text = cp1252ToUtf8(text);
  }

  // The post areas of the map, for telling postal codes the map has no area for; none
  // (no check) when it cannot be read.
  short mapAreas[kAreas];
  std::span<const short> areas;
  if (readMapAreaCodes(fs, storePath(args[1], kMapFile).c_str(), mapAreas)) areas = mapAreas;
  else
    reportLine(stdout, "%s/%s cannot be read: the post areas of postal codes are not checked\n", args[1], kMapFile);

  // The store is opened (and locked) first for the names of its keys; every row is read
  // and converted before anything is written.
  std::string problem;
  std::unique_ptr<Store> store =
      openTools(fs, args[1], dry ? StoreAccess::kReadOnly : StoreAccess::kUpdate, &problem);
  if (store) problem = recordsWritableProblem(*store, args[1]);
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-import: %s; nothing imported\n", problem.c_str());
    return 2;
  }
  Store& s = *store;
  auto refuse = [&](const std::string& why) {
    reportLine(stderr, "quorbanel-import: %s; nothing imported\n", why.c_str());
    store.reset();
    return 2;
  };
  StoreNames names = readStoreNames(s);
  OptOuts optOuts = readOptOuts(s);
  std::vector<OptOutColumn> optOutColumns;
  std::vector<unsigned> refusals;  // per incoming row: what it refused
  std::vector<Incoming> incoming;
  std::vector<Problem> bad;
  Columns cols;
  std::vector<std::string> unusedProps;
  if (vcard) {
    std::vector<VCard> cards;
    readVcf(text, cards, bad);
    for (const VCard& c : cards) incoming.push_back(fromCard(c, &unusedProps));
  } else {
    std::vector<CsvRow> rows;
    readCsv(text, rows, bad, delim ? delim : csvDelimiter(text));
    if (rows.empty()) return refuse(std::string(file) + " has no header row");
    // The header is the first of the first ten rows that names a line (with --map, that
    // holds the columns it names): an exporter may put notes above it.
    std::string error;
    size_t head = 0;
    for (std::string why; head < rows.size() && head < kHeaderRows; ++head, why.clear()) {
      if (matchColumns(rows[head].fields, map, cols, why, &names)) break;
      if (head == 0) error = why;
    }
    if (head == rows.size() || head == kHeaderRows) return refuse(std::string(file) + ": " + error);
    if (head > 0)
      reportLine(stdout, "%s:1-%ld: above the header row (line %ld), skipped\n", file, rows[head].line - 1,
                 rows[head].line);
    size_t width = rows[head].fields.size();
    if (optOuts.any()) optOutColumns = findOptOutColumns(cols);
    incoming.reserve(rows.size());
    for (size_t i = head + 1; i < rows.size(); ++i) {
      const CsvRow& row = rows[i];
      bool extra = false;
      for (size_t f = width; f < row.fields.size(); ++f) extra |= !row.fields[f].empty();
      if (extra) {
        bad.push_back({row.line, "too many fields (" + std::to_string(row.fields.size()) + "; the header has " +
                                     std::to_string(width) + ")"});
        continue;
      }
      incoming.push_back(fromRow(row, cols));
      if (!optOutColumns.empty()) refusals.push_back(rowOptOuts(row, optOutColumns));
    }
  }
  std::string().swap(text);
  std::sort(bad.begin(), bad.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
  for (const Problem& p : bad) reportLine(stderr, "%s:%ld: %s; skipped\n", file, p.line, p.what.c_str());

  Tally tally;
  std::vector<Record> recs;
  recs.reserve(incoming.size());
  long empty = 0;
  std::vector<std::string> profileNames = profileHeader(names);  // labels of the profile columns
  for (size_t k = 0; k < incoming.size(); ++k) {
    Incoming& in = incoming[k];
    Record r = convertIncoming(in, file, names, profileNames, areas, dry, tally);
    if (k < refusals.size()) tickOptOuts(r, refusals[k], optOuts, file, tally);
    bool nothing = emptyRecord(r, in);
    in = Incoming{};
    if (nothing) ++empty;
    else recs.push_back(std::move(r));
  }
  std::vector<Incoming>().swap(incoming);

  std::vector<int> reuse = freeSlots(s, recs.size());
  long fresh = static_cast<long>(recs.size()) - static_cast<long>(reuse.size());
  if (s.recordCount + fresh > kMaxRecords)
    return refuse("the store holds " + std::to_string(s.recordCount) + " records; " + std::to_string(fresh) +
                  " more would pass the limit of " + std::to_string(kMaxRecords));
  int firstFresh = s.recordCount + 1;  // writing the records raises recordCount
  auto slotOf = [&](size_t k) {
    return k < reuse.size() ? reuse[k] : firstFresh + static_cast<int>(k - reuse.size());
  };
  for (size_t k = 0; k < recs.size(); ++k) {
    const Record& r = recs[k];
    if (r.notes.empty()) continue;
    ++tally.notesFiles;
    tally.noted += static_cast<long>(r.notes.size());
    std::string notes = documentName(kNotesDocument, slotOf(k));
    if (!r.tooLong.empty())
      reportLine(stdout, "%s:%ld: too long for its line, left empty and kept whole in %s: %s\n", file, r.line,
                 notes.c_str(), r.tooLong.c_str());
    if (dry)
      for (const Note& n : r.notes)
        reportLine(stdout, "%s:%ld: to %s: %s: %s\n", file, r.line, notes.c_str(), n.label.c_str(), n.value.c_str());
  }
  if (!dry && tally.notesFiles > 0 && fs.access(s.path("notes").c_str(), W_OK | X_OK) != 0)
    return refuse(std::string(args[1]) + "/notes: " + std::strerror(errno) +
                  "; the values with no line would be lost");
  for (size_t k = 0; !dry && k < recs.size(); ++k)
    if (std::string why = recs[k].notes.empty() ? "" : notesFileProblem(s, documentName(kNotesDocument, slotOf(k)));
        !why.empty())
      return refuse(why + ": the values with no line would be lost");

  // The records, then the indexes and the deleted list made from them; when either step
  // fails, the store is put back, and nothing is reported as imported.
  bool ok = true;
  bool putBack = true;
  if (!dry && !recs.empty()) {
    // The records and the rebuild are one journalled operation: a kill, a power cut or
    // a failed write leaves the store as it was, the record file's growth cut off again.
    snapshotBeforeWork(fs, args[1], "import");
    ok = journalBegin(s, StoreWork::kImport) && journalKeep(s, StoreFile::kRecords, 0, 4);
    size_t reused = std::min(reuse.size(), recs.size());
    for (size_t k = 0; ok && k < reused; ++k) ok = journalKeep(s, StoreFile::kRecords, recordAt(reuse[k]), kSlot);
    // The slots after recordCount that the new records take (the spare room the file already has).
    ok = ok && journalKeep(s, StoreFile::kRecords, recordAt(s.recordCount + 1),
                           static_cast<long>(recs.size() - reused) * kSlot);
    ok = ok && journalSeal(s) && writeRecords(s, recs, reuse) && rebuildIndexes(s) == RebuildResult::kDone;
    if (ok) ok = journalCommit(s);
    if (!ok && journalActive(s)) putBack = journalRollback(s);
  }
  std::string notesFailed;
  if (!dry && ok) {
    for (size_t k = 0; k < recs.size(); ++k)
      if (std::string why = recs[k].notes.empty() ? "" : writeNotes(s, slotOf(k), recs[k], file);
          !why.empty() && notesFailed.empty())
        notesFailed = why;
  }
  store.reset();
  if (!ok) {
    std::string repair = std::string("run quorbanel-check --repair ") + args[1];
    std::string after = putBack ? "the store is as it was" : "the store could not be put back either; " + repair;
    reportLine(stderr, "quorbanel-import: writing the store failed; nothing imported: %s\n", after.c_str());
    return 2;
  }

  std::string summary = std::string(dry ? "would import " : "imported ") + std::to_string(recs.size()) +
                        " records (" + std::to_string(std::min(reuse.size(), recs.size())) +
                        " into deleted slots), " + std::to_string(bad.size()) + " rows skipped";
  if (empty) summary += ", " + std::to_string(empty) + " empty rows ignored";
  std::printf("%s\n", summary.c_str());
  std::printf("values changed: %ld (%ld cut, %ld transliterated, %ld with characters dropped)\n", tally.changed,
              tally.cut, tally.translit, tally.dropped);
  if (tally.standardised || tally.notPostcodes || tally.offMap)
    std::printf(
        "postal codes: %ld put in the standard form, %ld not UK postcodes, %ld of post areas not on the map\n",
        tally.standardised, tally.notPostcodes, tally.offMap);
  if (tally.noted)
    std::printf("values with no line %s notes files: %ld (in %ld files)\n", dry ? "that would go to" : "kept in",
                tally.noted, tally.notesFiles);
  auto listNames = [](const char* what, const std::vector<std::string>& v) {
    if (v.empty()) return;
    std::string line = std::string(what) + " not used:";
    for (size_t i = 0; i < v.size(); ++i) line += std::string(i ? "," : "") + " \"" + v[i] + "\"";
    reportLine(stdout, "%s\n", line.c_str());
  };
  if (!optOutColumns.empty()) {
    std::string line = "opt-outs: " + std::to_string(tally.optedOut) +
                       (tally.optedOut == 1 ? " record " : " records ") + (dry ? "would be " : "") + "ticked in \"" +
                       kOptOutKeyName + "\" from the columns";
    for (size_t i = 0; i < optOutColumns.size(); ++i) {
      const std::string& h = cols.header[static_cast<size_t>(optOutColumns[i].column)];
      line += std::string(i ? "," : "") + " \"" + h + "\"";
      std::erase(cols.unused, h);
    }
    reportLine(stdout, "%s\n", line.c_str());
  }
  listNames("columns", cols.unused);
  listNames("properties", unusedProps);
  if (!notesFailed.empty()) {
    reportLine(stderr, "%s\n", notesFailed.c_str());
    return 2;
  }
  return bad.empty() ? 0 : 1;
}
