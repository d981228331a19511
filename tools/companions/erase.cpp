// quorbanel-erase: erases records for good, live or deleted, as an erasure request asks:
// nothing of the person stays in the working directory but in its snapshots, which it
// names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "store/charset.h"
#include "store/deleted.h"
#include "store/identity.h"
#include "store/indexbatch.h"
#include "store/journal.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/recorddocuments.h"
#include "store/snapshot.h"
#include "store/storeio.h"
#include "store/wholefiles.h"
#include "tools/companions/merge.h"
#include "tools/companions/report.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-erase [--dry-run] DIR N...\n"
    "       quorbanel-erase [--dry-run] DIR --all-deleted\n";
constexpr const char* kHelp =
    "Erases records N... of the store in the working directory DIR for good, live or\n"
    "deleted (--all-deleted: every deleted record), as a request to erase a person's data\n"
    "asks. The slot keeps only its deleted flag and stays listed for reuse; the record's\n"
    "index entries go, and any copy of them left after the indexes' ends; its notes file\n"
    "and dossiers are removed; its number is taken out of every target list (geo/geolstN,\n"
    "key/keylstN, text and numbers); the clip file is emptied when it holds the record; the\n"
    "outputs in targets/ and the reports in reports/ that hold its lines are removed (make\n"
    "them again); the merge log's blocks that name it are overwritten, and so are the bytes\n"
    "the journal kept of it while it worked, and a journal set aside at a start that holds\n"
    "it is removed; its entry in db/contacts.id keeps only the generation its UID is made\n"
    "of (so that the UID is never given again). Any other file of DIR that still holds its\n"
    "lines (an export, say) is named, and left for you to edit or remove. The store's part\n"
    "is one journalled operation.\n"
    "The erasure log reports/erasures.txt gets a line for each record (the time and its\n"
    "number, nothing else), which quorbanel-backup reads: the snapshots taken before\n"
    "still hold the record, and are named; quorbanel-backup --purge-erased DIR rewrites them\n"
    "without it. A snapshot is taken before the erasure, as before every such work.\n"
    "The program must not be running on DIR. --dry-run says what would be erased.\n"
    "Exit status: 0 erased, 1 a number names no record, 2 a failure.\n";

// A slot as an erasure leaves it: the deleted flag and nothing else.
bool erasedSlot(const std::vector<unsigned char>& slot) {
  return slot[0] == kDeletedFlag && std::all_of(slot.begin() + 1, slot.end(), [](unsigned char c) { return c == 0; });
}

// The texts by which a file holds a record: its lines that name the person or the
// company (not the town, the county or the postal code, which many share), as the store
// holds them and as UTF-8, the contact name also without its marks, and the longest run
// of each between the characters an HTML or JSON text writes otherwise.
std::vector<std::string> needlesOf(const std::vector<unsigned char>& slot) {
  static constexpr int kLines[] = {kCompanyLine, kSearchCodeLine, 2, 3, kPhoneLine, 8, kEmailLine, kWebLine,
                                   kContactLine, kCrossRefLine};
  std::vector<std::string> needles;
  auto add = [&](std::string t) {
    size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
    if (a == std::string::npos) return;
    t = t.substr(a, b - a + 1);
    if (t.size() >= 4 && std::find(needles.begin(), needles.end(), t) == needles.end()) needles.push_back(t);
  };
  for (int n : kLines) {
    const unsigned char* at = slot.data() + nameLineAt(n);
    std::string latin1(reinterpret_cast<const char*>(at + 1), std::min<int>(at[0], kLineLimits[n]));
    std::vector<std::string> forms{latin1, latin1ToUtf8(latin1)};
    if (n == kContactLine) forms.push_back(latin1ToUtf8(latin1.substr(0, latin1.find_first_of("(#"))));
    for (const std::string& f : forms) {
      add(f);
      std::string longest, run;
      for (char c : f + '\0') {
        if (c == '\0' || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' ||
            static_cast<unsigned char>(c) < 0x20) {
          if (run.size() > longest.size()) longest = run;
          run.clear();
        } else {
          run += c;
        }
      }
      if (longest.size() >= 6) add(longest);
    }
  }
  return needles;
}

bool holdsAny(const std::string& bytes, const std::vector<std::string>& needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](const std::string& n) { return bytes.find(n) != std::string::npos; });
}

// Whether a file holds one of the texts, read a block at a time (each block beginning
// with the end of the one before, so that no text is missed across two), never through
// a link or waiting on a pipe.
bool fileHolds(StoreFs& fs, const std::string& path, const std::vector<std::string>& needles) {
  size_t longest = 0;
  for (const std::string& n : needles) longest = std::max(longest, n.size());
  if (longest == 0) return false;
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr long kBlock = 1L << 20;
  std::string window;
  bool found = false;
  std::vector<char> block(static_cast<size_t>(kBlock));
  for (long at = 0; !found;) {
    long n = readFully(fs, fd, block.data(), kBlock, at);
    if (n <= 0) break;
    at += n;
    window.append(block.data(), static_cast<size_t>(n));
    found = holdsAny(window, needles);
    if (window.size() >= longest) window.erase(0, window.size() - (longest - 1));
  }
  fs.close(fd);
  return found;
}

// The regular files directly in a folder of the working directory, by relative name.
std::vector<std::string> filesIn(const Store& s, const char* folder) {
  std::vector<std::string> names, out;
  if (!s.fs.listDir(s.path(folder).c_str(), names)) return out;
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string rel = std::string(folder) + "/" + n;
    struct stat st;
    if (s.fs.lstat(s.path(rel.c_str()).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(rel);
  }
  return out;
}

// The file an output's temporary is for (".NAME.1a2b3c4d" beside NAME), or the name itself.
std::string outputOf(const std::string& name) {
  size_t slash = name.rfind('/') + 1;  // 0 when there is none
  size_t dot = name.rfind('.');
  if (name.compare(slash, 1, ".") != 0 || dot == std::string::npos || dot < slash + 2 || name.size() != dot + 9 ||
      name.find_first_not_of("0123456789abcdef", dot + 1) != std::string::npos)
    return name;
  return name.substr(0, slash) + name.substr(slash + 1, dot - slash - 1);
}

struct Eraser {
  Store& s;
  std::set<int> records;
  std::vector<std::string> needles;
  std::vector<std::string> removed, rewritten;
  int failures = 0;

  void fail(const std::string& what) {
    reportLine(stderr, "quorbanel-erase: %s\n", what.c_str());
    ++failures;
  }
  void remove(const std::string& rel) {
    if (s.fs.unlink(s.path(rel.c_str()).c_str()) != 0 && errno != ENOENT)
      return fail("cannot remove " + rel + ": " + std::strerror(errno));
    removed.push_back(rel);
    std::string folder = rel.substr(0, rel.rfind('/'));
    s.fs.syncDir(s.path(folder.c_str()).c_str());
  }
  bool write(const std::string& rel, const std::vector<unsigned char>& bytes, OutputFile& out) {
    out = createFile(s.fs, s.path(rel.c_str()), FailureLine::kLeftToCaller);
    if (!out.f) {
      fail("cannot write " + rel + ": " + std::strerror(out.error));
      return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.f) != bytes.size())
      out.error = errno ? errno : EIO;
    return true;
  }

  // The notes files and dossiers of the records, and the temporaries left for them.
  void documents() {
    for (const char* folder : {"notes", "dossiers"})
      for (const std::string& f : filesIn(s, folder)) {
        std::string of = outputOf(f);
        if (std::any_of(records.begin(), records.end(),
                        [&](int r) { return of == documentName(kNotesDocument, r) || dossierOf(of, r); }))
          remove(f);
      }
  }

  // Every target list without the records: the text and number files together.
  void lists() {
    for (const char* folder : {"geo", "key"})
      for (const std::string& dat : filesIn(s, folder)) {
        if (!targetListFile(dat, ".dat")) continue;
        std::string txt = dat.substr(0, dat.size() - 4) + ".txt";
        std::string datBytes, txtBytes;
        bool hasTxt = readWholeFile(s.fs, s.path(txt.c_str()), txtBytes);
        if (!readWholeFile(s.fs, s.path(dat.c_str()), datBytes)) continue;
        std::vector<unsigned char> d(datBytes.begin(), datBytes.end()), t(txtBytes.begin(), txtBytes.end());
        std::vector<unsigned char> d2 = listNumbersWithout(d, records), t2 = listTextWithout(t, records);
        if (d2 == d && t2 == t) continue;
        OutputFile a, b;
        if (!write(dat, d2, a)) continue;
        if (hasTxt && !write(txt, t2, b)) {
          discardFile(a);
          continue;
        }
        if (!(hasTxt ? closeFilePair(a, b) : closeFile(a))) {
          fail("cannot write " + dat);
          continue;
        }
        rewritten.push_back(dat);
        if (hasTxt) rewritten.push_back(txt);
      }
    // A text list without its number file.
    for (const char* folder : {"geo", "key"})
      for (const std::string& txt : filesIn(s, folder)) {
        if (!targetListFile(txt, ".txt")) continue;
        std::string dat = txt.substr(0, txt.size() - 4) + ".dat";
        struct stat st;
        if (s.fs.stat(s.path(dat.c_str()).c_str(), &st) == 0) continue;
        std::string bytes;
        if (!readWholeFile(s.fs, s.path(txt.c_str()), bytes)) continue;
        std::vector<unsigned char> t(bytes.begin(), bytes.end()), t2 = listTextWithout(t, records);
        OutputFile a;
        if (t2 == t || !write(txt, t2, a)) continue;
        if (closeFile(a)) rewritten.push_back(txt);
        else fail("cannot write " + txt);
      }
  }

  // The clip file, emptied when it holds a record; the outputs and reports that hold one,
  // removed.
  void copies() {
    std::string clip;
    if (readWholeFile(s.fs, s.path("clip.txt"), clip) && holdsAny(clip, needles)) {
      OutputFile out;
      if (write("clip.txt", {}, out) && closeFile(out)) rewritten.push_back("clip.txt");
      else fail("cannot empty clip.txt");
    }
    for (const char* folder : {"targets", "reports"})
      for (const std::string& f : filesIn(s, folder)) {
        if (f == kErasureLog || f == kMergeLog) continue;
        if (fileHolds(s.fs, s.path(f.c_str()), needles)) remove(f);
      }
    // The journals a start set aside rather than put back, kept only to be looked at:
    // one may hold the records' old bytes.
    for (const std::string& f : filesIn(s, kStoreDir))
      if (f.rfind(kJournalSetAside, 0) == 0 && fileHolds(s.fs, s.path(f.c_str()), needles)) remove(f);
  }

  // The other files of the working directory (all but the store's folder, the notes, the
  // dossiers and the snapshots) that still hold the records' lines, by relative name:
  // files the program did not write, such as an export, which stay for the user to see to.
  std::vector<std::string> strays() {
    std::vector<std::string> found;
    auto walk = [&](auto& self, const std::string& folder, int depth) -> void {
      std::vector<std::string> names;
      if (depth > 16 || !s.fs.listDir(s.path(folder.empty() ? "." : folder.c_str()).c_str(), names)) return;
      std::sort(names.begin(), names.end());
      for (const std::string& n : names) {
        if (folder.empty() && (n == kStoreDir || n == "notes" || n == "dossiers" || n == kSnapshotFolder)) continue;
        std::string rel = folder.empty() ? n : folder + "/" + n;
        struct stat st;
        if (s.fs.lstat(s.path(rel.c_str()).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) self(self, rel, depth + 1);
        else if (S_ISREG(st.st_mode) && fileHolds(s.fs, s.path(rel.c_str()), needles)) found.push_back(rel);
      }
    };
    walk(walk, "", 0);
    return found;
  }
};

// Appends the erasure log's lines, synced; "" or what went wrong.
std::string logErasures(Store& s, const std::vector<int>& numbers) {
  std::string path = s.path(kErasureLog);
  int fd = s.fs.open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st;
  if (fd < 0) return std::string("cannot write ") + kErasureLog + ": " + std::strerror(errno);
  if (s.fs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    s.fs.close(fd);
    return std::string(kErasureLog) + " is not a regular file";
  }
  std::string text =
      st.st_size == 0 ? "# Records erased: the time and the record number. quorbanel-backup reads it.\n" : "";
  std::string when = localTimeText();
  for (int r : numbers) text += when + " " + std::to_string(r) + "\n";
  bool ok = writeFully(s.fs, fd, text.data(), static_cast<long>(text.size()), st.st_size) && syncFd(s.fs, fd);
  int why = errno;
  s.fs.close(fd);
  if (st.st_size == 0) s.fs.syncDir(s.path("reports").c_str());
  return ok ? "" : std::string("cannot write ") + kErasureLog + ": " + std::strerror(why);
}

// The store's part, one journalled operation whose kept bytes are overwritten at its end:
// each slot its deleted flag alone, listed, its index entries and their copies gone.
std::string eraseSlots(Store& s, const std::set<int>& records) {
  IndexChange change;
  change.remove = records;
  change.scrub = records;
  IndexPlan plan;
  std::string problem;
  if (!planIndexes(s, change, &plan, &problem)) return problem;
  std::vector<int> listed = readDeletedList(s);
  std::vector<int> add;
  for (int r : records)
    if (std::find(listed.begin(), listed.end(), r) == listed.end()) add.push_back(r);
  long need = static_cast<long>(listed.size() + add.size());
  if (!journalBegin(s, StoreWork::kErase)) return std::string("cannot write ") + kJournalFile;
  journalScrubKept(s);
  bool ok = true;
  for (int r : records) ok = ok && journalKeep(s, StoreFile::kRecords, recordAt(r), kSlot);
  ok = ok && journalKeep(s, StoreFile::kDeleted, 0, kDeletedEntry * (need + 1)) && keepIndexes(s, plan) &&
       journalSeal(s);
  ok = ok && growDeletedListTo(s, need);  // past the length the journal noted: a rollback cuts it off
  std::vector<unsigned char> slot(kSlot, 0);
  slot[0] = kDeletedFlag;
  for (int r : records) ok = ok && storeWrite(s, StoreFile::kRecords, slot.data(), kSlot, recordAt(r));
  flushStore(s, StoreFile::kRecords);
  ok = ok && listDeleted(s, add) && writeIndexes(s, plan) && journalCommit(s);
  if (ok) return "";
  bool back = !journalActive(s) || journalRollback(s);
  readStoreCounts(s);
  return back ? "writing the store failed; nothing erased: the store is as it was"
              : "writing the store failed; run quorbanel-check " + s.dir;
}

// The records' entries of the identity file keep their generation, so that no UID of
// theirs is ever given again, but not the checksum of the lines their vCard was last made
// of, nor when that changed. False when an entry there could not be written.
bool forgetCards(Store& s, const std::set<int>& records) {
  int fd = s.fs.open(s.path(kIdentityFile).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // no file: no entries
  struct stat st;
  bool ok = s.fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode), wrote = false;
  const unsigned char zeros[kRecordIdentityEntry - 4] = {};
  for (int r : records) {
    long at = recordIdentityAt(r) + 4;
    if (!ok || at + static_cast<long>(sizeof zeros) > st.st_size) continue;
    ok = writeFully(s.fs, fd, zeros, sizeof zeros, at);
    wrote = true;
  }
  if (wrote) ok = syncFd(s.fs, fd) && ok;
  s.fs.close(fd);
  return ok;
}

// The snapshots that hold records erased since they were taken, by record.
void nameSnapshots(Store& s, const std::set<int>& records) {
  std::vector<std::string> log = erasureLines(s.fs, s.dir);
  std::string folder = s.path(kSnapshotFolder);
  std::vector<std::string> holding;
  for (const SnapshotEntry& e : listSnapshots(s.fs, folder)) {
    SnapshotHead head;
    if (!readSnapshotHead(s.fs, e.path, &head)) continue;
    std::set<int> held = erasedSince(head, log);
    if (std::any_of(records.begin(), records.end(), [&](int r) { return held.count(r) > 0; }))
      holding.push_back(e.name);
  }
  if (holding.empty()) return;
  std::string names;
  for (const std::string& n : holding) names += (names.empty() ? "" : ", ") + n;
  reportLine(stdout,
             "still held by %zu snapshot%s in %s/: %s; quorbanel-backup --purge-erased %s rewrites them without "
             "the erased records (quorbanel-backup --list shows which)\n",
             holding.size(), holding.size() == 1 ? "" : "s", kSnapshotFolder, names.c_str(), s.dir.c_str());
}
}  // namespace

int eraseMain(int argc, char** argv, StoreFs& fs) {
  bool dry = false, allDeleted = false;
  const char* dir = nullptr;
  std::vector<long> numbers;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    char* end = nullptr;
    if (a == "--dry-run") dry = true;
    else if (a == "--all-deleted") allDeleted = true;
    else if (a.empty() || a[0] == '-') dir = nullptr, i = argc;
    else if (!dir) dir = argv[i];
    else if (long n = std::strtol(argv[i], &end, 10); *end == 0 && n >= 1 && n <= kMaxRecords) numbers.push_back(n);
    else {
      reportLine(stderr, "quorbanel-erase: %s is no record number\n", argv[i]);
      return 2;
    }
  }
  if (!dir || numbers.empty() == !allDeleted) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string problem;
  std::unique_ptr<Store> store = openTools(fs, dir, dry ? StoreAccess::kReadOnly : StoreAccess::kUpdate, &problem);
  if (store) problem = dry ? recordFileProblem(*store) : recordsWritableProblem(*store, dir);
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-erase: %s\n", problem.c_str());
    return 2;
  }
  Store& s = *store;
  if (s.indexCount < 0 || s.indexCount > s.recordCount || s.deletedCount < 0 || s.deletedCount > s.deletedCapacity) {
    reportLine(
        stderr,
        "quorbanel-erase: the index or deleted-list counts are damaged; run quorbanel-check --repair %s first\n",
        dir);
    return 2;
  }
  int status = 0;
  std::set<int> records;
  for (long n : numbers) {
    if (n > s.recordCount) {
      reportLine(stderr, "quorbanel-erase: there is no record %ld (the store has %d)\n", n, s.recordCount);
      status = 1;
    } else {
      records.insert(static_cast<int>(n));
    }
  }
  if (allDeleted)
    visitAllSlots(s, "finding deleted records", [&](int r, const unsigned char* slot, long n) {
      if (n > 0 && (slot[0] & kDeletedFlag)) records.insert(r);
      return false;
    });
  if (!dry && !records.empty()) finishMerges(s);  // what a cut-short merge left, before its blocks are read
  // The records merged into them hold the same person's data, kept for undoing the merge.
  for (int r : mergedInto(s, records)) {
    reportLine(stdout, "record %d, merged into one of them, is erased with it\n", r);
    records.insert(r);
  }
  Eraser e{s, records, {}, {}, {}, 0};
  std::vector<int> fresh;  // not erased yet: the erasure log takes them
  for (int r : records) {
    std::vector<unsigned char> slot = readSlot(s, r);
    if (!erasedSlot(slot)) fresh.push_back(r);
    for (std::string& n : needlesOf(slot)) e.needles.push_back(std::move(n));
  }
  if (dry) {
    for (int r : records) {
      std::vector<unsigned char> slot = readSlot(s, r);
      const unsigned char* company = slot.data() + nameLineAt(kCompanyLine);
      std::string name =
          latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(company + 1),
                                        std::min<int>(company[0] & ~kDeletedFlag & 0xFF, kLineLimits[0])));
      reportLine(stdout, "would erase record %d (%s%s)\n", r, erasedSlot(slot) ? "erased already" : name.c_str(),
                 slot[0] & kDeletedFlag ? ", deleted" : "");
    }
    reportLine(stdout, "would erase %zu records\n", records.size());
    return status;
  }
  if (records.empty()) {
    reportLine(stdout, "nothing erased\n");
    return status;
  }
  snapshotBeforeWork(fs, dir, "erase");  // before the log names them: it holds them
  if (std::string why = fresh.empty() ? "" : logErasures(s, fresh); !why.empty()) {
    reportLine(stderr, "quorbanel-erase: %s; nothing erased\n", why.c_str());
    return 2;
  }
  if (std::string why = eraseSlots(s, records); !why.empty()) {
    reportLine(stderr, "quorbanel-erase: %s\n", why.c_str());
    return 2;
  }
  if (!forgetCards(s, records)) e.fail(std::string("cannot write ") + kIdentityFile);
  e.documents();
  e.lists();
  e.copies();
  if (int n = forgetMerges(s, records, &problem); n < 0) e.fail(problem);
  else if (n > 0) e.rewritten.push_back(std::string(kMergeLog) + " (" + std::to_string(n) + " merges overwritten)");
  for (const std::string& f : e.removed) reportLine(stdout, "removed %s\n", f.c_str());
  for (const std::string& f : e.rewritten) reportLine(stdout, "rewritten without them: %s\n", f.c_str());
  for (const std::string& f : e.strays())
    reportLine(stdout, "still holds their lines: %s (not a file of the program's: edit or remove it)\n", f.c_str());
  std::string list;
  for (int r : records) list += (list.empty() ? "" : ", ") + std::to_string(r);
  reportLine(stdout, "%zu record%s erased: %s\n", records.size(), records.size() == 1 ? "" : "s", list.c_str());
  nameSnapshots(s, records);
  if (e.failures) {
    reportLine(stderr, "quorbanel-erase: the store is erased, but %d file%s could not be; run it again\n", e.failures,
               e.failures == 1 ? "" : "s");
    status = 2;
  }
  store.reset();
  return status;
}
