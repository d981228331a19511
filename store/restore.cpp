#include "store/restore.h"

#include <dirent.h>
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
#include "store/storeio.h"

namespace {
std::string staged(const std::string& dir) { return dir + "/" + kRestoreStaging; }
std::string planPath(const std::string& dir) { return staged(dir) + "/plan"; }

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The folder's identity, as the plan records the staged store folder's.
std::string identity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  return std::to_string(static_cast<unsigned long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long>(st.st_ino));
}

bool writeDurable(const std::string& path, const std::string& text) {
  std::remove(path.c_str());
  int fd = storeCreate(path.c_str());
  if (fd < 0) return false;
  bool ok = storeWrite(fd, text.data(), static_cast<long>(text.size()), 0) && storeSync(fd);
  close(fd);
  return ok;
}

// The plan as written: the store folder's identity, then a line per file.
struct Plan {
  std::string snapshot, store;
  std::vector<std::string> place, remove;
};

bool readPlan(const std::string& dir, Plan* p) {
  FILE* f = std::fopen(planPath(dir).c_str(), "rbe");
  if (!f) return false;
  std::string text;
  char b[4096];
  for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) text.append(b, n);
  std::fclose(f);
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
std::string carryOut(const std::string& dir, const Plan& p) {
  std::string db = dir + "/" + kStoreDir, next = staged(dir) + "/db", old = staged(dir) + "/old-db";
  if (identity(db) != p.store) {
    if (identity(next) != p.store) return "the staged store folder of the restore is missing";
    bool swapped = false;
    if (exists(db)) {
      swapped = storeRename(next.c_str(), db.c_str(), true);
      if (!swapped && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) &&
          !storeRename(db.c_str(), old.c_str()))
        return "cannot move " + db + " aside: " + std::strerror(errno);
    }
    if (!swapped && !storeRename(next.c_str(), db.c_str()))
      return "cannot put " + db + " in place: " + std::strerror(errno);
    if (!storeSyncDir(dir.c_str()) || !storeSyncDir(staged(dir).c_str())) return "cannot sync " + dir;
  }
  std::set<std::string> folders;
  for (const std::string& rel : p.place) {
    std::string from = staged(dir) + "/files/" + rel, to = dir + "/" + rel;
    if (!exists(from)) continue;  // put in place before the interruption
    if (!makeParents(to)) return "cannot make the folder of " + to + ": " + std::strerror(errno);
    if (!storeRename(from.c_str(), to.c_str())) return "cannot put " + to + " in place: " + std::strerror(errno);
    folders.insert(parentOf(from));
    folders.insert(parentOf(to));
  }
  for (const std::string& rel : p.remove) {
    std::string path = dir + "/" + rel;
    if (unlink(path.c_str()) == 0) folders.insert(parentOf(path));
  }
  for (const std::string& f : folders)
    if (!storeSyncDir(f.c_str())) return "cannot sync " + f;
  // The plan goes first: a staging folder without one is dropped, which is what is left.
  if (unlink(planPath(dir).c_str()) != 0 || !storeSyncDir(staged(dir).c_str())) return "cannot remove the plan";
  removeTree(staged(dir));
  storeSyncDir(dir.c_str());
  return "";
}
}  // namespace

bool removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") removeTree(path + "/" + n);
    }
    closedir(d);
  }
  return rmdir(path.c_str()) == 0;
}

bool makeParents(const std::string& path) {
  std::string parent = parentOf(path);
  struct stat st;
  if (stat(parent.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!makeParents(parent)) return false;
  return mkdir(parent.c_str(), 0777) == 0 || errno == EEXIST;
}

RestoreStaging beginRestore(const std::string& dir) {
  RestoreStaging s;
  s.dir = dir;
  finishRestore(dir);
  if (exists(staged(dir))) {
    s.problem = staged(dir) + " is held by another restore, or cannot be cleared";
    return s;
  }
  // Made under another name and locked before it takes its own, so that no one finds it
  // unlocked and takes it for an interrupted restore.
  std::string temp = staged(dir) + "-XXXXXX";
  if (!mkdtemp(temp.data())) {
    s.problem = "cannot make a folder in " + dir + ": " + std::strerror(errno);
    return s;
  }
  s.lock = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.lock < 0 || flock(s.lock, LOCK_EX | LOCK_NB) != 0 || !storeRename(temp.c_str(), staged(dir).c_str()) ||
      mkdir((staged(dir) + "/files").c_str(), 0777) != 0 || !storeSyncDir(dir.c_str())) {
    s.problem = "cannot make " + staged(dir) + ": " + std::strerror(errno);
    removeTree(temp);
  }
  return s;
}

std::string commitRestore(RestoreStaging& s, const RestorePlan& plan) {
  std::string text =
      "QUORBANEL RESTORE 1\nsnapshot " + plan.snapshot + "\nstore " + identity(staged(s.dir) + "/db") + "\n";
  for (const std::string& p : plan.place) text += "place " + p + "\n";
  for (const std::string& p : plan.remove) text += "remove " + p + "\n";
  text += "end\n";
  std::string temp = planPath(s.dir) + ".new";
  if (!writeDurable(temp, text) || !storeRename(temp.c_str(), planPath(s.dir).c_str()) ||
      !storeSyncDir(staged(s.dir).c_str()))
    return "cannot write " + planPath(s.dir) + ": " + std::strerror(errno);
  Plan p;
  if (!readPlan(s.dir, &p)) return "cannot read back " + planPath(s.dir);
  return carryOut(s.dir, p);
}

void endRestore(RestoreStaging& s) {
  if (s.lock < 0) return;
  if (!exists(planPath(s.dir))) removeTree(staged(s.dir));
  close(s.lock);
  s.lock = -1;
}

std::string finishRestore(const std::string& dir) {
  // Temporaries of a restore that never took the staging name.
  if (DIR* d = opendir(dir.c_str())) {
    std::string prefix = std::string(kRestoreStaging) + "-";
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.rfind(prefix, 0) != 0) continue;
      int fd = open((dir + "/" + n).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) removeTree(dir + "/" + n);
      if (fd >= 0) close(fd);
    }
    closedir(d);
  }
  int fd = open(staged(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a restore under way
    close(fd);
    return "";
  }
  Plan p;
  std::string done;
  if (!exists(planPath(dir))) {
    removeTree(staged(dir));
    storeSyncDir(dir.c_str());
    done = "a restore that was cut short before it changed anything was dropped";
  } else if (!readPlan(dir, &p)) {
    done = "the plan of a restore that was cut short cannot be read: " + planPath(dir);
  } else {
    std::string why = carryOut(dir, p);
    done = why.empty() ? "the restore of " + p.snapshot + ", cut short, was finished"
                       : "the restore of " + p.snapshot + ", cut short, could not be finished: " + why;
  }
  close(fd);
  return done;
}
