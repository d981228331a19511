// quorbanel-import: adds the records of a CSV or vCard file to a store.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/identity.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/optouts.h"
#include "store/paths.h"
#include "store/postcode.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "store/recorddocuments.h"
#include "store/sender.h"
#include "store/snapshot.h"
#include "tools/companions/csv.h"
#include "tools/companions/inputtext.h"
#include "tools/companions/optoutcolumns.h"
#include "tools/companions/profilecolumns.h"
#include "tools/companions/progress.h"
#include "tools/companions/recordmatch.h"
#include "tools/companions/report.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/vcard.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-import [--update | --skip-existing] [--map LINE=COLUMN,...] [--delimiter C] [--dry-run]\n"
    "                        FILE.csv|FILE.vcf DIR\n";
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
    "Record 1 is the sender, your own business: the import never writes a contact into\n"
    "it. An empty store gets it as the placeholder quorbanel-init makes, and the rows\n"
    "begin at record 2; a row that was record 1 of the store it was exported from (its\n"
    "UID says so) becomes record 1 of an empty store, or of one whose record 1 is still\n"
    "just as quorbanel-init made it.\n"
    "A row looks like a record already in the store when it carries that record's UID (the\n"
    "csv export's UID column) or, as quorbanel-dupes finds duplicates, has its phone number,\n"
    "its e-mail address, or its postal code and a similar company or contact name. Such rows\n"
    "are still added as new records and counted; the two options below do otherwise.\n"
    "A column of a csv export whose key or DATA label the store has no name for names the\n"
    "store's key or label of its place when that has none, and a value name the key lacks\n"
    "takes one of its unnamed values (each reported): an export imports into a new store\n"
    "with every tick. A name the store has is never changed.\n"
    "  --update               a row that looks like a record updates that record instead (the\n"
    "                         rule it matched by is reported): its empty lines take the row's,\n"
    "                         the row's key values are ticked, its diary entries and data\n"
    "                         values (and an empty SIC, selector code or date) are added, the\n"
    "                         rest goes to its notes file; a line that differs is reported and\n"
    "                         kept in the notes, never written over the stored one\n"
    "  --skip-existing        a row that looks like a record is left out (reported)\n"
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
  std::string uid;               // the row's UID: a record's identity in the store it was exported from
};

struct Tally {
  long changed = 0, cut = 0, translit = 0, dropped = 0, noted = 0, notesFiles = 0;
  long standardised = 0, notPostcodes = 0, offMap = 0;  // postal codes
  std::set<std::string> unknown;                        // "key\nvalue" pairs already reported
  long optedOut = 0;                                    // records given an opt-out
  unsigned missingOptOuts = 0;                          // opt-outs the key has no value for, reported
};

// Ticks the store's "Opt-outs" values for what a row refused (kRefusedPost ...); whether
// that ticked any the row did not tick already.
bool tickOptOuts(Record& r, unsigned refused, const OptOuts& optOuts, const char* file, Tally& t) {
  if (!refused || !optOuts.any()) return false;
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
  return w != was;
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
  Record r{in.line, {}, {}, {}, {}, in.uid};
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

// The text an import appends to a record's notes file: where it came from, then each
// value with its label.
std::string notesText(const Record& rec, const char* file) {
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
  return text;
}

// Appends `text` to record r's notes file, made first with the header the PROFILE tab's
// NOTES button gives it. "" when written, else what went wrong.
std::string appendNotes(Store& store, int r, const std::string& text) {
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
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) == 0 && ok) return "";
  return "Cannot write " + name;
}

// The text of record r's notes file, "" when it has none (a link at its name is never
// followed).
std::string notesHeld(const Store& store, int r) {
  std::string name = documentName(kNotesDocument, r), text;
  int fd = store.fs.open(store.path(name.c_str()).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st;
  if (store.fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(static_cast<size_t>(st.st_size));
    text.resize(static_cast<size_t>(std::max(readFully(store.fs, fd, text.data(), st.st_size, 0), 0L)));
  }
  store.fs.close(fd);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Whether a notes file's text holds a value as an import appends it ("label: value", a
// value of several lines indented), or, for the csv export's Notes column, as the file's
// own text.
bool notesHold(const std::string& held, const Note& n) {
  std::string value, appended = n.label + ": ";
  for (char c : n.value)
    if (c != '\r') value += c;
  for (char c : value) appended += c == '\n' ? std::string("\n  ") : std::string(1, c);
  return held.find(appended + "\n") != std::string::npos ||
         (n.label == "Notes" && held.find(value) != std::string::npos);
}

// The notes of the records imported, kept until the records are in the store: in memory,
// and in a file of their own in notes/ once they grow large (removed from its folder as
// soon as it is made, so that it goes with the process whatever happens).
class NotesSpool {
 public:
  // The seam outlives the store: the spool may end after it.
  explicit NotesSpool(Store& s) : fs_(s.fs), name_(s.path("notes/.import-notes.")) {}
  ~NotesSpool() {
    if (fd_ >= 0) fs_.close(fd_);
  }
  NotesSpool(const NotesSpool&) = delete;
  NotesSpool& operator=(const NotesSpool&) = delete;
  // false when the spool file cannot be made or written.
  bool add(int r, const std::string& text) {
    unsigned char head[8];
    putBE32(head, static_cast<unsigned>(r));
    putBE32(head + 4, static_cast<unsigned>(text.size()));
    buf_.append(reinterpret_cast<const char*>(head), 8).append(text);
    return buf_.size() < kHeld || spill();
  }
  // Each record's notes in the order they came, to write(record, text); the first thing
  // write says went wrong, or "".
  template <class Write> std::string replay(Write write) {
    std::string first;
    if (fd_ >= 0 && !spill()) return "Cannot read the notes kept for the import";
    long at = 0;
    std::string chunk;
    auto take = [&](long n, std::string& out) {
      if (fd_ < 0) {
        out.assign(buf_, static_cast<size_t>(at), static_cast<size_t>(n));
      } else {
        out.resize(static_cast<size_t>(n));
        if (readFully(fs_, fd_, out.data(), n, at) != n) return false;
      }
      at += n;
      return true;
    };
    for (std::string head, text; at < (fd_ >= 0 ? spilled_ : static_cast<long>(buf_.size()));) {
      if (!take(8, head)) return "Cannot read the notes kept for the import";
      auto* h = reinterpret_cast<const unsigned char*>(head.data());
      if (!take(static_cast<long>(getBE32(h + 4)), text)) return "Cannot read the notes kept for the import";
      if (std::string why = write(static_cast<int>(getBE32(h)), text); !why.empty() && first.empty()) first = why;
    }
    return first;
  }

 private:
  static constexpr size_t kHeld = 4u << 20;
  StoreFs& fs_;
  std::string name_;  // of the spool file, without its tag
  std::string buf_;
  int fd_ = -1;
  long spilled_ = 0;
  bool spill() {
    if (fd_ < 0) {
      std::string name = name_ + std::to_string(fs_.tag() % 100000000);
      fd_ = fs_.open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) return false;
      fs_.unlink(name.c_str());
    }
    bool ok = writeFully(fs_, fd_, buf_.data(), static_cast<long>(buf_.size()), spilled_);
    spilled_ += static_cast<long>(buf_.size());
    buf_.clear();
    return ok;
  }
};

// A separator named on the command line: one character, or "tab".
bool delimiterOf(const std::string& s, char& d) {
  if (s == "tab" || s == "\\t" || s == "\t") d = '\t';
  else if (s == "comma") d = ',';
  else if (s == "semicolon") d = ';';
  else if (s.size() == 1 && s[0] != '"' && s[0] != '\n' && s[0] != '\r') d = s[0];
  else return false;
  return true;
}

bool looksLikeVcard(const char* path, std::string_view text) {
  std::string p = path;
  for (const char* ext : {".vcf", ".vcard", ".VCF", ".VCARD"})
    if (p.size() >= std::strlen(ext) && p.compare(p.size() - std::strlen(ext), std::string::npos, ext) == 0)
      return true;
  size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos) return false;
  std::string head(text.substr(at, 11));
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "BEGIN:VCARD";
}

// The first characters of the text that are not blank, and the 11 after them, as
// looksLikeVcard looks at them; the lines are put back at their start.
std::string textStart(LineSource& lines) {
  std::string start;
  for (TextLine t; start.size() < 11 && lines.next(t);) {
    size_t at = start.empty() ? t.text.find_first_not_of(" \t\r\n") : 0;
    if (at != std::string::npos) start.append(t.text, at, std::string::npos);
  }
  lines.seek(0, 1);
  return start;
}

// The input file opened for reading, or why it cannot be read: only a regular file is
// read, so that a directory or a FIFO is refused rather than read or waited on.
std::string openInput(StoreFs& fs, const char* path, int* fd) {
  *fd = fs.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (*fd < 0) return std::string("cannot read ") + path + ": " + std::strerror(errno);
  struct stat st;
  std::string why;
  if (fs.fstat(*fd, &st) != 0) why = std::string("cannot read ") + path + ": " + std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) why = std::string(path) + " is a directory, not a CSV or vCard file";
  else if (!S_ISREG(st.st_mode)) why = std::string(path) + " is not a regular file (a FIFO, socket or device)";
  if (!why.empty()) {
    fs.close(*fd);
    *fd = -1;
  }
  return why;
}

// Deleted slots free for reuse, the last listed first, as record creation takes them:
// only numbers 2..recordCount whose slot carries the deleted flag, each once (slot 1 is
// the sender's, never a contact's).
std::vector<int> freeSlots(const Store& s) {
  std::vector<int> slots;
  const int recordCount = s.recordCount, deletedCount = s.deletedCount;
  if (deletedCount <= 0 || deletedCount > s.deletedCapacity) return slots;
  std::vector<unsigned char> list(static_cast<size_t>(kDeletedEntry) * deletedCount);
  storeRead(s, StoreFile::kDeleted, list.data(), static_cast<long>(kDeletedEntry) * deletedCount, kDeletedEntry);
  std::vector<bool> taken(static_cast<size_t>(recordCount) + 1, false);
  for (int i = deletedCount; i >= 1; --i) {
    int r = static_cast<int>(getBE32(list.data() + static_cast<long>(kDeletedEntry) * (i - 1)));
    if (r <= kSenderRecord || r > recordCount || taken[r]) continue;
    unsigned char flag = 0;
    if (storeRead(s, StoreFile::kRecords, &flag, 1, recordAt(r)) != 1 || !(flag & kDeletedFlag)) continue;
    taken[r] = true;
    slots.push_back(r);
  }
  return slots;
}

// Whether a row's UID says it was record 1, the sender, of the store it was exported from.
bool exportedSender(const std::string& uid) {
  RecordUidParts from;
  return readRecordUid(uid, &from) && from.record == kSenderRecord;
}

// What is done with a row that looks like a record already in the store.
enum class ExistingRows { kAdd, kUpdate, kSkip };

// The records of the file as they arrive, one row or card at a time: converted and
// counted, the values with no line kept for the notes files, and (unless it is a dry
// run) written into the store a block at a time, all of it one journalled operation
// that finish commits or, after a failure or a refusal, rolls back.
class Importer {
 public:
  Importer(Store& s, const char* file, const char* dir, StoreNames& names, const OptOuts& optOuts,
           std::span<const short> areas, bool dry, ExistingRows existing, const StoreIdentities& ids)
      : s_(s),
        file_(file),
        dir_(dir),
        names_(names),
        profileNames_(profileHeader(names)),
        optOuts_(optOuts),
        areas_(areas),
        dry_(dry),
        free_(freeSlots(s)),
        firstFresh_(s.recordCount + 1),
        sender_(s.recordCount == 0   ? kSenderToMake
                : senderUntouched(s) ? kSenderUntouched
                                     : kSenderTaken),
        spool_(s),
        existing_(existing),
        matcher_(std::in_place, s, ids) {}

  Tally tally;
  long records = 0, reused = 0, fresh = 0, empty = 0;
  bool senderMade = false;                     // record 1 made here as the placeholder to fill in
  long senderFrom = 0;                         // the line of the row that became record 1, the sender, or 0
  long matched = 0, byRule[kMatchRules] = {};  // rows that look like records of the store, by the rule
  long updated = 0, differing = 0;             // records updated; values that differed, kept in notes
  long named = 0;                              // names given to the keys file

  // Names from the header row for the keys file (nameFromHeader), reported.
  void nameFromHeader(const std::vector<NamedFromImport>& names) {
    for (const NamedFromImport& n : names) {
      tellNamed(n, 0);
      for (int k = 0; k < kKeyCount; ++k) newKeys_ |= (n.offset == keyNameAt(k) && !n.text.empty()) << k;
    }
    profileNames_ = profileHeader(names_);
  }

  // Adds a row; `refused` holds what it refused (kRefusedPost ...).
  void add(const Incoming& in, unsigned refused = 0) {
    nameValues(in);
    Record r = convertIncoming(in, file_, names_, profileNames_, areas_, dry_, tally);
    bool optedOut = tickOptOuts(r, refused, optOuts_, file_, tally);  // counted once the row is taken
    if (emptyRecord(r, in)) {
      ++empty;
      return;
    }
    std::vector<unsigned char> row(kSlot);
    fillSlot(r, row.data());
    StoreMatcher::Match m = matcher_->find(row.data(), r.uid, [&](int rec, unsigned char* lines) {
      return current(rec, lines, nameLineAt(kNameLines));
    });
    if (m.record) {
      ++matched;
      ++byRule[m.rule];
      if (existing_ == ExistingRows::kUpdate) {
        tally.optedOut += optedOut;
        return update(r, in, row.data(), m);
      }
      if (existing_ == ExistingRows::kSkip) {
        reportLine(stdout, "%s:%ld: like record %d (%s): skipped\n", file_, r.line, m.record, matchRuleText(m.rule));
        return;
      }
    }
    tally.optedOut += optedOut;
    // Record 1 is the sender, never a contact: a store that has no record yet gets it
    // first, as the placeholder to fill in, and a row that was record 1 of the store it
    // came from takes its place while it holds nothing else.
    if (sender_ != kSenderTaken && exportedSender(r.uid)) {
      reportLine(stdout, "%s:%ld: record 1 of the store it was exported from, the sender: record 1 here too%s\n",
                 file_, r.line, dry_ ? " (dry run)" : "");
      senderFrom = r.line;
      if (sender_ == kSenderToMake) ++fresh;
      sender_ = kSenderTaken;
      place(r, kSenderRecord, false);
      return;
    }
    if (sender_ == kSenderToMake) {
      Record sender{0, {}, {}, {}, {}, {}};
      for (int n = 0; n < kNameLines; ++n) sender.text[n] = kSenderPlaceholder[n];
      ++fresh;
      senderMade = true;
      sender_ = kSenderUntouched;  // still the placeholder, for a sender row further on
      place(sender, kSenderRecord, false);
    }
    ++records;
    int slot = 0;
    bool deleted = next_ < free_.size();
    if (deleted) {
      slot = free_[next_++];
      ++reused;
    } else {
      slot = firstFresh_ + static_cast<int>(fresh++);
    }
    place(r, slot, deleted);
  }

  // Writes what is left and the indexes, and commits; or rolls everything back. "" when
  // imported (or nothing needed writing), else the refusal (`refusal` when it is given),
  // or "" with *failed set when a write failed (*putBack then says whether the store is
  // as it was).
  std::string finish(std::string refusal, bool* failed, bool* putBack) {
    *failed = false;
    *putBack = true;
    if (refusal.empty() && s_.recordCount + fresh > kMaxRecords)
      refusal = "the store holds " + std::to_string(s_.recordCount) + " records; " + std::to_string(fresh) +
                " more would pass the limit of " + std::to_string(kMaxRecords);
    if (refusal.empty()) refusal = notesRefusal_;
    if (refusal.empty() && !failed_ && !slots_.empty()) flush();
    if (refusal.empty() && !failed_ && !dry_ && !keyNames_.empty()) writeKeyNames();
    if (refusal.empty() && !failed_ && begun_) {
      failed_ = !writeIntAt(s_, StoreFile::kRecords, s_.recordCount + static_cast<int>(fresh), 0);
      flushStore(s_, StoreFile::kRecords);
      if (!failed_) s_.recordCount += static_cast<int>(fresh);
      readRecordCapacity(s_);
      failed_ = failed_ || rebuildIndexes(s_) != RebuildResult::kDone || !journalCommit(s_);
    }
    if ((failed_ || !refusal.empty()) && journalActive(s_)) *putBack = journalRollback(s_);
    *failed = failed_ && refusal.empty();
    return refusal;
  }

  // Appends the kept notes to the records' notes files; the first failure, or "".
  std::string writeNotes() {
    return spool_.replay([&](int r, const std::string& text) { return appendNotes(s_, r, text); });
  }

 private:
  static constexpr int kBlock = 1024;  // slots written at a time
  // What record 1 is to this import: the user's sender, to be left alone; the placeholder
  // quorbanel-init makes, which an exported sender may take the place of; or not there
  // yet (an empty store), to be made before the first contact.
  enum SenderSlot { kSenderTaken, kSenderUntouched, kSenderToMake };
  Store& s_;
  const char* file_;
  const char* dir_;
  StoreNames& names_;
  std::vector<std::string> profileNames_;
  const OptOuts& optOuts_;
  std::span<const short> areas_;
  bool dry_;
  std::vector<int> free_;  // deleted slots the records take first, in that order
  size_t next_ = 0;
  int firstFresh_;  // the slot of the first record after the old recordCount
  SenderSlot sender_;
  NotesSpool spool_;
  bool notesLooked_ = false;
  std::string notesRefusal_;  // why the values with no line could not be kept
  bool begun_ = false, failed_ = false;
  long noted_ = 0;                    // the record file's length when the journal began
  std::vector<int> slots_;            // the slots of the block being filled, in the order they came
  std::vector<unsigned char> block_;  // and their bytes
  std::vector<int> renew_;            // those of them that deleted records held: their UIDs are renewed
  ExistingRows existing_;
  std::optional<StoreMatcher> matcher_;
  std::vector<NamedFromImport> keyNames_;  // the keys file's slots named, to be written
  unsigned newKeys_ = 0;                   // a bit for each key this import named: its values it names too

  void tellNamed(const NamedFromImport& n, long line) {
    std::string at = line ? std::string(file_) + ":" + std::to_string(line) : std::string(file_);
    if (n.text.empty()) {
      reportLine(stdout, "%s: %s\n", at.c_str(), n.said.c_str());
      return;
    }
    reportLine(stdout, "%s: %s%s (the store had no name there)\n", at.c_str(), dry_ ? "would be " : "",
               n.said.c_str());
    ++named;
    keyNames_.push_back(n);
  }

  // Value names of the row's key columns that a key this import named lacks take its
  // unnamed values.
  void nameValues(const Incoming& in) {
    if (in.profile.empty() || !newKeys_) return;
    for (int k = 0; k < kKeyCount; ++k) {
      int p = kKeyColumn + k;
      if (!(newKeys_ >> k & 1) || !in.profileGiven[p] || in.profile[p].empty()) continue;
      std::string body(kProfileBytes, '\0');
      ProfileRead pr = readProfileColumn(p, in.profile[p], names_, reinterpret_cast<unsigned char*>(body.data()));
      for (const std::string& v : pr.unknown)
        if (NamedFromImport n = nameValue(names_, k, v); n.offset >= 0) tellNamed(n, in.line);
    }
    profileNames_ = profileHeader(names_);
  }

  // The names given, written into the keys file under the journal.
  void writeKeyNames() {
    bool ok = begun_ || begin();
    long length = fileLength(s_, StoreFile::kKeys);
    for (const NamedFromImport& n : keyNames_)
      if (ok && n.offset < length) ok = journalKeep(s_, StoreFile::kKeys, n.offset, kKeySlot);
    ok = ok && journalSeal(s_);
    for (const NamedFromImport& n : keyNames_) {
      if (!ok) break;
      unsigned char slot[kKeySlot] = {};
      slot[0] = static_cast<unsigned char>(n.text.size());
      std::memcpy(slot + 1, n.text.data(), n.text.size());
      ok = storeWrite(s_, StoreFile::kKeys, slot, kKeySlot, n.offset);
    }
    flushStore(s_, StoreFile::kKeys);
    failed_ = !ok;
  }

  // The first n bytes of record rec as they are now (the block's when it holds them);
  // false when it is not live.
  bool current(int rec, unsigned char* bytes, long n) const {
    auto at = std::find(slots_.begin(), slots_.end(), rec);
    if (at != slots_.end()) std::memcpy(bytes, block_.data() + (at - slots_.begin()) * kSlot, static_cast<size_t>(n));
    else if (storeRead(s_, StoreFile::kRecords, bytes, n, recordAt(rec)) != n) return false;
    return !(bytes[0] & kDeletedFlag);
  }

  // A row that matched record m.record updates it (--update).
  void update(Record& r, const Incoming& in, const unsigned char* row, StoreMatcher::Match m) {
    if (m.record == kSenderRecord) {
      reportLine(stdout, "%s:%ld: record 1, the sender (%s): left as it is\n", file_, r.line, matchRuleText(m.rule));
      return;
    }
    std::vector<unsigned char> slot(kSlot);
    current(m.record, slot.data(), kSlot);
    SlotUpdate u = updateSlot(slot.data(), row, in.hasCode, !r.profile.empty(), names_);
    // What the record's notes file holds already (its own export's Notes column, what an
    // import of the same file kept before) is not appended again.
    std::vector<Note> fresh;
    if (!r.notes.empty() || !u.differs.empty()) {
      std::string held = notesHeld(s_, m.record);
      std::erase_if(r.notes, [&](const Note& n) { return notesHold(held, n); });
      for (const Note& d : u.differs)
        if (!notesHold(held, d)) fresh.push_back(d);
    }
    std::string said;
    auto part = [&](int n, const char* one, const char* many) {
      if (n) said += (said.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
    };
    part(u.filled, "line filled", "lines filled");
    part(u.ticked, "value ticked", "values ticked");
    part(u.diary, "diary entry added", "diary entries added");
    part(u.data, "data value added", "data values added");
    part(u.profile, "SIC, selector code or date added", "SICs, selector codes or dates added");
    part(static_cast<int>(u.differs.size()), "value differs", "values differ");
    part(static_cast<int>(r.notes.size()), "value with no line", "values with no line");
    const char* verb = !u.changed() && r.notes.empty() && fresh.empty() ? "matches"
                       : dry_                                           ? "would update"
                                                                        : "updates";
    reportLine(stdout, "%s:%ld: %s record %d (%s): %s\n", file_, r.line, verb, m.record, matchRuleText(m.rule),
               said.empty() ? "nothing new" : said.c_str());
    for (size_t i = 0; i < u.differs.size(); ++i)
      reportLine(stdout, "%s:%ld: record %d: %s \"%s\" differs from its \"%s\": kept in its notes\n", file_, r.line,
                 m.record, u.differs[i].label.c_str(), u.differs[i].value.c_str(), u.had[i].c_str());
    differing += static_cast<long>(u.differs.size());
    r.notes.insert(r.notes.begin(), fresh.begin(), fresh.end());
    // What the record's notes file holds already (its own export's Notes column, a
    // difference a re-import kept before) is not appended again.
    if (!r.notes.empty()) {
      std::string held = notesHeld(s_, m.record);
      std::erase_if(r.notes, [&](const Note& n) { return notesHold(held, n); });
    }
    if (u.changed() || !r.notes.empty()) ++updated;
    if (!r.notes.empty()) keepNotes(r, m.record);
    if (dry_ || !writing() || !u.changed()) return;
    put(slot.data(), m.record, false);
  }

  bool writing() const { return !failed_ && notesRefusal_.empty() && s_.recordCount + fresh <= kMaxRecords; }

  // A record for `slot`: its notes kept, its bytes put in the block. `deleted`: the slot
  // held a deleted record.
  void place(const Record& r, int slot, bool deleted) {
    if (!r.notes.empty()) keepNotes(r, slot);
    if (dry_ || !writing()) return;
    std::vector<unsigned char> bytes(kSlot);
    fillSlot(r, bytes.data());
    put(bytes.data(), slot, deleted);
  }

  void keepNotes(const Record& r, int slot) {
    ++tally.notesFiles;
    tally.noted += static_cast<long>(r.notes.size());
    std::string notes = documentName(kNotesDocument, slot);
    if (!r.tooLong.empty())
      reportLine(stdout, "%s:%ld: too long for its line, left empty and kept whole in %s: %s\n", file_, r.line,
                 notes.c_str(), r.tooLong.c_str());
    if (dry_) {
      for (const Note& n : r.notes)
        reportLine(stdout, "%s:%ld: to %s: %s: %s\n", file_, r.line, notes.c_str(), n.label.c_str(), n.value.c_str());
      return;
    }
    if (!notesRefusal_.empty()) return;
    if (!notesLooked_) {
      notesLooked_ = true;
      if (s_.fs.access(s_.path("notes").c_str(), W_OK | X_OK) != 0) {
        notesRefusal_ =
            std::string(dir_) + "/notes: " + std::strerror(errno) + "; the values with no line would be lost";
        return;
      }
    }
    if (std::string why = notesFileProblem(s_, notes); !why.empty()) {
      notesRefusal_ = why + ": the values with no line would be lost";
      return;
    }
    if (!spool_.add(slot, notesText(r, file_))) {
      reportLine(stderr, "Cannot write %s/notes\n", dir_);
      failed_ = true;
    }
  }

  // A slot's new bytes into the block; a slot the block holds already takes them in
  // its place.
  void put(const unsigned char* bytes, int slot, bool deleted) {
    size_t k = slots_.size();
    if (slot < firstFresh_ || slot == kSenderRecord)  // only these can come twice
      for (size_t j = 0; j < slots_.size(); ++j)
        if (slots_[j] == slot) k = j;
    if (k == slots_.size()) {
      slots_.push_back(slot);
      block_.resize(slots_.size() * kSlot);
      if (deleted) renew_.push_back(slot);
    }
    std::memcpy(block_.data() + k * kSlot, bytes, kSlot);
    if (slots_.size() == kBlock) flush();
  }

  // The journal keeps the record count and each slot before it is overwritten; the
  // slots after the count that lie inside the file (its spare room) are kept as the
  // records reach them, and what lies beyond the file is cut off again on a rollback.
  bool begin() {
    begun_ = true;
    snapshotBeforeWork(s_.fs, dir_, "import");
    noted_ = fileLength(s_, StoreFile::kRecords);
    return journalBegin(s_, StoreWork::kImport) && journalKeep(s_, StoreFile::kRecords, 0, 4) && journalSeal(s_);
  }

  // Writes the block: the slots of records that were there one by one, each run of new
  // ones after the count in one write, the file grown first in the record file's blocks
  // of 16 slots and one byte. The slots deleted records held give their new records new
  // UIDs before anything is written into them.
  void flush() {
    bool ok = begun_ || begin();
    bool kept = false;
    for (size_t k = 0; ok && k < slots_.size(); ++k)
      if (recordAt(slots_[k]) < noted_) {
        ok = journalKeep(s_, StoreFile::kRecords, recordAt(slots_[k]), kSlot);
        kept = true;
      }
    ok = ok && (!kept || journalSeal(s_));
    if (ok && !renew_.empty() && !renewRecordIdentities(s_.fs, dir_, renew_)) {
      s_.tell(StoreNote::kWriteFailed, kIdentityFile);
      ok = false;
    }
    int last = 0;
    for (int slot : slots_) last = std::max(last, slot);
    long len = fileLength(s_, StoreFile::kRecords), want = len;
    while (want / kSlot - 1 < last) want += kRecordGrowth;
    if (ok && want > len && !resizeStore(s_, StoreFile::kRecords, want)) {
      s_.tell(StoreNote::kWriteFailed, kRecordFile);
      ok = false;
    }
    for (size_t k = 0, n = 1; ok && k < slots_.size(); k += n) {
      n = 1;
      if (slots_[k] >= firstFresh_)  // a run of new slots, which come in order
        while (k + n < slots_.size() && slots_[k + n] == slots_[k] + static_cast<int>(n)) ++n;
      ok = storeWrite(s_, StoreFile::kRecords, block_.data() + k * kSlot, static_cast<long>(n) * kSlot,
                      recordAt(slots_[k]));
    }
    flushStore(s_, StoreFile::kRecords);
    failed_ = !ok;
    slots_.clear();
    block_.clear();
    renew_.clear();
  }
};
}  // namespace

int importMain(int argc, char** argv, StoreFs& fs) {
  std::string map;
  bool dry = false, mapGiven = false;
  ExistingRows existing = ExistingRows::kAdd;
  char delim = 0;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (a == "--dry-run") {
      dry = true;
    } else if (a == "--update" || a == "--skip-existing") {
      ExistingRows want = a == "--update" ? ExistingRows::kUpdate : ExistingRows::kSkip;
      if (existing != ExistingRows::kAdd && existing != want) {
        reportLine(stderr, "quorbanel-import: --update and --skip-existing cannot both be given\n");
        return 2;
      }
      existing = want;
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
  int fd = -1;
  if (std::string why = openInput(fs, file, &fd); !why.empty()) {
    reportLine(stderr, "quorbanel-import: %s; nothing imported\n", why.c_str());
    return 2;
  }
  struct InputFile {
    StoreFs& fs;
    int fd;
    ~InputFile() { fs.close(fd); }
  } input{fs, fd};
  InputText kind = examineInput(fs, fd, file);
  if (!kind.problem.empty()) {
    reportLine(stderr, "quorbanel-import: %s; nothing imported\n", kind.problem.c_str());
    return 2;
  }
  InputLines lines(fs, fd, kind);
  bool vcard = looksLikeVcard(file, textStart(lines));
  if (vcard && (mapGiven || delim)) {
    reportLine(stderr,
               "quorbanel-import: %s names the columns of a CSV file, and %s is a vCard file; nothing imported\n",
               mapGiven ? "--map" : "--delimiter", file);
    return 2;
  }
  if (kind.encoding == InputEncoding::kWindows1252)
    reportLine(stderr, "quorbanel-import: %s is not UTF-8; read as Windows-1252\n", file);

  // The post areas of the map, for telling postal codes the map has no area for; none
  // (no check) when it cannot be read.
  short mapAreas[kAreas];
  std::span<const short> areas;
  if (readMapAreaCodes(fs, storePath(args[1], kMapFile).c_str(), mapAreas)) areas = mapAreas;
  else
    reportLine(stdout, "%s/%s cannot be read: the post areas of postal codes are not checked\n", args[1], kMapFile);

  // The store is opened (and locked) first for the names of its keys; the rows are then
  // read, converted and written as they come.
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
  StoreIdentities ids = readIdentities(fs, args[1], s.recordCount, false);
  Importer importer(s, file, args[1], names, optOuts, areas, dry, existing, ids);
  std::vector<Problem> bad;  // rows skipped and not yet told
  long skipped = 0;
  auto tellSkipped = [&] {
    std::stable_sort(bad.begin(), bad.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
    for (const Problem& p : bad) reportLine(stderr, "%s:%ld: %s; skipped\n", file, p.line, p.what.c_str());
    skipped += static_cast<long>(bad.size());
    bad.clear();
  };
  Columns cols;
  std::vector<std::string> unusedProps;
  Progress bar("importing");
  struct stat st;
  long size = fs.fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  if (vcard) {
    // Read a run of whole cards at a time: a part of the file begins with a BEGIN line
    // that nothing before it continues.
    constexpr size_t kCards = 1u << 20;
    std::string part;
    long partLine = 1;
    bool continued = false;  // the last line ends in a quoted-printable soft break
    auto readPart = [&] {
      std::vector<VCard> cards;
      readVcf(part, cards, bad, partLine);
      tellSkipped();
      for (const VCard& c : cards) importer.add(fromCard(c, &unusedProps));
      part.clear();
      bar.step(lines.tell(), size);
    };
    for (TextLine t; lines.next(t);) {
      if (part.size() >= kCards && !continued && t.text.size() >= 11 &&
          strncasecmp(t.text.c_str(), "BEGIN:VCARD", 11) == 0)
        readPart();
      if (part.empty()) partLine = t.number;
      part += t.text;
      size_t end = t.text.find_last_not_of("\r\n");
      continued = end != std::string::npos && t.text[end] == '=';
    }
    readPart();
  } else {
    CsvReader reader(lines, delim ? delim : csvDelimiter(lines));
    // The header is the first of the first ten rows that names a line (with --map, that
    // holds the columns it names): an exporter may put notes above it.
    std::vector<CsvRow> early;
    std::string error;
    bool found = false;
    for (CsvRow row; !found && early.size() < kHeaderRows && reader.next(row, bad);) {
      early.push_back(std::move(row));
      std::string why;
      found = matchColumns(early.back().fields, map, cols, why, &names);
      if (!found && early.size() == 1) error = why;
    }
    if (early.empty() && !lines.failed()) return refuse(std::string(file) + " has no header row");
    if (!found && !lines.failed()) return refuse(std::string(file) + ": " + error);
    if (found) {
      // The key and label columns of a csv export name the store's unnamed keys and
      // labels, and the columns are matched again under the names.
      std::vector<NamedFromImport> given = nameFromHeader(early.back().fields, names);
      if (!given.empty()) {
        importer.nameFromHeader(given);
        std::string why;
        cols = Columns{};
        matchColumns(early.back().fields, map, cols, why, &names);
      }
    }
    if (found && early.size() > 1)
      reportLine(stdout, "%s:1-%ld: above the header row (line %ld), skipped\n", file, early.back().line - 1,
                 early.back().line);
    tellSkipped();
    size_t width = found ? early.back().fields.size() : 0;
    if (found && optOuts.any()) optOutColumns = findOptOutColumns(cols);
    for (CsvRow row; found && reader.next(row, bad);) {
      tellSkipped();
      bool extra = false;
      for (size_t f = width; f < row.fields.size(); ++f) extra |= !row.fields[f].empty();
      if (extra) {
        bad.push_back({row.line, "too many fields (" + std::to_string(row.fields.size()) + "; the header has " +
                                     std::to_string(width) + ")"});
        continue;
      }
      importer.add(fromRow(row, cols), optOutColumns.empty() ? 0 : rowOptOuts(row, optOutColumns));
      bar.step(lines.tell(), size);
    }
    tellSkipped();
  }
  bar.done();

  // When anything fails or is refused, the store is put back, and nothing is reported as
  // imported.
  bool failed = false, putBack = true;
  std::string refusal =
      importer.finish(lines.failed() ? std::string("cannot read ") + file + ": " + std::strerror(lines.error()) : "",
                      &failed, &putBack);
  if (!refusal.empty()) return refuse(refusal);
  std::string notesFailed = dry || failed ? "" : importer.writeNotes();
  store.reset();
  if (failed) {
    std::string repair = std::string("run quorbanel-check --repair ") + args[1];
    std::string after = putBack ? "the store is as it was" : "the store could not be put back either; " + repair;
    reportLine(stderr, "quorbanel-import: writing the store failed; nothing imported: %s\n", after.c_str());
    return 2;
  }

  const Tally& tally = importer.tally;
  std::string summary = std::string(dry ? "would import " : "imported ") + std::to_string(importer.records) +
                        " records (" + std::to_string(importer.reused) + " into deleted slots), " +
                        std::to_string(skipped) + " rows skipped";
  if (importer.empty) summary += ", " + std::to_string(importer.empty) + " empty rows ignored";
  std::printf("%s\n", summary.c_str());
  if (importer.matched) {
    std::string rules;
    for (int rule = 0; rule < kMatchRules; ++rule)
      if (long n = importer.byRule[rule]; n)
        rules += (rules.empty() ? "" : "; ") + std::string(matchRuleText(rule)) + ": " + std::to_string(n);
    std::string n = std::to_string(importer.matched);
    if (existing == ExistingRows::kUpdate)
      std::printf(
          "rows matched to records of the store: %s (%s); records %s: %ld; values that differ, kept in notes: %ld\n",
          n.c_str(), rules.c_str(), dry ? "that would be updated" : "updated", importer.updated, importer.differing);
    else if (existing == ExistingRows::kSkip)
      std::printf("rows like records of the store, skipped: %s (%s)\n", n.c_str(), rules.c_str());
    else
      std::printf(
          "rows that look like records already in the store: %s (%s); they %s as new records: --update "
          "updates those records from them instead, --skip-existing leaves them out\n",
          n.c_str(), rules.c_str(), dry ? "would be added" : "were added");
  }
  if (importer.named) std::printf("names given to the keys file: %ld\n", importer.named);
  if (importer.senderMade && !importer.senderFrom)
    std::printf(
        "record 1 is the sender, your own business, whose contact and job title close every letter: %s\n"
        "as placeholders to fill in (\"YOUR BUSINESS\", \"Your name\" ...); the records begin at record 2\n",
        dry ? "it would be made" : "made");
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
  return skipped == 0 ? 0 : 1;
}
