#include "tools/companions/merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "store/charset.h"
#include "store/dates.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/indexbatch.h"
#include "store/journal.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/recorddocuments.h"
#include "store/sender.h"
#include "store/snapshot.h"
#include "store/storeio.h"
#include "store/wholefiles.h"
#include "tools/companions/report.h"
#include "tools/companions/source.h"

namespace {
constexpr const char* kLineNames[kNameLines] = {
    "Company Name", "SEARCH CODE",  "Premises Name", "Street",   "Town",         "County",    "POSTAL CODE",
    "PHONE NUMBER", "Mobile Phone", "Email Addr.",   "Web Site", "Contact Name", "Job Title", "Cross Ref."};

unsigned crcOf(const void* p, size_t n, unsigned long crc = 0) {
  return static_cast<unsigned>(crc32(crc, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
}
unsigned crcOf(const std::string& s) { return crcOf(s.data(), s.size()); }

std::string hex8(unsigned v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}
std::string hexOf(const void* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<const unsigned char*>(p)[i];
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}
bool unhex(const std::string& h, std::string* out) {
  if (h.size() % 2) return false;
  out->clear();
  out->reserve(h.size() / 2);
  auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i < h.size(); i += 2) {
    int a = v(h[i]), b = v(h[i + 1]);
    if (a < 0 || b < 0) return false;
    out->push_back(static_cast<char>(a << 4 | b));
  }
  return true;
}

// A length-byte text of a slot cut to its limit, and as UTF-8.
std::string_view textAt(const unsigned char* p, int limit) {
  return {reinterpret_cast<const char*>(p + 1), static_cast<size_t>(std::min<int>(p[0], limit))};
}
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }
std::string shown(std::string_view latin1) { return latin1ToUtf8(latin1); }

unsigned wordAt(const unsigned char* slot, long at) { return static_cast<unsigned>(slot[at] << 8 | slot[at + 1]); }

std::string dateShown(unsigned packed) {
  Date d = unpackDate(packed);
  char b[12];
  dateText(d.day, d.month, d.year, b);
  return b;
}

// The diary entries a record shows: those before the first of length 0.
std::vector<const unsigned char*> diaryOf(const unsigned char* slot) {
  std::vector<const unsigned char*> v;
  for (int e = 0; e < kDiaryEntries; ++e) {
    const unsigned char* entry = slot + kDiaryAt + kDiaryEntryBytes * e;
    if (entry[kDiaryTextAt] == 0) break;
    v.push_back(entry);
  }
  return v;
}
bool sameEntry(const unsigned char* a, const unsigned char* b) {
  int n = std::min<int>(a[kDiaryTextAt], kDiaryTextMax);
  return std::memcmp(a, b, kDiaryTextAt) == 0 && std::min<int>(b[kDiaryTextAt], kDiaryTextMax) == n &&
         std::memcmp(a + kDiaryTextAt + 1, b + kDiaryTextAt + 1, static_cast<size_t>(n)) == 0;
}
std::string entryShown(const unsigned char* e) {
  return dateShown(getBE32(e)) + ": " + shown(textAt(e + kDiaryTextAt, kDiaryTextMax));
}

// A record's document file as it is: its bytes, or that it is missing; a link or a
// folder is never read, and refused.
struct DocFile {
  bool there = false;
  std::string bytes;
  std::string problem;
};
DocFile readDoc(const Store& s, const std::string& name) {
  DocFile d;
  struct stat st;
  std::string path = s.path(name.c_str());
  if (s.fs.lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) d.problem = name + ": " + std::strerror(errno);
    return d;
  }
  if (S_ISLNK(st.st_mode)) d.problem = name + " is a symbolic link, which is never followed";
  else if (!S_ISREG(st.st_mode)) d.problem = name + " is not a regular file";
  else if (!readWholeFile(s.fs, path, d.bytes)) d.problem = name + ": " + std::strerror(errno);
  else d.there = true;
  return d;
}

// Writes a document file whole, beside its name and renamed; "" or what went wrong.
std::string writeDoc(Store& s, const std::string& name, const std::string& bytes) {
  OutputFile out = createFile(s.fs, s.path(name.c_str()), FailureLine::kLeftToCaller);
  if (!out.f) return "cannot write " + name + ": " + std::strerror(out.error);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.f) != bytes.size()) {
    out.error = errno ? errno : EIO;
    discardFile(out);
    return "cannot write " + name + ": " + std::strerror(out.error);
  }
  if (!closeFile(out)) return "cannot write " + name + ": " + std::strerror(out.error);
  return "";
}

std::string removeDoc(Store& s, const std::string& name) {
  std::string path = s.path(name.c_str());
  if (s.fs.unlink(path.c_str()) != 0 && errno != ENOENT) return "cannot remove " + name + ": " + std::strerror(errno);
  size_t slash = path.rfind('/');
  s.fs.syncDir(slash == std::string::npos ? "." : path.substr(0, slash).c_str());
  return "";
}

// The name a second dossier of record r takes beside its first: "dossiers/D000012-2.odt",
// the first number free.
std::string besideName(const Store& s, int r) {
  std::string first = documentName(kDossierDocument, r);
  std::string stem = first.substr(0, first.size() - 4);
  for (int n = 2;; ++n) {
    std::string name = stem + "-" + std::to_string(n) + ".odt";
    struct stat st;
    if (s.fs.lstat(s.path(name.c_str()).c_str(), &st) != 0) return name;
  }
}

// ---- the merge log

struct Block {
  long at = 0, end = 0;  // its bytes in the log
  long stateAt = 0;      // where its state character is
  char state = 'P';
  int keep = 0, other = 0;
  std::string when;
  std::string keepSlot;  // kSlot bytes
  unsigned merged = 0, otherCrc = 0;
  int keepAt[kIndexes] = {}, otherAt[kIndexes] = {};
  long deletedAt = 0, deletedLength = 0;
  unsigned deletedWord = 0;
  long notesOld = -1, notesNew = -1;
  unsigned notesCrc = 0;
  std::string notesText;
  std::string dossier = "-";
  long dossierSize = 0;
  unsigned dossierCrc = 0;
};

// The text of a block, its state P, with the offset of its state character in it.
std::string blockText(const Block& b, long* stateAt) {
  std::string t = "merge " + std::to_string(b.keep) + " " + std::to_string(b.other) + " " + b.when + "\nstate ";
  *stateAt = static_cast<long>(t.size());
  t += "P\nkeep " + hexOf(b.keepSlot.data(), b.keepSlot.size()) + "\nmerged " + hex8(b.merged) + "\nother " +
       hex8(b.otherCrc) + "\nindex";
  for (int i = 0; i < kIndexes; ++i) t += " " + std::to_string(b.keepAt[i]) + " " + std::to_string(b.otherAt[i]);
  t += "\ndeleted " + std::to_string(b.deletedAt) + " " + hex8(b.deletedWord) + " " +
       std::to_string(b.deletedLength) + "\nnotes " + std::to_string(b.notesOld) + " " + std::to_string(b.notesNew) +
       " " + hex8(b.notesCrc) + "\nnotes-text " + hexOf(b.notesText.data(), b.notesText.size()) + "\ndossier " +
       b.dossier + " " + std::to_string(b.dossierSize) + " " + hex8(b.dossierCrc) + "\n";
  t += "end " + hex8(crcOf(t)) + "\n";
  return t;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  for (size_t at = 0; at < line.size();) {
    size_t sp = line.find(' ', at);
    if (sp == std::string::npos) sp = line.size();
    if (sp > at) w.push_back(line.substr(at, sp - at));
    at = sp + 1;
  }
  return w;
}
bool toLong(const std::string& s, long* v) {
  char* end = nullptr;
  errno = 0;
  *v = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && *end == 0 && errno == 0;
}
bool toInt(const std::string& s, int* v) {
  long l;
  if (!toLong(s, &l) || l < -1 || l > kMaxRecords * 2L) return false;
  *v = static_cast<int>(l);
  return true;
}
bool toCrc(const std::string& s, unsigned* v) {
  if (s.size() != 8) return false;
  char* end = nullptr;
  *v = static_cast<unsigned>(std::strtoul(s.c_str(), &end, 16));
  return *end == 0;
}

// Reads a block from the fields of its lines; false when one is missing or malformed.
bool parseBlock(const std::vector<std::string>& lines, Block& b) {
  if (lines.size() != 10) return false;
  std::vector<std::string> w = words(lines[0]);
  if (w.size() != 5 || !toInt(w[1], &b.keep) || !toInt(w[2], &b.other)) return false;
  b.when = w[3] + " " + w[4];
  if (lines[1].size() != 7 || lines[1].compare(0, 6, "state ") != 0) return false;
  b.state = lines[1][6];
  auto field = [&](size_t n, const char* name) -> std::vector<std::string> {
    std::vector<std::string> f = words(lines[n]);
    if (f.empty() || f[0] != name) return {};
    return f;
  };
  std::vector<std::string> f = field(2, "keep");
  if (f.size() != 2 || !unhex(f[1], &b.keepSlot) || b.keepSlot.size() != kSlot) return false;
  if ((f = field(3, "merged")).size() != 2 || !toCrc(f[1], &b.merged)) return false;
  if ((f = field(4, "other")).size() != 2 || !toCrc(f[1], &b.otherCrc)) return false;
  if ((f = field(5, "index")).size() != 1 + 2 * kIndexes) return false;
  for (int i = 0; i < kIndexes; ++i)
    if (!toInt(f[1 + 2 * i], &b.keepAt[i]) || !toInt(f[2 + 2 * i], &b.otherAt[i])) return false;
  if ((f = field(6, "deleted")).size() != 4 || !toLong(f[1], &b.deletedAt) || !toCrc(f[2], &b.deletedWord) ||
      !toLong(f[3], &b.deletedLength))
    return false;
  if ((f = field(7, "notes")).size() != 4 || !toLong(f[1], &b.notesOld) || !toLong(f[2], &b.notesNew) ||
      !toCrc(f[3], &b.notesCrc))
    return false;
  f = field(8, "notes-text");
  if (f.empty() || f.size() > 2 || !unhex(f.size() == 2 ? f[1] : "", &b.notesText)) return false;
  if ((f = field(9, "dossier")).size() != 4 || !toLong(f[2], &b.dossierSize) || !toCrc(f[3], &b.dossierCrc))
    return false;
  b.dossier = f[1];
  return b.dossier == "-" || (b.dossier.rfind("dossiers/D", 0) == 0 && b.dossier.find("..") == std::string::npos);
}

// The whole blocks of the log, in its order.
std::vector<Block> readLog(const Store& s) {
  std::vector<Block> blocks;
  std::string text;
  if (!readWholeFile(s.fs, s.path(kMergeLog), text)) return blocks;
  std::vector<std::string> lines;
  long blockAt = -1;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;  // a line cut short: no block ends in it
    std::string line = text.substr(at, nl - at);
    if (line.rfind("merge ", 0) == 0) {
      lines.clear();
      blockAt = static_cast<long>(at);
    }
    if (blockAt >= 0 && line.rfind("end ", 0) == 0) {
      Block b;
      std::string body = text.substr(static_cast<size_t>(blockAt), at - static_cast<size_t>(blockAt));
      size_t state = body.find("\nstate ");
      unsigned crc = 0;
      if (state != std::string::npos && state + 7 < body.size()) {
        b.stateAt = blockAt + static_cast<long>(state) + 7;
        body[state + 7] = 'P';
      }
      if (state != std::string::npos && toCrc(line.substr(4), &crc) && crc == crcOf(body) && parseBlock(lines, b)) {
        b.at = blockAt;
        b.end = static_cast<long>(nl + 1);
        blocks.push_back(std::move(b));
      }
      blockAt = -1;
    } else if (blockAt >= 0) {
      lines.push_back(line);
    }
    at = nl + 1;
  }
  return blocks;
}

// The log opened for writing through the seam (made when missing); -1 with *problem.
int openLog(Store& s, std::string* problem) {
  std::string path = s.path(kMergeLog);
  int fd = s.fs.open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st;
  if (fd < 0) {
    *problem = std::string("cannot write ") + kMergeLog + ": " + std::strerror(errno);
    return -1;
  }
  if (s.fs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    s.fs.close(fd);
    *problem = std::string(kMergeLog) + " is not a regular file";
    return -1;
  }
  return fd;
}

// Appends the blocks (their states P) and syncs; each block's place is set.
bool appendBlocks(Store& s, std::vector<Block>& blocks, std::string* problem) {
  int fd = openLog(s, problem);
  if (fd < 0) return false;
  struct stat st;
  long at = s.fs.fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  std::string text;
  if (at == 0)
    text = "# The merges of quorbanel-dupes, newest last: what quorbanel-dupes --unmerge needs to undo one.\n";
  for (Block& b : blocks) {
    long stateAt = 0;
    std::string t = blockText(b, &stateAt);
    b.at = at + static_cast<long>(text.size());
    b.stateAt = b.at + stateAt;
    b.end = b.at + static_cast<long>(t.size());
    text += t;
  }
  bool ok = writeFully(s.fs, fd, text.data(), static_cast<long>(text.size()), at) && syncFd(s.fs, fd);
  int why = errno;
  s.fs.close(fd);
  if (at == 0) s.fs.syncDir(s.path("reports").c_str());
  if (!ok) *problem = std::string("cannot write ") + kMergeLog + ": " + std::strerror(why);
  return ok;
}

// Sets the state of each block (one byte in place each), synced.
bool setStates(Store& s, const std::vector<Block*>& blocks, char state) {
  std::string problem;
  int fd = openLog(s, &problem);
  if (fd < 0) return false;
  bool ok = true;
  for (Block* b : blocks) {
    ok = writeFully(s.fs, fd, &state, 1, b->stateAt) && ok;
    b->state = state;
  }
  ok = syncFd(s.fs, fd) && ok;
  s.fs.close(fd);
  return ok;
}

// Overwrites blocks in place: "#" and blanks, their line ends kept, synced.
bool blankBlocks(Store& s, const std::vector<const Block*>& blocks, std::string* problem) {
  if (blocks.empty()) return true;
  int fd = openLog(s, problem);
  if (fd < 0) return false;
  bool ok = true;
  for (const Block* b : blocks) {
    std::string bytes(static_cast<size_t>(b->end - b->at), ' ');
    if (readFully(s.fs, fd, bytes.data(), static_cast<long>(bytes.size()), b->at) !=
        static_cast<long>(bytes.size())) {
      ok = false;
      continue;
    }
    for (char& c : bytes)
      if (c != '\n') c = ' ';
    bytes[0] = '#';
    ok = writeFully(s.fs, fd, bytes.data(), static_cast<long>(bytes.size()), b->at) && ok;
  }
  ok = syncFd(s.fs, fd) && ok;
  s.fs.close(fd);
  if (!ok) *problem = std::string("cannot write ") + kMergeLog;
  return ok;
}

// ---- the store's side

bool liveRecord(const Store& s, int r) {
  if (r < 1 || r > s.recordCount) return false;
  unsigned char b = 0;
  return storeRead(s, StoreFile::kRecords, &b, 1, recordAt(r)) == 1 && !(b & kDeletedFlag);
}

std::string countsProblem(const Store& s, const char* dir) {
  if (s.indexCount < 0 || s.indexCount > s.recordCount || s.deletedCount < 0 || s.deletedCount > s.deletedCapacity)
    return std::string("the index or deleted-list counts are damaged; run quorbanel-check --repair ") + dir +
           " first";
  return "";
}

// One pair as planned: the slots before and after, the notes and the dossier.
struct Planned {
  MergePair pair;
  std::vector<unsigned char> keepBefore, keepAfter, otherAfter;
  SlotMerge merge;
  std::string notesName;
  DocFile notes;                       // KEEP's notes file before this pair
  std::string notesAfter;              // its whole text after, when it changes
  std::string otherNotes;              // OTHER's notes file's text, its first line left out when it is the header
  std::string dossierFrom, dossierTo;  // OTHER's dossier and the name of its copy ("" for none)
  DocFile dossier;
  Block block;
};

// What KEEP's notes file takes: the merge's notes and OTHER's notes file.
std::string notesBlock(const Planned& p) {
  if (p.merge.notes.empty() && p.otherNotes.empty()) return "";
  char number[16];
  std::snprintf(number, sizeof number, "%06d", p.pair.other);
  std::string t = std::string("Merged from record ") + number + ":\n" + p.merge.notes;
  if (!p.otherNotes.empty()) {
    t += std::string("Notes of record ") + number + ":\n" + p.otherNotes;
    if (t.back() != '\n') t += '\n';
  }
  return t;
}

std::string headerLine(int r) {
  std::string name = documentName(kNotesDocument, r);  // "notes/N000123.txt"
  return "New Diary file for: " + name.substr(7, name.size() - 11) + "\n";
}

// The index positions of a record in each index, from the plan's removals.
void positionsOf(const IndexPlan& plan, int r, int* at) {
  for (int i = 0; i < kIndexes; ++i) {
    auto it = plan.index[i].foundAt.find(r);
    at[i] = it == plan.index[i].foundAt.end() || it->second.empty() ? 0 : it->second.front();
  }
}

bool oneEntryEach(const IndexPlan& plan, int r) {
  for (int i = 0; i < kIndexes; ++i) {
    auto it = plan.index[i].foundAt.find(r);
    if (it == plan.index[i].foundAt.end() || it->second.size() != 1) return false;
  }
  return true;
}

// The copy of a dossier: its bytes written beside KEEP's; "" or the problem.
std::string copyDossier(Store& s, const Planned& p) {
  if (p.dossierTo.empty()) return "";
  DocFile from = readDoc(s, p.dossierFrom);
  if (!from.there) return from.problem.empty() ? p.dossierFrom + " is gone" : from.problem;
  return writeDoc(s, p.dossierTo, from.bytes);
}

// Whether KEEP's notes file holds what the block's merge appended.
bool notesAppended(const Store& s, const Block& b, const DocFile& now) {
  if (b.notesNew < 0) return true;  // nothing was to be appended
  long from = std::max(0L, b.notesOld);
  return now.there && static_cast<long>(now.bytes.size()) >= b.notesNew &&
         crcOf(now.bytes.data() + from, static_cast<size_t>(b.notesNew - from)) == b.notesCrc;
  (void)s;
}

bool dossierCopied(const Store& s, const Block& b) {
  if (b.dossier == "-") return true;
  DocFile d = readDoc(s, b.dossier);
  return d.there && static_cast<long>(d.bytes.size()) == b.dossierSize && crcOf(d.bytes) == b.dossierCrc;
}

// Cuts what the block's merge appended out of KEEP's notes file (keeping what was added
// after it), and removes the dossier it made; a line for what cannot be done.
void undoFiles(Store& s, const Block& b) {
  std::string name = documentName(kNotesDocument, b.keep);
  DocFile now = readDoc(s, name);
  if (b.notesNew >= 0 && notesAppended(s, b, now)) {
    std::string rest = now.bytes.substr(static_cast<size_t>(b.notesNew));
    std::string why;
    if (b.notesOld < 0 && rest.empty()) why = removeDoc(s, name);
    else why = writeDoc(s, name, now.bytes.substr(0, static_cast<size_t>(std::max(0L, b.notesOld))) + rest);
    if (!why.empty()) reportLine(stderr, "quorbanel-dupes: %s\n", why.c_str());
  } else if (b.notesNew >= 0) {
    reportLine(stderr, "quorbanel-dupes: %s no longer holds what the merge appended: left as it is\n", name.c_str());
  }
  if (b.dossier != "-") {
    if (dossierCopied(s, b)) {
      if (std::string why = removeDoc(s, b.dossier); !why.empty())
        reportLine(stderr, "quorbanel-dupes: %s\n", why.c_str());
    } else {
      DocFile d = readDoc(s, b.dossier);
      if (d.there)
        reportLine(stderr, "quorbanel-dupes: %s has changed since the merge: left as it is\n", b.dossier.c_str());
    }
  }
}

// Does what the block's merge had left to do after its store part: KEEP's notes and the
// dossier's copy. False with a line when it could not.
bool doFiles(Store& s, const Block& b) {
  bool ok = true;
  std::string name = documentName(kNotesDocument, b.keep);
  DocFile now = readDoc(s, name);
  if (!now.problem.empty()) {
    reportLine(stderr, "quorbanel-dupes: %s; not written\n", now.problem.c_str());
    ok = false;
  } else if (!notesAppended(s, b, now)) {
    long had = now.there ? static_cast<long>(now.bytes.size()) : -1;
    if (had != b.notesOld) {
      reportLine(stderr,
                 "quorbanel-dupes: %s has changed since the merge of record %d began; what it was to take is in %s\n",
                 name.c_str(), b.other, kMergeLog);
      ok = false;
    } else if (std::string why = writeDoc(s, name, (now.there ? now.bytes : "") + b.notesText); !why.empty()) {
      reportLine(stderr, "quorbanel-dupes: %s\n", why.c_str());
      ok = false;
    }
  }
  if (b.dossier != "-" && !dossierCopied(s, b)) {
    DocFile from = readDoc(s, documentName(kDossierDocument, b.other));
    if (!from.there || static_cast<long>(from.bytes.size()) != b.dossierSize || crcOf(from.bytes) != b.dossierCrc) {
      reportLine(stderr, "quorbanel-dupes: %s is not as it was at the merge: not copied to %s\n",
                 documentName(kDossierDocument, b.other).c_str(), b.dossier.c_str());
      ok = false;
    } else if (std::string why = writeDoc(s, b.dossier, from.bytes); !why.empty()) {
      reportLine(stderr, "quorbanel-dupes: %s\n", why.c_str());
      ok = false;
    }
  }
  return ok;
}

unsigned slotCrc(const Store& s, int r) {
  std::vector<unsigned char> slot = readSlot(s, r);
  return crcOf(slot.data(), slot.size());
}
bool otherAsMerged(const Store& s, const Block& b) {
  return b.other >= 1 && b.other <= s.recordCount && slotCrc(s, b.other) == b.otherCrc;
}
// OTHER as it was before the merge: live, every byte but the flag as the merge left them.
bool otherAsBefore(const Store& s, const Block& b) {
  if (b.other < 1 || b.other > s.recordCount) return false;
  std::vector<unsigned char> slot = readSlot(s, b.other);
  if (slot[0] & kDeletedFlag) return false;
  slot[0] |= kDeletedFlag;
  return crcOf(slot.data(), slot.size()) == b.otherCrc;
}

// The journalled store part of an unmerge: KEEP's old slot, OTHER live again and off the
// deleted list, their index entries back where they were.
bool restoreStore(Store& s, const Block& b, std::string* problem) {
  std::vector<unsigned char> keepNow = readSlot(s, b.keep), otherNow = readSlot(s, b.other);
  const auto* old = reinterpret_cast<const unsigned char*>(b.keepSlot.data());
  // OTHER's entries go back where they were; KEEP's, where a line the merge filled moved
  // them, go back to the keys of its old slot, where they were.
  IndexChange change;
  std::vector<unsigned char> live = otherNow;
  live[0] &= static_cast<unsigned char>(~kDeletedFlag);
  for (int i = 0; i < kIndexes; ++i) {
    IndexInsert o;
    o.index = i;
    slotKey(live.data(), i, o.key);
    o.record = b.other;
    o.place = std::max(1, b.otherAt[i]);
    change.insert.push_back(o);
    IndexInsert k;
    k.index = i;
    slotKey(old, i, k.key);
    unsigned char now[kKey];
    slotKey(keepNow.data(), i, now);
    if (std::memcmp(now, k.key, kKey) == 0) continue;
    k.record = b.keep;
    k.place = std::max(1, b.keepAt[i]);
    change.removeIn[i].insert(b.keep);
    change.insert.push_back(k);
  }
  change.locate.insert(b.keep);
  IndexPlan plan;
  if (!planIndexes(s, change, &plan, problem)) return false;
  if (!oneEntryEach(plan, b.keep)) {
    *problem = "record " + std::to_string(b.keep) + " has not one entry in each index; run quorbanel-check --repair";
    return false;
  }
  std::vector<int> listed = readDeletedList(s);
  auto pos = std::find(listed.begin(), listed.end(), b.other);
  if (pos == listed.end()) {
    *problem = "record " + std::to_string(b.other) + " is not on the deleted list";
    return false;
  }
  bool top = pos + 1 == listed.end() && static_cast<long>(listed.size()) == b.deletedAt;
  listed.erase(pos);
  snapshotBeforeWork(s.fs, s.dir, "unmerge");
  if (!journalBegin(s, StoreWork::kUnmerge)) {
    *problem = std::string("cannot write ") + kJournalFile;
    return false;
  }
  long count = static_cast<long>(listed.size()) + 1;
  // The whole deleted list: the growth a merge made is cut off again with it. The index
  // files grow after the seal, past the lengths the journal noted, which a rollback
  // cuts them back to.
  bool ok = journalKeep(s, StoreFile::kRecords, recordAt(b.keep), kSlot) &&
            journalKeep(s, StoreFile::kRecords, recordAt(b.other), 1) &&
            journalKeep(s, StoreFile::kDeleted, 0, fileLength(s, StoreFile::kDeleted)) && keepIndexes(s, plan) &&
            journalSeal(s);
  if (ok && s.indexCapacity <= s.indexCount) growIndexFiles(s);
  ok = ok && s.indexCapacity > s.indexCount;
  // The list closes up; the entry OTHER took gets back the word it held when OTHER was
  // the last listed, and the list its length.
  std::vector<unsigned char> words(static_cast<size_t>(kDeletedEntry * (count + 1)));
  putBE32(words.data(), static_cast<unsigned>(count - 1));
  for (size_t i = 0; i < listed.size(); ++i)
    putBE32(&words[kDeletedEntry * (i + 1)], static_cast<unsigned>(listed[i]));
  long tail = kDeletedEntry * count;
  if (top) putBE32(&words[static_cast<size_t>(tail)], b.deletedWord);
  else storeRead(s, StoreFile::kDeleted, &words[static_cast<size_t>(tail)], kDeletedEntry, tail);
  ok = ok && storeWrite(s, StoreFile::kDeleted, words.data(), static_cast<long>(words.size()), 0);
  flushStore(s, StoreFile::kDeleted);
  unsigned char flag = static_cast<unsigned char>(otherNow[0] & ~kDeletedFlag);
  ok = ok && storeWrite(s, StoreFile::kRecords, old, kSlot, recordAt(b.keep)) &&
       storeWrite(s, StoreFile::kRecords, &flag, 1, recordAt(b.other));
  flushStore(s, StoreFile::kRecords);
  ok = ok && writeIndexes(s, plan);
  if (ok) s.deletedCount = static_cast<int>(count - 1);
  if (ok && top && b.deletedLength > 0 && fileLength(s, StoreFile::kDeleted) > b.deletedLength &&
      b.deletedLength >= kDeletedEntry * count)
    ok = resizeStore(s, StoreFile::kDeleted, b.deletedLength);  // the growth the merge made
  ok = ok && journalCommit(s);
  readDeletedCapacity(s);
  if (!ok) {
    bool back = !journalActive(s) || journalRollback(s);
    readStoreCounts(s);
    *problem = back ? "writing the store failed; the store is as it was"
                    : "writing the store failed; run quorbanel-check";
  }
  return ok;
}
}  // namespace

SlotMerge mergeSlots(const unsigned char* keep, const unsigned char* other, const StoreNames& names) {
  SlotMerge m;
  m.slot.assign(keep, keep + kSlot);
  unsigned char* out = m.slot.data();
  auto note = [&](const std::string& label, const std::string& value) { m.notes += label + ": " + value + "\n"; };
  // The name lines: an empty one takes OTHER's; one that differs goes to the notes.
  for (int n = 0; n < kNameLines; ++n) {
    std::string_view k = textAt(keep + nameLineAt(n), kLineLimits[n]),
                     o = textAt(other + nameLineAt(n), kLineLimits[n]);
    if (blank(o) || k == o) continue;
    if (blank(k)) {
      unsigned char* at = out + nameLineAt(n);
      std::memset(at, 0, kNameLineBytes);
      at[0] = static_cast<unsigned char>(o.size());
      std::memcpy(at + 1, o.data(), o.size());
      m.said.push_back(std::string(kLineNames[n]) + " takes \"" + shown(o) + "\"");
    } else {
      note(kLineNames[n], shown(o));
      m.said.push_back(std::string(kLineNames[n]) + " differs: \"" + shown(o) + "\" to the notes");
    }
  }
  // The key ticks are joined.
  for (int k = 0; k < kKeyCount; ++k) {
    long at = kValueWords + 2L * k;
    unsigned a = wordAt(keep, at), b = wordAt(other, at), j = a | b;
    if (j == a) continue;
    out[at] = static_cast<unsigned char>(j >> 8);
    out[at + 1] = static_cast<unsigned char>(j);
    std::string ticked;
    for (int v = 0; v < kValuesPerKey; ++v)
      if ((j & ~a) >> v & 1)
        ticked += (ticked.empty() ? "" : ", ") +
                  (names.value[k][v].empty() ? "value " + std::to_string(v + 1) : names.value[k][v]);
    m.said.push_back((names.key[k].empty() ? "Key " + std::to_string(k + 1) : names.key[k]) + " takes " + ticked);
  }
  // The earlier first date, the later second date; a date not set takes the other.
  for (int d = 0; d < 2; ++d) {
    long at = kProfileDateAt + kDateBytes * d;
    unsigned a = getBE32(keep + at), b = getBE32(other + at);
    unsigned want = !a ? b : !b ? a : d == 0 ? std::min(a, b) : std::max(a, b);
    if (want == a) continue;
    putBE32(out + at, want);
    m.said.push_back(std::string(d == 0 ? "First Date" : "Second Date") + " becomes " + dateShown(want));
  }
  // The SIC and the selector code: an empty one takes OTHER's, one that differs goes to the notes.
  unsigned sicK = getBE32(keep + kSicAt), sicO = getBE32(other + kSicAt);
  if (sicO && sicK != sicO) {
    char b[12];
    std::snprintf(b, sizeof b, "%05u", sicO % 100000);
    if (!sicK) {
      putBE32(out + kSicAt, sicO);
      m.said.push_back(std::string("SIC takes ") + b);
    } else {
      note("SIC", b);
      m.said.push_back(std::string("SIC differs: ") + b + " to the notes");
    }
  }
  auto selector = [](const unsigned char* slot) {
    std::string s(reinterpret_cast<const char*>(slot + kSelectorAt), kSelectorBytes);
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    return s;
  };
  std::string selK = selector(keep), selO = selector(other);
  if (!selO.empty() && selK != selO) {
    if (selK.empty()) {
      std::memcpy(out + kSelectorAt, other + kSelectorAt, kSelectorBytes);
      m.said.push_back("Selector Code takes \"" + shown(selO) + "\"");
    } else {
      note("Selector Code", shown(selO));
      m.said.push_back("Selector Code differs: \"" + shown(selO) + "\" to the notes");
    }
  }
  // The diaries, merged by date, each in its own order; OTHER's entries that KEEP has
  // already are dropped, and those of OTHER's that do not fit, the earliest first, go to
  // the notes.
  std::vector<const unsigned char*> dk = diaryOf(keep), dother = diaryOf(other), dO;
  for (const unsigned char* e : dother)
    if (std::none_of(dk.begin(), dk.end(), [&](const unsigned char* x) { return sameEntry(x, e); })) dO.push_back(e);
  if (!dO.empty()) {
    std::vector<std::pair<const unsigned char*, bool>> merged;  // entry, whether OTHER's
    size_t i = 0, j = 0;
    while (i < dk.size() || j < dO.size()) {
      if (j == dO.size() || (i < dk.size() && getBE32(dk[i]) <= getBE32(dO[j]))) merged.push_back({dk[i++], false});
      else merged.push_back({dO[j++], true});
    }
    std::vector<const unsigned char*> dropped;
    while (merged.size() > kDiaryEntries) {
      auto earliest = merged.end();
      for (auto it = merged.begin(); it != merged.end(); ++it)
        if (it->second && (earliest == merged.end() || getBE32(it->first) < getBE32(earliest->first))) earliest = it;
      dropped.push_back(earliest->first);
      merged.erase(earliest);
    }
    std::vector<unsigned char> entries(static_cast<size_t>(kDiaryEntryBytes) * merged.size());
    for (size_t e = 0; e < merged.size(); ++e)
      std::memcpy(&entries[kDiaryEntryBytes * e], merged[e].first, kDiaryEntryBytes);
    std::memcpy(out + kDiaryAt, entries.data(), entries.size());
    if (merged.size() < static_cast<size_t>(kDiaryEntries))
      std::memset(out + kDiaryAt + kDiaryEntryBytes * static_cast<long>(merged.size()), 0, kDiaryEntryBytes);
    m.said.push_back("Diary takes " + std::to_string(dO.size() - dropped.size()) + " entries");
    std::sort(dropped.begin(), dropped.end(),
              [](const unsigned char* a, const unsigned char* b) { return getBE32(a) < getBE32(b); });
    for (const unsigned char* e : dropped) note("Diary", entryShown(e));
    if (!dropped.empty())
      m.said.push_back(std::to_string(dropped.size()) + " diary entries do not fit: to the notes");
  }
  // The data values: an empty one is filled, one that differs goes to the notes.
  for (int d = 0; d < kDataValues; ++d) {
    long at = kDataAt + kDataValueBytes * d;
    std::string_view k = textAt(keep + at, kDataValueMax), o = textAt(other + at, kDataValueMax);
    if (blank(o) || k == o) continue;
    std::string label = names.label[d].empty() ? "Data " + std::to_string(d + 1) : names.label[d];
    if (blank(k)) {
      std::memset(out + at, 0, kDataValueBytes);
      out[at] = static_cast<unsigned char>(o.size());
      std::memcpy(out + at + 1, o.data(), o.size());
      m.said.push_back(label + " takes \"" + shown(o) + "\"");
    } else {
      note(label, shown(o));
      m.said.push_back(label + " differs: \"" + shown(o) + "\" to the notes");
    }
  }
  return m;
}

int mergeRecords(Store& s, const std::vector<MergePair>& pairs, bool dryRun, bool batch) {
  const char* dir = s.dir.c_str();
  if (std::string p = countsProblem(s, dir); !p.empty()) {
    reportLine(stderr, "quorbanel-dupes: %s\n", p.c_str());
    return 2;
  }
  StoreNames names = readStoreNames(s);
  // Each pair in turn on the slots as the pairs before it leave them.
  std::map<int, std::vector<unsigned char>> slots;  // KEEP's slot as merged so far
  std::map<int, DocFile> notes;                     // KEEP's notes file as it will be so far
  std::set<int> others, keeps;
  std::vector<Planned> plan;
  int refused = 0;
  for (const MergePair& pr : pairs) {
    std::string why;
    if (pr.keep == pr.other) why = "a record is not merged into itself";
    else if (pr.other == kSenderRecord)
      why =
          "record 1 is the sender, your own business, whose lines close every letter: it is never merged into "
          "another (merge the other into it)";
    else if (!liveRecord(s, pr.keep)) why = "record " + std::to_string(pr.keep) + " is no live record";
    else if (!liveRecord(s, pr.other)) why = "record " + std::to_string(pr.other) + " is no live record";
    else if (others.count(pr.keep)) why = "record " + std::to_string(pr.keep) + " is merged into another";
    else if (others.count(pr.other) || keeps.count(pr.other))
      why = "record " + std::to_string(pr.other) + (others.count(pr.other) ? " is merged already" : " keeps others");
    Planned p;
    p.pair = pr;
    if (why.empty()) {
      p.notesName = documentName(kNotesDocument, pr.keep);
      if (!notes.count(pr.keep)) notes[pr.keep] = readDoc(s, p.notesName);
      p.notes = notes[pr.keep];
      DocFile otherNotes = readDoc(s, documentName(kNotesDocument, pr.other));
      if (!p.notes.problem.empty()) why = p.notes.problem;
      else if (!otherNotes.problem.empty()) why = otherNotes.problem;
      p.otherNotes = otherNotes.bytes;
      if (p.otherNotes.rfind(headerLine(pr.other), 0) == 0) p.otherNotes.erase(0, headerLine(pr.other).size());
      if (p.otherNotes.find_first_not_of(" \t\r\n") == std::string::npos) p.otherNotes.clear();
      p.dossierFrom = documentName(kDossierDocument, pr.other);
      p.dossier = readDoc(s, p.dossierFrom);
      if (why.empty() && !p.dossier.problem.empty()) why = p.dossier.problem;
    }
    if (!why.empty()) {
      reportLine(stderr, "quorbanel-dupes: %d into %d: %s; %s\n", pr.other, pr.keep, why.c_str(),
                 batch ? "passed over" : "nothing merged");
      if (!batch) return 1;
      ++refused;
      continue;
    }
    if (!slots.count(pr.keep)) slots[pr.keep] = readSlot(s, pr.keep);
    p.keepBefore = slots[pr.keep];
    std::vector<unsigned char> other = readSlot(s, pr.other);
    p.merge = mergeSlots(p.keepBefore.data(), other.data(), names);
    p.keepAfter = p.merge.slot;
    slots[pr.keep] = p.keepAfter;
    p.otherAfter = other;
    p.otherAfter[0] |= kDeletedFlag;
    std::string text = notesBlock(p);
    if (!text.empty()) {
      std::string base = p.notes.there ? p.notes.bytes : headerLine(pr.keep);
      if (!base.empty() && base.back() != '\n') base += '\n';
      p.notesAfter = base + text;
      notes[pr.keep].there = true;
      notes[pr.keep].bytes = p.notesAfter;
    }
    others.insert(pr.other);
    keeps.insert(pr.keep);
    plan.push_back(std::move(p));
  }
  // The dossiers' copies: beside KEEP's first dossier, or as it when it has none.
  std::set<std::string> taken;
  for (Planned& p : plan) {
    if (!p.dossier.there) continue;
    std::string first = documentName(kDossierDocument, p.pair.keep);
    struct stat st;
    bool firstThere = taken.count(first) || s.fs.lstat(s.path(first.c_str()).c_str(), &st) == 0;
    std::string to = firstThere ? besideName(s, p.pair.keep) : first;
    for (int n = 3; taken.count(to); ++n) to = first.substr(0, first.size() - 4) + "-" + std::to_string(n) + ".odt";
    taken.insert(to);
    p.dossierTo = to;
  }
  if (plan.empty()) {
    reportLine(stdout, "nothing merged\n");
    return refused ? 1 : 0;
  }
  // The indexes: OTHER's entries go, KEEP's move where a line they key was filled.
  IndexChange change;
  std::map<int, const Planned*> lastOf;               // the last pair of each KEEP: its final slot
  std::map<int, std::vector<unsigned char>> firstOf;  // KEEP's slot before its first pair
  for (const Planned& p : plan) {
    change.remove.insert(p.pair.other);
    change.locate.insert(p.pair.keep);
    lastOf[p.pair.keep] = &p;
    if (!firstOf.count(p.pair.keep)) firstOf[p.pair.keep] = p.keepBefore;
  }
  for (const auto& [keep, last] : lastOf)
    for (int i = 0; i < kIndexes; ++i) {
      IndexInsert in;
      in.index = i;
      in.record = keep;
      unsigned char before[kKey];
      slotKey(firstOf[keep].data(), i, before);
      slotKey(last->keepAfter.data(), i, in.key);
      if (std::memcmp(before, in.key, kKey) == 0) continue;
      change.removeIn[i].insert(keep);
      change.insert.push_back(in);
    }
  IndexPlan indexPlan;
  std::string problem;
  if (!planIndexes(s, change, &indexPlan, &problem)) {
    reportLine(stderr, "quorbanel-dupes: %s; nothing merged\n", problem.c_str());
    return 2;
  }
  for (const Planned& p : plan)
    for (int r : {p.pair.keep, p.pair.other})
      if (!oneEntryEach(indexPlan, r)) {
        reportLine(stderr,
                   "quorbanel-dupes: record %d has not one entry in each index; run quorbanel-check --repair %s "
                   "first; nothing merged\n",
                   r, dir);
        return 2;
      }
  if (dryRun) {
    for (const Planned& p : plan) {
      reportLine(stdout, "record %d into record %d:\n", p.pair.other, p.pair.keep);
      for (const std::string& l : p.merge.said) reportLine(stdout, "  %s\n", l.c_str());
      if (!p.notesAfter.empty())
        reportLine(stdout, "  %s takes %zu bytes%s\n", p.notesName.c_str(), notesBlock(p).size(),
                   p.otherNotes.empty() ? "" : " (with the notes of the other record)");
      if (!p.dossierTo.empty())
        reportLine(stdout, "  %s is copied to %s\n", p.dossierFrom.c_str(), p.dossierTo.c_str());
      reportLine(stdout, "  record %d is deleted (quorbanel-dupes --unmerge %s %d undoes the merge)\n", p.pair.other,
                 dir, p.pair.keep);
    }
    reportLine(stdout, "would merge %zu records\n", plan.size());
    return refused ? 1 : 0;
  }
  // The log's blocks: what undoing each merge needs.
  std::vector<int> listed = readDeletedList(s);
  long deletedLength = fileLength(s, StoreFile::kDeleted);
  std::vector<unsigned char> deletedBytes(static_cast<size_t>(std::max(deletedLength, 0L)));
  storeRead(s, StoreFile::kDeleted, deletedBytes.data(), deletedLength, 0);
  std::string when = localTimeText();
  std::vector<Block> blocks;
  // The entries each merge takes out, by their positions before the batch: OTHER's, and
  // KEEP's where its first merge moves it.
  std::vector<std::array<int, kIndexes>> removedOther(plan.size()), movedKeep(plan.size());
  std::set<int> seenKeep;
  for (size_t j = 0; j < plan.size(); ++j) {
    int o[kIndexes], kp[kIndexes];
    positionsOf(indexPlan, plan[j].pair.other, o);
    positionsOf(indexPlan, plan[j].pair.keep, kp);
    bool first = seenKeep.insert(plan[j].pair.keep).second;
    for (int i = 0; i < kIndexes; ++i) {
      removedOther[j][i] = o[i];
      movedKeep[j][i] = first && change.removeIn[i].count(plan[j].pair.keep) ? kp[i] : 0;
    }
  }
  for (size_t k = 0; k < plan.size(); ++k) {
    Planned& p = plan[k];
    Block& b = p.block;
    b.keep = p.pair.keep;
    b.other = p.pair.other;
    b.when = when;
    b.keepSlot.assign(reinterpret_cast<const char*>(p.keepBefore.data()), kSlot);
    b.merged = crcOf(p.keepAfter.data(), kSlot);
    b.otherCrc = crcOf(p.otherAfter.data(), kSlot);
    positionsOf(indexPlan, b.keep, b.keepAt);
    positionsOf(indexPlan, b.other, b.otherAt);
    // Where the entries were when this merge began, after the merges before it in the
    // batch had taken theirs out: undone last first, each goes back where it was.
    for (int i = 0; i < kIndexes; ++i) {
      auto earlier = [&](int at) {
        int n = 0;
        for (size_t j = 0; j < k; ++j)
          n += (removedOther[j][i] > 0 && removedOther[j][i] < at) + (movedKeep[j][i] > 0 && movedKeep[j][i] < at);
        return n;
      };
      b.keepAt[i] -= b.keepAt[i] > 0 ? earlier(b.keepAt[i]) : 0;
      b.otherAt[i] -= b.otherAt[i] > 0 ? earlier(b.otherAt[i]) : 0;
    }
    b.deletedAt = static_cast<long>(listed.size() + k + 1);
    long wordAt = kDeletedEntry * b.deletedAt;
    b.deletedWord = wordAt + kDeletedEntry <= deletedLength ? getBE32(&deletedBytes[static_cast<size_t>(wordAt)]) : 0;
    b.deletedLength = k == 0 ? deletedLength : 0;  // the growth is undone with the first
    if (!p.notesAfter.empty()) {
      b.notesOld = p.notes.there ? static_cast<long>(p.notes.bytes.size()) : -1;
      b.notesNew = static_cast<long>(p.notesAfter.size());
      b.notesText = p.notesAfter.substr(static_cast<size_t>(std::max(0L, b.notesOld)));
      b.notesCrc = crcOf(b.notesText);
    }
    if (!p.dossierTo.empty()) {
      b.dossier = p.dossierTo;
      b.dossierSize = static_cast<long>(p.dossier.bytes.size());
      b.dossierCrc = crcOf(p.dossier.bytes);
    }
    blocks.push_back(b);
  }
  snapshotBeforeWork(s.fs, s.dir, "merge");
  if (!appendBlocks(s, blocks, &problem)) {
    reportLine(stderr, "quorbanel-dupes: %s; nothing merged\n", problem.c_str());
    return 2;
  }
  // The store part, one journalled operation: the slots, OTHERs' flags, the deleted list
  // and the indexes.
  bool ok = journalBegin(s, StoreWork::kMerge);
  long need = static_cast<long>(listed.size() + plan.size());
  for (const auto& [keep, last] : lastOf) ok = ok && journalKeep(s, StoreFile::kRecords, recordAt(keep), kSlot);
  for (const Planned& p : plan) ok = ok && journalKeep(s, StoreFile::kRecords, recordAt(p.pair.other), 1);
  ok = ok && journalKeep(s, StoreFile::kDeleted, 0, kDeletedEntry * (need + 1)) && keepIndexes(s, indexPlan) &&
       journalSeal(s) && growDeletedListTo(s, need);  // past the noted length: a rollback cuts it off
  for (const auto& [keep, last] : lastOf)
    ok = ok && storeWrite(s, StoreFile::kRecords, last->keepAfter.data(), kSlot, recordAt(keep));
  for (const Planned& p : plan)
    ok = ok && storeWrite(s, StoreFile::kRecords, p.otherAfter.data(), 1, recordAt(p.pair.other));
  flushStore(s, StoreFile::kRecords);
  std::vector<int> deleting;
  for (const Planned& p : plan) deleting.push_back(p.pair.other);
  ok = ok && listDeleted(s, deleting) && writeIndexes(s, indexPlan) && journalCommit(s);
  if (!ok) {
    bool back = !journalActive(s) || journalRollback(s);
    readStoreCounts(s);
    readDeletedCapacity(s);
    std::vector<const Block*> drop;
    for (const Block& b : blocks) drop.push_back(&b);
    if (back) blankBlocks(s, drop, &problem);
    reportLine(stderr, "quorbanel-dupes: writing the store failed; nothing merged: %s\n",
               back ? "the store is as it was" : ("run quorbanel-check " + std::string(dir)).c_str());
    return 2;
  }
  // The files: KEEP's notes, the dossiers' copies; then the blocks say the merges are whole.
  int status = refused ? 1 : 0;
  std::vector<Block*> done;
  for (Planned& p : plan) {
    std::string why;
    if (!p.notesAfter.empty() && (why = writeDoc(s, p.notesName, p.notesAfter)).empty() == false)
      reportLine(stderr, "quorbanel-dupes: %s\n", why.c_str());
    std::string dossierWhy = copyDossier(s, p);
    if (!dossierWhy.empty()) reportLine(stderr, "quorbanel-dupes: %s\n", dossierWhy.c_str());
    if (why.empty() && dossierWhy.empty()) {
      for (Block& b : blocks)
        if (b.keep == p.pair.keep && b.other == p.pair.other) done.push_back(&b);
    } else {
      status = 2;
    }
    reportLine(stdout, "record %d merged into record %d%s\n", p.pair.other, p.pair.keep,
               p.dossierTo.empty() ? "" : (" (its dossier copied to " + p.dossierTo + ")").c_str());
  }
  setStates(s, done, 'D');
  if (status == 2)
    reportLine(stderr,
               "quorbanel-dupes: what was not written is kept in %s; the next quorbanel-dupes --merge writes it\n",
               kMergeLog);
  reportLine(stdout, "%zu records merged; quorbanel-dupes --unmerge %s KEEP undoes the last merge of KEEP\n",
             plan.size(), dir);
  return status;
}

int unmergeRecord(Store& s, int keep, bool dryRun) {
  std::vector<Block> log = readLog(s);
  const Block* last = nullptr;
  for (const Block& b : log)
    if (b.keep == keep) last = &b;
  if (!last) {
    reportLine(stderr, "quorbanel-dupes: %s holds no merge into record %d\n", kMergeLog, keep);
    return 1;
  }
  const Block& b = *last;
  std::string why;
  if (!liveRecord(s, keep) || slotCrc(s, keep) != b.merged)
    why = "record " + std::to_string(keep) + " has changed since the merge of " + b.when +
          "; undoing it would lose those changes";
  else if (!otherAsMerged(s, b))
    why = "record " + std::to_string(b.other) + " is no longer as the merge of " + b.when +
          " left it (brought back or reused)";
  else if (std::string p = countsProblem(s, s.dir.c_str()); !p.empty()) why = p;
  if (!why.empty()) {
    reportLine(stderr, "quorbanel-dupes: %s; nothing undone\n", why.c_str());
    return 1;
  }
  if (dryRun) {
    reportLine(stdout,
               "would undo the merge of record %d into record %d of %s: record %d gets its old lines back, "
               "record %d is live again\n",
               b.other, keep, b.when.c_str(), keep, b.other);
    if (b.notesNew >= 0)
      reportLine(stdout, "  %s loses what the merge appended\n", documentName(kNotesDocument, keep).c_str());
    if (b.dossier != "-") reportLine(stdout, "  %s is removed\n", b.dossier.c_str());
    return 0;
  }
  Block held = b;
  std::vector<Block*> one{&held};
  std::string problem;
  if (!setStates(s, one, 'U')) {
    reportLine(stderr, "quorbanel-dupes: cannot write %s; nothing undone\n", kMergeLog);
    return 2;
  }
  if (!restoreStore(s, held, &problem)) {
    setStates(s, one, 'D');
    reportLine(stderr, "quorbanel-dupes: %s; nothing undone\n", problem.c_str());
    return 2;
  }
  undoFiles(s, held);
  blankBlocks(s, {&held}, &problem);
  reportLine(stdout, "the merge of record %d into record %d is undone: both are as they were before it\n", held.other,
             keep);
  return 0;
}

void finishMerges(Store& s) {
  std::vector<Block> log = readLog(s);
  std::vector<const Block*> drop;
  std::vector<Block*> merged;
  std::string problem;
  for (Block& b : log) {
    if (b.state == 'P') {
      if (otherAsMerged(s, b)) {
        if (doFiles(s, b)) merged.push_back(&b);
        reportLine(stdout, "the merge of record %d into record %d (%s) is finished\n", b.other, b.keep,
                   b.when.c_str());
      } else if (otherAsBefore(s, b)) {
        drop.push_back(&b);  // its store part never happened: nothing else did either
      }
    } else if (b.state == 'U') {
      if (otherAsBefore(s, b)) {
        undoFiles(s, b);
        drop.push_back(&b);
        reportLine(stdout, "the undoing of the merge of record %d into record %d (%s) is finished\n", b.other, b.keep,
                   b.when.c_str());
      } else {
        merged.push_back(&b);
      }
    }
  }
  setStates(s, merged, 'D');
  blankBlocks(s, drop, &problem);
}

std::set<int> mergedInto(const Store& s, const std::set<int>& keeps) {
  std::vector<Block> log = readLog(s);
  std::set<int> found, all = keeps;
  for (bool more = true; more;) {
    more = false;
    for (const Block& b : log)
      if (all.count(b.keep) && !all.count(b.other) && otherAsMerged(s, b)) {
        all.insert(b.other);
        found.insert(b.other);
        more = true;
      }
  }
  return found;
}

int forgetMerges(Store& s, const std::set<int>& records, std::string* problem) {
  std::vector<Block> log = readLog(s);
  std::vector<const Block*> drop;
  for (const Block& b : log)
    if (records.count(b.keep) || records.count(b.other)) drop.push_back(&b);
  if (!blankBlocks(s, drop, problem)) return -1;
  return static_cast<int>(drop.size());
}
