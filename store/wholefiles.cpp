#include "store/wholefiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <utility>
#include <vector>

#include "store/storeio.h"

namespace {
constexpr int kTempTries = 100;       // names tried before giving up on a directory
constexpr size_t kTempBaseMax = 200;  // characters of the name kept in the temporary's

// Notes the first failure of an output: errno, or EIO when the call said nothing.
void failed(OutputFile& out) {
  if (!out.error) out.error = errno ? errno : EIO;
}

constexpr size_t kTagDigits = 8;  // lower-case hexadecimal digits that end a temporary's name

// NAME's directory ("dir/", or "" for the working directory) and what its temporaries'
// names begin with: ".NAME." with NAME cut to kTempBaseMax characters.
std::pair<std::string, std::string> tempPrefix(const std::string& name) {
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.size() > kTempBaseMax) base.resize(kTempBaseMax);
  return {dir, "." + base + "."};
}

// ".NAME.1a2b3c4d" in NAME's directory: hidden, and recognisably NAME's.
std::string tempName(const std::string& name, unsigned long tag) {
  auto [dir, prefix] = tempPrefix(name);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%08lx", tag & 0xFFFFFFFFUL);
  return dir + prefix + digits;
}

// Whether a directory entry is named as one of NAME's temporaries is: the prefix, then
// exactly kTagDigits lower-case hexadecimal digits.
bool tempOf(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kTagDigits || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(entry[i])) && (entry[i] < 'a' || entry[i] > 'f')) return false;
  return true;
}

// Removes the temporaries of NAME that an output cut short by a crash left beside it:
// entries named exactly as tempName names them, that are regular files (a link or a
// folder is left alone), owned by this user and not locked by a writer, which holds its
// temporary locked while it writes it.
void removeLeftovers(StoreFs& fs, const std::string& name) {
  auto [dir, prefix] = tempPrefix(name);
  std::vector<std::string> entries;
  if (!fs.listDir(dir.empty() ? "." : dir.c_str(), entries)) return;
  for (const std::string& e : entries) {
    if (!tempOf(e, prefix)) continue;
    std::string path = dir + e;
    int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st, now;
    if (fd >= 0 && fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        fs.lock(fd, LOCK_EX | LOCK_NB) == 0 && fs.lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)  // the name still names the file looked at
      fs.unlink(path.c_str());
    if (fd >= 0) fs.close(fd);
  }
}

// Flushes, syncs and closes the temporary; whether all of it reached the disk.
bool finish(OutputFile& out) {
  if (!out.f) return false;
  if (std::fflush(out.f) != 0 || std::ferror(out.f)) failed(out);
  if (!out.error && out.fs->sync(out.fd) != 0) failed(out);
  if (std::fclose(out.f) != 0) failed(out);
  out.f = nullptr;
  out.fd = -1;
  return !out.error;
}

// Makes the rename of an output durable: its folder's entries are synced, so that after a
// power cut the name holds the new file (or the old one), never a lost entry. A folder
// that cannot take a sync (EINVAL) is as durable as it gets.
bool syncFolderOf(OutputFile& out) {
  size_t slash = out.name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : out.name.substr(0, slash);
  bool ok = out.fs->syncDir(dir.c_str()) == 0 || errno == EINVAL;
  if (!ok) failed(out);
  if (!ok && out.line == FailureLine::kPrinted) std::fprintf(stderr, "Cannot write %s\n", out.name.c_str());
  return ok;
}

// Puts a finished temporary in place, or removes it and names the file.
bool place(OutputFile& out, bool complete) {
  if (complete && out.fs->rename(out.temp.c_str(), out.name.c_str()) == 0) {
    out.temp.clear();
    return true;
  }
  if (complete) failed(out);
  out.fs->unlink(out.temp.c_str());
  out.temp.clear();
  if (out.line == FailureLine::kPrinted) std::fprintf(stderr, "Cannot write %s\n", out.name.c_str());
  return false;
}
}  // namespace

OutputFile createFile(StoreFs& fs, const std::string& name, FailureLine line) {
  OutputFile out;
  out.fs = &fs;
  out.name = name;
  out.line = line;
  removeLeftovers(fs, out.name);
  // O_EXCL makes the temporary a new file: a name that is there already, a symbolic
  // link included, is never opened; another name is tried. The temporary is locked while
  // it is written, so that no other output of the name takes it for a leftover; one
  // removed as such before the lock was taken is given up for another.
  int fd = -1;
  for (int i = 0; i < kTempTries && fd < 0; ++i) {
    out.temp = tempName(out.name, fs.tag());
    fd = fs.open(out.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
    struct stat st;
    if (fd >= 0 && fs.lock(fd, LOCK_EX) == 0 && fs.stat(out.temp.c_str(), &st) != 0 && errno == ENOENT) {
      fs.close(fd);
      fd = -1;
    }
  }
  if (fd >= 0 && !(out.f = fs.stream(fd, "w"))) {
    int why = errno;
    fs.close(fd);
    fs.unlink(out.temp.c_str());
    errno = why;
  }
  if (!out.f) {
    out.error = errno ? errno : EIO;
    out.temp.clear();
    if (line == FailureLine::kPrinted) std::fprintf(stderr, "Cannot create %s\n", name.c_str());
  } else {
    out.fd = fd;
  }
  errno = 0;  // a failure of the writing that follows is told by its own errno
  return out;
}

bool closeFile(OutputFile& out) {
  if (!out.f) return false;  // never made: createFile said so
  return place(out, finish(out)) && syncFolderOf(out);
}

bool closeFilePair(OutputFile& first, OutputFile& second) {
  if (!first.f || !second.f) {
    discardFile(first.f ? first : second);
    return false;
  }
  bool whole = finish(first);
  whole = finish(second) && whole;
  // A folder at either name would refuse its rename after the other's had been done.
  for (OutputFile* out : {&first, &second}) {
    struct stat st;
    if (whole && out->fs->lstat(out->name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      out->error = EISDIR;
      whole = false;
    }
  }
  // A file put aside for its partner's failure carries that failure.
  if (!whole) first.error = second.error = first.error ? first.error : second.error;
  bool placed = place(first, whole);
  if (!placed && !second.error) second.error = first.error;
  if (!place(second, placed) || !placed) return false;
  bool durable = syncFolderOf(first);  // both renamed: their folders are synced after them
  return syncFolderOf(second) && durable;
}

void discardFile(OutputFile& out) {
  if (out.f) std::fclose(out.f);
  out.f = nullptr;
  out.fd = -1;
  if (!out.temp.empty()) out.fs->unlink(out.temp.c_str());
  out.temp.clear();
}

size_t readWhole(StoreFs& fs, const std::string& name, unsigned char* b, size_t n) {
  int fd = fs.open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  long got = readFully(fs, fd, b, static_cast<long>(n), 0);
  fs.close(fd);
  return static_cast<size_t>(got);
}

bool readWholeFile(StoreFs& fs, const std::string& name, std::string& into) {
  into.clear();
  int fd = fs.open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A regular file in one go (the byte past its length shows the end); whatever lies past
  // the length it had, in more.
  size_t first = fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 4096;
  size_t got = 0;
  bool ok = true;
  for (into.resize(first);; into.resize(2 * into.size())) {
    while (got < into.size()) {
      ssize_t r = fs.pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) ok = false;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    if (got < into.size()) break;
  }
  int why = errno;
  fs.close(fd);
  into.resize(ok ? got : 0);
  errno = why;
  return ok;
}

std::string localTimeText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
  return b;
}

std::string ctimeText() {
  char buf[32];  // ctime_r needs 26
  std::time_t now = std::time(nullptr);
  if (!ctime_r(&now, buf)) return "??? ??? ?? ??:??:?? ????\n";
  return buf;
}

// Room for a short report at once, rather than growing through a dozen sizes to it.
TextOut::TextOut(StoreFs& fs, const std::string& p, FailureLine line) : out(createFile(fs, p, line)) {
  buf.reserve(16 * 1024);
}

void TextOut::put(const char* s) { put(s, std::strlen(s)); }

void TextOut::num(long v, int width) {
  char d[24];
  int n = 0;
  bool neg = v < 0;
  unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    d[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (neg) put('-');
  for (int i = n; i < width; ++i) put('0');
  while (n) put(d[--n]);
}

void TextOut::drain() {
  if (out.f && !buf.empty() && !out.error && std::fwrite(buf.data(), 1, buf.size(), out.f) != buf.size()) failed(out);
  buf.clear();
}

bool TextOut::close() {
  if (closed) return written;
  drain();
  closed = true;
  written = closeFile(out);
  return written;
}
