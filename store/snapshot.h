// Snapshots of a working directory: every file of the store's folder and the user's
// files beside it (lists, profiles, regions and selections, letters, notes, dossiers,
// reports, the map) in one zstd-compressed tar file with a checksum per file, taken
// while the store's lock keeps every writer out; their names, rotation and reading, and
// the erasure log that says which records must not come back from one.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

class StoreFs;

// The folders a snapshot holds, below the working directory; every regular file in them
// (not the hidden temporaries of outputs, except in the store's folder, which is taken
// whole). The snapshots' own folder, the outputs in targets/ and the help pages are not
// among them.
constexpr const char* kSnapshotFolders[] = {"db", "geo", "key", "letters", "notes", "dossiers", "reports", "maps"};
constexpr const char* kSnapshotFolder = "backups";  // the default folder of the snapshots, in the working directory
constexpr const char* kSnapshotSuffix = ".tar.zst";
// The erasure log: one line per erased record, "YYYY-MM-DD HH:MM:SS N" (the time of the
// erasure and the record number, nothing else); lines starting with "#" are comments.
// A restore keeps the log as it is, never the snapshot's older copy.
constexpr const char* kErasureLog = "reports/erasures.txt";
// The first and last members of a snapshot, beside the files: what it is, and the
// checksums.
constexpr const char* kSnapshotHead = "SNAPSHOT";
constexpr const char* kSnapshotSums = "CHECKSUMS";

// How many snapshots rotation keeps: the newest of each of the last `daily` days and of
// each of the last `weekly` weeks that have one, and the `last` newest whatever their day.
struct KeepRule {
  int daily = 7, weekly = 4, last = 3;
};
// QUORBANEL_KEEP_DAILY, QUORBANEL_KEEP_WEEKLY and QUORBANEL_KEEP_LAST over the defaults.
KeepRule keepSettings();
// Whether the automatic snapshots are taken: QUORBANEL_SNAPSHOTS is not "off".
bool autoSnapshotsOn();

// While quorbanel-backup holds the store's lock to take a snapshot it also holds a lock
// on this file of the working directory (outside the store's folder), so that a start of
// the program that finds the store locked can tell a snapshot that will soon be done
// from another copy of the program or a writing tool.
constexpr const char* kSnapshotMarker = ".snapshot.lock";
// Takes the marker's lock for a snapshot about to be taken in `dir`: the descriptor to
// close once the store's lock is given up, or -1 when it cannot be had (the snapshot is
// then taken without it).
int holdSnapshotMarker(StoreFs& fs, const std::string& dir);
// Whether a snapshot of `dir` is being taken: another process holds the marker's lock.
bool snapshotUnderWay(StoreFs& fs, const std::string& dir);

// What the first member says of a snapshot.
struct SnapshotHead {
  std::string taken;                 // "YYYY-MM-DD HH:MM:SS", local time
  std::string reason;                // manual, close, rebuild, import, repair, undelete, restore
  std::vector<std::string> clearOf;  // the erasure log's lines whose records it does not hold
};

// A snapshot in its folder: the name (without the suffix) and its size.
struct SnapshotEntry {
  std::string name, path;
  long bytes = 0;
};
// The snapshots of a folder, oldest first (their names sort by the time they were taken).
// Every file operation here goes through the seam `fs`.
std::vector<SnapshotEntry> listSnapshots(StoreFs& fs, const std::string& folder);
// Whether `name` is the name of a snapshot (date, time, reason); fills its day "YYYY-MM-DD".
bool snapshotName(const std::string& name, std::string* day = nullptr);

// The erasure log's lines in `dir`, comments and blank lines left out; the record number
// each names, or 0.
std::vector<std::string> erasureLines(StoreFs& fs, const std::string& dir);
int erasedRecord(const std::string& line);
// The records erased after a snapshot with this head was taken (or purged): the numbers
// of the lines of `log` that it is not clear of.
std::set<int> erasedSince(const SnapshotHead& head, const std::vector<std::string>& log);

// The user's files of `dir` a snapshot takes (outside the store's folder), relative to it.
std::vector<std::string> userFiles(StoreFs& fs, const std::string& dir);

// Takes a snapshot of the working directory `dir` into `folder` (made when missing), as
// a hidden temporary renamed when complete and synced. The caller holds the store's lock
// (or has no store to lock, before a restore into a broken one). `name` gets its name.
// Returns "" or what went wrong (the temporary is then removed).
std::string takeSnapshot(StoreFs& fs, const std::string& dir, const std::string& folder, const std::string& reason,
                         std::string* name);
// Removes the snapshots the rule does not keep, `spare` excepted; returns their names.
std::vector<std::string> rotateSnapshots(StoreFs& fs, const std::string& folder, const KeepRule& keep,
                                         const std::string& spare = "");
// An automatic snapshot of the working directory `dir` into its own folder before
// `reason`, rotated; nothing when the setting is off. The store's lock is held by the
// caller. False when it could not be taken, after a line on standard error.
bool snapshotBeforeWork(StoreFs& fs, const std::string& dir, const char* reason);

// A target list's bytes without the records of `erased`, as an erasure leaves it: the
// list number file's numbers (its count word set again, stray bytes kept), or the text
// list's lines that end in one of their numbers.
std::vector<unsigned char> listNumbersWithout(const std::vector<unsigned char>& bytes, const std::set<int>& erased);
std::vector<unsigned char> listTextWithout(const std::vector<unsigned char>& bytes, const std::set<int>& erased);
// Whether a path of the working directory ("geo/geolst3.dat", "key/keylst0.txt") is a
// target list's number file (ext ".dat") or text list (".txt").
bool targetListFile(const std::string& path, const char* ext);
// Whether a name below dossiers/ is one of record r's dossiers: its first, or one kept
// beside it by a merge ("dossiers/D000012-2.odt").
bool dossierOf(const std::string& path, int r);

// One member of a snapshot as it is read.
struct SnapshotMember {
  std::string path;  // relative to the working directory, as "db/contacts.nad"
  long size = 0;
  long mtime = 0;
};
// What reading a snapshot does with each member: `begin` (false skips its bytes), then
// its bytes in order through `data`, then `end`. A false from data or end stops the read.
struct SnapshotVisit {
  std::function<bool(const SnapshotMember&)> begin;
  std::function<bool(const unsigned char*, size_t)> data;
  std::function<bool()> end;
};
// Reads the snapshot at `path` whole: its head into *head, every file through the visit,
// each file's checksum and size against the last member. Returns "" or what is damaged
// or missing (a member that does not match, a file not listed, a listed file missing, an
// archive cut short or corrupt).
std::string readSnapshot(StoreFs& fs, const std::string& path, SnapshotHead* head, const SnapshotVisit& visit);
// Reads only the first member; false when the file is not a snapshot.
bool readSnapshotHead(StoreFs& fs, const std::string& path, SnapshotHead* head);

// Writes a snapshot: members are added in order, then finish() writes the checksums and
// puts the file in place under its name. Used by takeSnapshot and by the purge.
class SnapshotWriter {
 public:
  // Makes the temporary beside `path`; problem() says why when it cannot.
  SnapshotWriter(StoreFs& fs, const std::string& path, const SnapshotHead& head);
  ~SnapshotWriter();  // removes the temporary when finish() was not reached
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;
  bool begin(const SnapshotMember& m);
  bool data(const unsigned char* p, size_t n);
  bool end();
  bool finish();
  const std::string& problem() const { return why; }

 private:
  struct Impl;
  Impl* impl;
  std::string why;
};

// The bytes of a snapshot without the records erased since it was taken, in the way an
// erasure leaves the store: each such slot all zeros but its deleted flag, its index
// entries gone and its number on the deleted list, its kept bytes in the journal zeroed,
// its notes file and dossier dropped, its number out of the target lists, and the
// listings in reports/ (which may quote it) dropped. Sits between a reader and whatever
// takes the members (a writer, a restore).
class SnapshotPurge {
 public:
  SnapshotPurge(std::set<int> erased, SnapshotVisit out);
  SnapshotVisit visit();

 private:
  bool begin(const SnapshotMember& m);
  bool data(const unsigned char* p, size_t n);
  bool end();
  void purgeIndex();
  void purgeDeleted();
  void purgeJournal();
  void purgeListNumbers();
  void purgeListText();

  enum class Kind { kPlain, kRecords, kIndex, kDeleted, kJournal, kListNumbers, kListText };
  std::set<int> erased;
  SnapshotVisit out;
  Kind kind = Kind::kPlain;
  SnapshotMember member;
  long at = 0;            // offset of the next byte of the member
  long recordCount = -1;  // from the record file's header, once read
  unsigned char countBytes[4] = {};
  std::vector<unsigned char> held;  // the member, for those changed as a whole
};
