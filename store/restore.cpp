#include "store/restore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "store/layout.h"
#include "store/storefs.h"
#include "store/storeio.h"
#include "store/wholefiles.h"

namespace {
std::string staged(const std::string& dir) { return dir + "/" + kRestoreStaging; }
std::string planPath(const std::string& dir) { return staged(dir) + "/plan"; }

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool exists(StoreFs& fs, const std::string& path) {
  struct stat st;
  return fs.lstat(path.c_str(), &st) == 0;
}

// The folder's identity, as the plan records the staged store folder's.
std::string identity(StoreFs& fs, const std::string& path) {
  struct stat st;
  if (fs.stat(path.c_str(), &st) != 0) return "";
  return std::to_string(static_cast<unsigned long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long>(st.st_ino));
}

bool writeDurable(StoreFs& fs, const std::string& path, const std::string& text) {
  fs.unlink(path.c_str());
  int fd = fs.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = writeFully(fs, fd, text.data(), static_cast<long>(text.size()), 0) && syncFd(fs, fd);
  fs.close(fd);
  return ok;
}

// The plan as written: the store folder's identity, then a line per file.
struct Plan {
  std::string snapshot, store;
  std::vector<std::string> place, remove;
};

bool readPlan(StoreFs& fs, const std::string& dir, Plan* p) {
  std::string text;
  if (!readWholeFile(fs, planPath(dir), text)) return false;
  if (text.rfind("QUORBANEL RESTORE 1\n", 0) != 0 || text.size() < 4 ||
      text.compare(text.size() - 4, 4, "end\n") != 0)
    return false;
  for (size_t at = 0; at < text.size();) {
    size_t e = text.find('\n', at);
    std::string line = text.substr(at, e - at);
    at = e + 1;
    if (line.rfind("snapshot ", 0) == 0) p->snapshot = line.substr(9);
    else if (line.rfind("store ", 0) == 0) p->store = line.substr(6);
    else if (line.rfind("place ", 0) == 0) p->place.push_back(line.substr(6));
    else if (line.rfind("remove ", 0) == 0) p->remove.push_back(line.substr(7));
  }
  return !p->store.empty();
}

// Carries out a written plan; each step can be run again after an interruption.
std::string carryOut(StoreFs& fs, const std::string& dir, const Plan& p) {
  std::string db = dir + "/" + kStoreDir, next = staged(dir) + "/db", old = staged(dir) + "/old-db";
  if (identity(fs, db) != p.store) {
    if (identity(fs, next) != p.store) return "the staged store folder of the restore is missing";
    bool swapped = false;
    if (exists(fs, db)) {
      swapped = fs.exchange(next.c_str(), db.c_str()) == 0;
      if (!swapped && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) &&
          fs.rename(db.c_str(), old.c_str()) != 0)
        return "cannot move " + db + " aside: " + std::strerror(errno);
    }
    if (!swapped && fs.rename(next.c_str(), db.c_str()) != 0)
      return "cannot put " + db + " in place: " + std::strerror(errno);
    if (fs.syncDir(dir.c_str()) != 0 || fs.syncDir(staged(dir).c_str()) != 0) return "cannot sync " + dir;
  }
  std::set<std::string> folders;
  for (const std::string& rel : p.place) {
    std::string from = staged(dir) + "/files/" + rel, to = dir + "/" + rel;
    if (!exists(fs, from)) continue;  // put in place before the interruption
    if (!makeParents(fs, to)) return "cannot make the folder of " + to + ": " + std::strerror(errno);
    if (fs.rename(from.c_str(), to.c_str()) != 0) return "cannot put " + to + " in place: " + std::strerror(errno);
    folders.insert(parentOf(from));
    folders.insert(parentOf(to));
  }
  for (const std::string& rel : p.remove) {
    std::string path = dir + "/" + rel;
    if (fs.unlink(path.c_str()) == 0) folders.insert(parentOf(path));
  }
  for (const std::string& f : folders)
    if (fs.syncDir(f.c_str()) != 0) return "cannot sync " + f;
  // The plan goes first: a staging folder without one is dropped, which is what is left.
  if (fs.unlink(planPath(dir).c_str()) != 0 || fs.syncDir(staged(dir).c_str()) != 0) return "cannot remove the plan";
  removeTree(fs, staged(dir));
  fs.syncDir(dir.c_str());
  return "";
}

// Whether a folder could be locked, and so no restore holds it; the lock is let go again.
bool lockable(StoreFs& fs, const std::string& path, int* fdOut = nullptr) {
  int fd = fs.open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fs.lock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fdOut && ok) *fdOut = fd;
  else fs.close(fd);
  return ok;
}
}  // namespace

bool removeTree(StoreFs& fs, const std::string& path) {
  struct stat st;
  if (fs.lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return fs.unlink(path.c_str()) == 0;
  std::vector<std::string> names;
  if (fs.listDir(path.c_str(), names))
    for (const std::string& n : names) removeTree(fs, path + "/" + n);
  return fs.rmdir(path.c_str()) == 0;
}

bool makeParents(StoreFs& fs, const std::string& path) {
  std::string parent = parentOf(path);
  struct stat st;
  if (fs.stat(parent.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!makeParents(fs, parent)) return false;
  return fs.mkdir(parent.c_str(), 0777) == 0 || errno == EEXIST;
}

RestoreStaging beginRestore(StoreFs& fs, const std::string& dir) {
  RestoreStaging s;
  s.fs = &fs;
  s.dir = dir;
  finishRestore(fs, dir);
  if (exists(fs, staged(dir))) {
    s.problem = staged(dir) + " is held by another restore, or cannot be cleared";
    return s;
  }
  // Made under another name and locked before it takes its own, so that no one finds it
  // unlocked and takes it for an interrupted restore.
  std::string temp;
  for (int tries = 0; tries < 100; ++tries) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "-%06lx", fs.tag() & 0xFFFFFFUL);
    temp = staged(dir) + tag;
    if (fs.mkdir(temp.c_str(), 0700) == 0) break;
    if (errno != EEXIST) tries = 100;
    temp.clear();
  }
  if (temp.empty()) {
    s.problem = "cannot make a folder in " + dir + ": " + std::strerror(errno);
    return s;
  }
  s.lock = fs.open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.lock < 0 || fs.lock(s.lock, LOCK_EX | LOCK_NB) != 0 || fs.rename(temp.c_str(), staged(dir).c_str()) != 0 ||
      fs.mkdir((staged(dir) + "/files").c_str(), 0777) != 0 || fs.syncDir(dir.c_str()) != 0) {
    s.problem = "cannot make " + staged(dir) + ": " + std::strerror(errno);
    removeTree(fs, temp);
  }
  return s;
}

std::string commitRestore(RestoreStaging& s, const RestorePlan& plan) {
  StoreFs& fs = *s.fs;
  std::string text =
      "QUORBANEL RESTORE 1\nsnapshot " + plan.snapshot + "\nstore " + identity(fs, staged(s.dir) + "/db") + "\n";
  for (const std::string& p : plan.place) text += "place " + p + "\n";
  for (const std::string& p : plan.remove) text += "remove " + p + "\n";
  text += "end\n";
  std::string temp = planPath(s.dir) + ".new";
  if (!writeDurable(fs, temp, text) || fs.rename(temp.c_str(), planPath(s.dir).c_str()) != 0 ||
      fs.syncDir(staged(s.dir).c_str()) != 0)
    return "cannot write " + planPath(s.dir) + ": " + std::strerror(errno);
  Plan p;
  if (!readPlan(fs, s.dir, &p)) return "cannot read back " + planPath(s.dir);
  return carryOut(fs, s.dir, p);
}

void endRestore(RestoreStaging& s) {
  if (s.lock < 0) return;
  if (!exists(*s.fs, planPath(s.dir))) removeTree(*s.fs, staged(s.dir));
  s.fs->close(s.lock);
  s.lock = -1;
}

std::string finishRestore(StoreFs& fs, const std::string& dir) {
  // Temporaries of a restore that never took the staging name.
  std::vector<std::string> names;
  if (fs.listDir(dir.c_str(), names)) {
    std::string prefix = std::string(kRestoreStaging) + "-";
    for (const std::string& n : names) {
      if (n.rfind(prefix, 0) != 0) continue;
      int fd = -1;
      if (lockable(fs, dir + "/" + n, &fd)) {
        removeTree(fs, dir + "/" + n);
        fs.close(fd);
      }
    }
  }
  int fd = fs.open(staged(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  if (fs.lock(fd, LOCK_EX | LOCK_NB) != 0) {  // a restore under way
    fs.close(fd);
    return "";
  }
  Plan p;
  std::string done;
  if (!exists(fs, planPath(dir))) {
    removeTree(fs, staged(dir));
    fs.syncDir(dir.c_str());
    done = "a restore that was cut short before it changed anything was dropped";
  } else if (!readPlan(fs, dir, &p)) {
    done = "the plan of a restore that was cut short cannot be read: " + planPath(dir);
  } else {
    std::string why = carryOut(fs, dir, p);
    done = why.empty() ? "the restore of " + p.snapshot + ", cut short, was finished"
                       : "the restore of " + p.snapshot + ", cut short, could not be finished: " + why;
  }
  fs.close(fd);
  return done;
}
