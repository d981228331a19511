// quorbanel-backup: snapshots of a working directory (its store and the user's files),
// their list, their verification, a restore that puts a snapshot back whole, and the
// purge of records erased since a snapshot was taken.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "store/identity.h"
#include "store/layout.h"
#include "store/restore.h"
#include "store/snapshot.h"
#include "store/store.h"
#include "store/storefs.h"
#include "store/storeio.h"
#include "tools/companions/report.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-backup DIR [--to FOLDER] [--keep-daily N] [--keep-weekly N] [--keep-last N]\n"
    "       quorbanel-backup DIR [--to FOLDER] --list | --verify [NAME] | --restore NAME | --purge-erased\n";
constexpr const char* kHelp =
    "Takes a snapshot of the working directory DIR: every file of its store (db/) and the\n"
    "user's files in geo/, key/, letters/, notes/, dossiers/, reports/ and maps/ (lists,\n"
    "target profiles, regions and selections, letters, notes, dossiers, reports, the map),\n"
    "in one zstd-compressed tar file with a checksum of each file, named\n"
    "YYYY-MM-DD_HHMMSS_REASON.tar.zst, in FOLDER (default DIR/backups, which may be a link\n"
    "to a folder on another disk). It is taken under the store's lock, so that nothing\n"
    "writes the store meanwhile: it is refused while the program or a tool that writes the\n"
    "store has it open (the program takes one itself, in the background, at its first\n"
    "close of each day, and before REBUILD; import, repair and undelete take one before\n"
    "they write; a start of the program while a snapshot is taken waits for it, up to a\n"
    "minute, by the lock this tool holds on DIR/.snapshot.lock meanwhile). Then the\n"
    "snapshots rotate: kept are the newest of each of the last 7 days and of each of the\n"
    "last 4 weeks that have one, and the 3 newest whatever their day (QUORBANEL_KEEP_DAILY,\n"
    "QUORBANEL_KEEP_WEEKLY, QUORBANEL_KEEP_LAST, or the options).\n"
    "  --list          the snapshots: name, size, and how many records erased since it was\n"
    "                  taken (reports/erasures.txt) it still holds\n"
    "  --verify [NAME] reads each snapshot (or NAME) whole and checks every file against its\n"
    "                  checksum and size\n"
    "  --restore NAME  puts snapshot NAME back: refused while the store is in use; takes a\n"
    "                  snapshot of the current state first; writes every file beside, then\n"
    "                  puts the store's folder in place in one step and the user's files\n"
    "                  after it (a cut at any moment leaves the old files or the snapshot's,\n"
    "                  finished by the next open); files the snapshot does not hold are\n"
    "                  removed; the erasure log stays as it is, and records erased since the\n"
    "                  snapshot are not brought back. Then checks the store as\n"
    "                  quorbanel-check does\n"
    "  --purge-erased  rewrites every snapshot that holds records erased since it was taken\n"
    "                  without them: the slot zeroed but for its deleted flag, its index\n"
    "                  entries and list entries gone, its notes file and dossier dropped,\n"
    "                  and the reports and the journals set aside at a start with them\n"
    "  --daily         takes a snapshot unless one was taken at a close today (what the\n"
    "                  program runs when it closes)\n"
    "Exit status: 0 done, 1 a snapshot is damaged or the restored store has problems,\n"
    "2 nothing could be done (usage, the store in use, a failed write).\n";

struct Args {
  std::string dir, folder;
  enum Mode { kTake, kDaily, kList, kVerify, kRestore, kPurge } mode = kTake;
  std::string name;
  KeepRule keep = keepSettings();
};

bool number(const char* s, int* n) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < 0 || v > 10000) return false;
  *n = static_cast<int>(v);
  return true;
}

bool parse(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    bool more = i + 1 < argc;
    if (s == "--to" && more) a.folder = argv[++i];
    else if (s == "--keep-daily" && more) {
      if (!number(argv[++i], &a.keep.daily)) return false;
    } else if (s == "--keep-weekly" && more) {
      if (!number(argv[++i], &a.keep.weekly)) return false;
    } else if (s == "--keep-last" && more) {
      if (!number(argv[++i], &a.keep.last)) return false;
    } else if (s == "--list") a.mode = Args::kList;
    else if (s == "--daily") a.mode = Args::kDaily;
    else if (s == "--purge-erased") a.mode = Args::kPurge;
    else if (s == "--verify") {
      a.mode = Args::kVerify;
      if (more && argv[i + 1][0] != '-' && !a.dir.empty()) a.name = argv[++i];
    } else if (s == "--restore" && more) {
      a.mode = Args::kRestore;
      a.name = argv[++i];
    } else if (s.empty() || s[0] == '-' || !a.dir.empty()) {
      return false;
    } else {
      a.dir = s;
    }
  }
  return !a.dir.empty();
}

// The name a user gives, with or without the suffix.
std::string bareName(std::string name) {
  std::string suffix = kSnapshotSuffix;
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.resize(name.size() - suffix.size());
  return name;
}

// The store's lock, taken as the program takes it: held until the descriptor is closed.
// -1 when another process holds it (*why says so) or there is no record file (*missing).
int lockStore(StoreFs& fs, const std::string& dir, std::string* why, bool* missing) {
  *missing = false;
  std::string path = dir + "/" + kRecordFile;
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *why = path + ": " + std::strerror(errno);
    return -1;
  }
  if (fs.lock(fd, LOCK_EX | LOCK_NB) != 0) {
    *why = errno == EWOULDBLOCK ? "the store in " + dir +
                                      " is in use: the program (or a tool that writes it) has it open; close it and "
                                      "run this again"
                                : path + " cannot be locked: " + std::strerror(errno);
    fs.close(fd);
    return -1;
  }
  return fd;
}

int take(StoreFs& fs, const Args& a, const char* reason) {
  std::string why;
  bool missing;
  // The marker is held from before the store's lock is taken until after it is given
  // up: a program started meanwhile waits for the snapshot instead of refusing to start.
  int marker = holdSnapshotMarker(fs, a.dir);
  int lock = lockStore(fs, a.dir, &why, &missing);
  if (lock < 0) {
    if (marker >= 0) fs.close(marker);
    reportLine(stderr, "quorbanel-backup: %s; no snapshot taken\n", why.c_str());
    return 2;
  }
  std::string name;
  why = takeSnapshot(fs, a.dir, a.folder, reason, &name);
  fs.close(lock);
  if (marker >= 0) fs.close(marker);
  if (!why.empty()) {
    reportLine(stderr, "quorbanel-backup: %s; no snapshot taken\n", why.c_str());
    return 2;
  }
  struct stat st;
  std::string path = a.folder + "/" + name + kSnapshotSuffix;
  long bytes = fs.stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  reportLine(stdout, "snapshot %s (%ld bytes) in %s\n", name.c_str(), bytes, a.folder.c_str());
  for (const std::string& gone : rotateSnapshots(fs, a.folder, a.keep, name))
    reportLine(stdout, "removed by rotation: %s\n", gone.c_str());
  return 0;
}

int daily(StoreFs& fs, const Args& a) {
  std::string today;
  {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", &tm);
    today = b;
  }
  for (const SnapshotEntry& s : listSnapshots(fs, a.folder)) {
    std::string day;
    snapshotName(s.name, &day);
    if (day == today && s.name.find("_close") != std::string::npos) return 0;
  }
  return take(fs, a, "close");
}

int list(StoreFs& fs, const Args& a) {
  std::vector<SnapshotEntry> all = listSnapshots(fs, a.folder);
  if (all.empty()) {
    reportLine(stdout, "no snapshots in %s\n", a.folder.c_str());
    return 0;
  }
  std::vector<std::string> log = erasureLines(fs, a.dir);
  reportLine(stdout, "%-34s %14s  %s\n", "NAME", "BYTES", "ERASED RECORDS IT HOLDS");
  for (const SnapshotEntry& s : all) {
    SnapshotHead head;
    if (!readSnapshotHead(fs, s.path, &head)) {
      reportLine(stdout, "%-34s %14ld  (not readable: --verify says why)\n", s.name.c_str(), s.bytes);
      continue;
    }
    std::set<int> held = erasedSince(head, log);
    std::string which;
    for (int r : held) which += (which.empty() ? " (" : ", ") + std::to_string(r);
    if (!which.empty()) which += "; --purge-erased removes them)";
    reportLine(stdout, "%-34s %14ld  %zu%s\n", s.name.c_str(), s.bytes, held.size(), which.c_str());
  }
  return 0;
}

int verify(StoreFs& fs, const Args& a) {
  std::vector<SnapshotEntry> all = listSnapshots(fs, a.folder);
  int status = 0;
  bool seen = false;
  for (const SnapshotEntry& s : all) {
    if (!a.name.empty() && s.name != bareName(a.name)) continue;
    seen = true;
    SnapshotHead head;
    long files = 0;
    std::string why = readSnapshot(fs, s.path, &head,
                                   {[&](const SnapshotMember&) {
                                      ++files;
                                      return false;
                                    },
                                    nullptr, nullptr});
    if (why.empty()) reportLine(stdout, "%s: OK, %ld files\n", s.name.c_str(), files);
    else reportLine(stdout, "%s: %s\n", s.name.c_str(), why.c_str()), status = 1;
  }
  if (!seen) {
    reportLine(stderr, "quorbanel-backup: no snapshot %s in %s\n", a.name.empty() ? "" : bareName(a.name).c_str(),
               a.folder.c_str());
    return 2;
  }
  return status;
}

// The restore's writer of the staged files: the store's folder into .restore/db, the
// user's files into .restore/files, each synced with its folder.
struct Stager {
  Stager(StoreFs& fs, std::string dir) : fs(fs), dir(std::move(dir)) {}
  StoreFs& fs;
  std::string dir;
  std::vector<std::string> place;
  std::set<std::string> folders;
  std::string problem;
  int fd = -1;
  long at = 0;
  long mtime = 0;
  std::string path;

  bool begin(const SnapshotMember& m) {
    if (m.path == kErasureLog) return false;  // the log never goes back
    std::string store = std::string(kStoreDir) + "/";
    bool inStore = m.path.compare(0, store.size(), store) == 0;
    path = dir + "/" + kRestoreStaging + (inStore ? "/" : "/files/") + m.path;
    if (!inStore) place.push_back(m.path);
    if (!makeParents(fs, path)) return fail("cannot make the folder of " + path);
    folders.insert(path.substr(0, path.rfind('/')));
    fd = fs.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot create " + path);
    at = 0;
    mtime = m.mtime;
    return true;
  }
  bool data(const unsigned char* p, size_t n) {
    if (!writeFully(fs, fd, p, static_cast<long>(n), at)) return fail("cannot write " + path);
    at += static_cast<long>(n);
    return true;
  }
  bool end() {
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    fs.setTimes(fd, times);
    bool ok = syncFd(fs, fd);
    fs.close(fd);
    fd = -1;
    return ok || fail("cannot write " + path);
  }
  bool fail(const std::string& why) {
    if (problem.empty()) problem = why + ": " + std::strerror(errno ? errno : EIO);
    if (fd >= 0) fs.close(fd);
    fd = -1;
    return false;
  }
};

int restore(StoreFs& fs, const Args& a) {
  std::string name = bareName(a.name), path = a.folder + "/" + name + kSnapshotSuffix;
  SnapshotHead head;
  if (!snapshotName(name) || !readSnapshotHead(fs, path, &head)) {
    reportLine(stderr, "quorbanel-backup: there is no snapshot %s in %s (--list shows them)\n", name.c_str(),
               a.folder.c_str());
    return 2;
  }
  std::string why;
  bool missing;
  int lock = lockStore(fs, a.dir, &why, &missing);
  if (lock < 0 && !missing) {
    reportLine(stderr, "quorbanel-backup: %s; nothing restored\n", why.c_str());
    return 2;
  }
  auto refuse = [&](const std::string& problem) {
    reportLine(stderr, "quorbanel-backup: %s; nothing restored\n", problem.c_str());
    if (lock >= 0) fs.close(lock);
    return 2;
  };
  std::string before;
  if (std::string problem = takeSnapshot(fs, a.dir, a.folder, "restore", &before); !problem.empty())
    return refuse("no snapshot of the current state could be taken: " + problem);
  reportLine(stdout, "snapshot of the current state: %s\n", before.c_str());
  rotateSnapshots(fs, a.folder, a.keep, name);

  RestoreStaging staging = beginRestore(fs, a.dir);
  if (!staging.problem.empty()) return refuse(staging.problem);
  std::set<int> erased = erasedSince(head, erasureLines(fs, a.dir));
  Stager stager(fs, a.dir);
  SnapshotVisit toStaging{[&](const SnapshotMember& m) { return stager.begin(m); },
                          [&](const unsigned char* p, size_t n) { return stager.data(p, n); },
                          [&] { return stager.end(); }};
  SnapshotPurge purge(erased, toStaging);
  why = readSnapshot(fs, path, &head, purge.visit());
  if (!why.empty()) {
    endRestore(staging);
    return refuse(stager.problem.empty() ? name + " is " + why : stager.problem);
  }
  for (const std::string& f : stager.folders)
    if (fs.syncDir(f.c_str()) != 0) {
      endRestore(staging);
      return refuse("cannot sync " + f);
    }
  // The slots the current store took for records since the snapshot keep generations
  // above theirs, so that no UID given meanwhile is given again to another record.
  if (!carryRecordIdentities(fs, a.dir, a.dir + "/" + kRestoreStaging)) {
    std::string problem = std::string("cannot write ") + kRestoreStaging + "/" + kIdentityFile + ": " +
                          std::strerror(errno ? errno : EIO);
    endRestore(staging);
    return refuse(problem);
  }
  // The staged store is locked too before it takes the store's place: from the exchange
  // on, nothing can open it before the check.
  std::string stagedRecords = a.dir + "/" + kRestoreStaging + "/" + kRecordFile;
  int stagedLock = fs.open(stagedRecords.c_str(), O_RDONLY | O_CLOEXEC);
  if (stagedLock < 0 || fs.lock(stagedLock, LOCK_EX | LOCK_NB) != 0) {
    if (stagedLock >= 0) fs.close(stagedLock);
    endRestore(staging);
    return refuse(name + " holds no record file");
  }
  RestorePlan plan{name, stager.place, {}};
  std::set<std::string> kept(stager.place.begin(), stager.place.end());
  for (const std::string& f : userFiles(fs, a.dir))
    if (!kept.count(f) && f != kErasureLog) plan.remove.push_back(f);
  why = commitRestore(staging, plan);
  endRestore(staging);
  if (lock >= 0) fs.close(lock);
  if (!why.empty()) {
    fs.close(stagedLock);
    reportLine(stderr,
               "quorbanel-backup: the restore stopped: %s; the next start of the program or a tool finishes it\n",
               why.c_str());
    return 2;
  }
  reportLine(stdout, "restored %s: the store and %zu files%s\n", name.c_str(), plan.place.size(),
             erased.empty() ? "" : ", without the records erased since");
  for (const std::string& f : plan.remove) reportLine(stdout, "removed, not in the snapshot: %s\n", f.c_str());
  // The store is opened as a writing tool opens it, which puts right what the snapshot's
  // journal says was under way and closes it cleanly, and then checked.
  fs.close(stagedLock);
  std::string problem;
  if (!openTools(fs, a.dir.c_str(), StoreAccess::kUpdate, &problem)) {
    reportLine(stderr, "quorbanel-backup: the restored store cannot be opened: %s\n", problem.c_str());
    return 1;
  }
  reportLine(stdout, "checking the restored store:\n");
  std::string d = a.dir;
  char tool[] = "quorbanel-check";
  char* argv[] = {tool, d.data(), nullptr};
  return checkMain(2, argv, fs) == 0 ? 0 : 1;
}

int purge(StoreFs& fs, const Args& a) {
  std::vector<std::string> log = erasureLines(fs, a.dir);
  int status = 0, purged = 0;
  for (const SnapshotEntry& s : listSnapshots(fs, a.folder)) {
    SnapshotHead head;
    if (!readSnapshotHead(fs, s.path, &head)) continue;
    std::set<int> erased = erasedSince(head, log);
    if (erased.empty()) continue;
    SnapshotHead clear = head;
    clear.clearOf = log;
    SnapshotWriter w(fs, s.path, clear);
    SnapshotVisit toWriter{[&](const SnapshotMember& m) { return w.begin(m); },
                           [&](const unsigned char* p, size_t n) { return w.data(p, n); }, [&] { return w.end(); }};
    SnapshotPurge p(erased, toWriter);
    std::string why = readSnapshot(fs, s.path, &head, p.visit());
    if (why.empty() && w.finish()) {
      reportLine(stdout, "%s: rewritten without %zu erased records\n", s.name.c_str(), erased.size());
      ++purged;
    } else {
      reportLine(stderr, "quorbanel-backup: %s: %s; left as it was\n", s.name.c_str(),
                 w.problem().empty() ? why.c_str() : w.problem().c_str());
      status = 2;
    }
  }
  if (purged == 0 && status == 0) reportLine(stdout, "no snapshot holds an erased record\n");
  return status;
}
}  // namespace

int backupMain(int argc, char** argv, StoreFs& fs) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  Args a;
  if (!parse(argc, argv, a)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  char full[PATH_MAX];
  if (!realpath(a.dir.c_str(), full)) {
    reportLine(stderr, "quorbanel-backup: %s: %s\n", a.dir.c_str(), std::strerror(errno));
    return 2;
  }
  a.dir = full;
  if (a.folder.empty()) a.folder = a.dir + "/" + kSnapshotFolder;
  if (std::string done = finishRestore(fs, a.dir); !done.empty()) reportLine(stdout, "%s\n", done.c_str());
  // A restore may be what mends a working directory without a store; the rest needs one.
  struct stat st;
  if (a.mode != Args::kRestore && fs.stat((a.dir + "/" + kStoreDir).c_str(), &st) != 0) {
    reportLine(stderr, "quorbanel-backup: %s is not a working directory (quorbanel-init DIR makes one)\n",
               a.dir.c_str());
    return 2;
  }
  switch (a.mode) {
    case Args::kTake: return take(fs, a, "manual");
    case Args::kDaily: return daily(fs, a);
    case Args::kList: return list(fs, a);
    case Args::kVerify: return verify(fs, a);
    case Args::kRestore: return restore(fs, a);
    case Args::kPurge: return purge(fs, a);
  }
  return 2;
}
