#include "tests/support/memoryfs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

struct MemoryFs::File {
  bool folder = false;
  std::vector<unsigned char> bytes;
  long inode = 1;
  timespec mtime{};
  const Saved* original = nullptr;  // the saved entry of its name, while it is at that name
  bool dirty = false;               // written since it was saved or restored
  int exclusive = -1;               // the descriptor holding its exclusive lock
  std::vector<int> shared;          // those holding a shared one
};

namespace {
constexpr dev_t kDevice = 0x4d46;  // every file of the table is on one device

// The table's name of a path: "./" in front, "." parts and repeated or final "/"
// dropped; "" is ".".
std::string_view nameOf(const char* path, std::string& scratch) {
  std::string_view p(path ? path : "");
  while (p.size() >= 2 && p[0] == '.' && p[1] == '/') {
    p.remove_prefix(2);
    while (!p.empty() && p[0] == '/') p.remove_prefix(1);
  }
  bool plain = true;
  for (size_t i = 0; plain && i < p.size(); ++i)
    if (p[i] == '/')
      plain = i + 1 < p.size() && p[i + 1] != '/' && !(p[i + 1] == '.' && (i + 2 == p.size() || p[i + 2] == '/'));
  if (p.size() == 1 && p[0] == '/') plain = true;
  if (plain) return p.empty() ? std::string_view(".") : p;
  scratch.clear();
  if (p[0] == '/') scratch = "/";
  for (size_t at = 0; at < p.size();) {
    size_t end = p.find('/', at);
    if (end == std::string_view::npos) end = p.size();
    std::string_view part = p.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!scratch.empty() && scratch.back() != '/') scratch += '/';
      scratch += part;
    }
    at = end + 1;
  }
  return scratch.empty() ? std::string_view(".") : std::string_view(scratch);
}

std::string_view parentOf(std::string_view p) {
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return p == "." ? "" : ".";
  return slash == 0 ? (p.size() > 1 ? "/" : "") : p.substr(0, slash);
}

// Whether p is `folder` itself or below it.
bool within(std::string_view p, std::string_view folder) {
  if (folder == ".") return true;
  return p.size() >= folder.size() && p.compare(0, folder.size(), folder) == 0 &&
         (p.size() == folder.size() || p[folder.size()] == '/' || folder == "/");
}

// The C library's fopencookie past a sanitizer's: a stream of the table is made
// without the sanitizer's wrapped cookie per stream, which has nothing to note for one
// made over memory. Its checks of the buffers read into and written from stay, in the
// stream functions.
FILE* libcFopencookie(void* cookie, const char* mode, cookie_io_functions_t io) {
  static const auto call = [] {
    void* f = dlsym(RTLD_NEXT, "fopencookie");
    return f ? reinterpret_cast<FILE* (*)(void*, const char*, cookie_io_functions_t)>(f) : &fopencookie;
  }();
  return call(cookie, mode, io);
}
constexpr size_t kStreamBuffer = BUFSIZ;
}  // namespace

MemoryFs::MemoryFs() {
  for (const char* folder : {".", "/"}) make(folder, true);
  reshaped_ = false;
}

MemoryFs::~MemoryFs() {
  for (auto& [view, n] : mappings_) std::free(view);
}

MemoryFs::File* MemoryFs::lookup(std::string_view p) const {
  auto it = entries_.find(p);
  return it == entries_.end() ? nullptr : it->second.get();
}

bool MemoryFs::isFolder(std::string_view p) const {
  File* f = lookup(p);
  return f && f->folder;
}

bool MemoryFs::parentIsFolder(std::string_view p) const {
  std::string_view parent = parentOf(p);
  return !parent.empty() && isFolder(parent);
}

std::shared_ptr<MemoryFs::File> MemoryFs::make(std::string_view p, bool folder) {
  auto f = std::make_shared<File>();
  f->folder = folder;
  f->inode = folder ? 1 : nextInode_++;
  clock_gettime(CLOCK_REALTIME, &f->mtime);
  entries_[std::string(p)] = f;
  reshape();
  return f;
}

void MemoryFs::drop(std::string_view p) {
  auto it = entries_.find(p);
  if (it == entries_.end()) return;
  entries_.erase(it);
  reshape();
}

void MemoryFs::reshape() {
  reshaped_ = true;
  ++changes_;
}

void MemoryFs::changed(File& f) {
  ++changes_;
  if (f.dirty) return;
  f.dirty = true;
  written_.push_back(&f);
}

MemoryFs::Open* MemoryFs::find(int fd) {
  size_t i = static_cast<size_t>(fd) - kFirstFd;
  return fd >= kFirstFd && i < opened_.size() && opened_[i].file ? &opened_[i] : nullptr;
}

int MemoryFs::addOpen(Open o) {
  size_t i = 0;
  while (i < opened_.size() && opened_[i].file) ++i;
  if (i == opened_.size()) opened_.emplace_back();
  opened_[i] = std::move(o);
  return kFirstFd + static_cast<int>(i);
}

int MemoryFs::openFile(std::string_view p, int flags) {
  int access = flags & O_ACCMODE;
  auto it = entries_.find(p);
  std::shared_ptr<File> f = it == entries_.end() ? nullptr : it->second;
  if (f && f->folder) {
    if (access != O_RDONLY) return errno = EISDIR, -1;
    return addOpen({f, 0, true, false, false});
  }
  if (flags & O_DIRECTORY) return errno = f ? ENOTDIR : ENOENT, -1;
  if (!f) {
    if (!(flags & O_CREAT)) return errno = ENOENT, -1;
    std::string_view parent = parentOf(p);
    if (!isFolder(parent)) return errno = lookup(parent) ? ENOTDIR : ENOENT, -1;
    f = make(p, false);
  } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
    return errno = EEXIST, -1;
  }
  bool write = access != O_RDONLY;
  if ((flags & O_TRUNC) && write && !f->bytes.empty()) {
    f->bytes.clear();
    changed(*f);
  }
  return addOpen({f, 0, access != O_WRONLY, write, (flags & O_APPEND) != 0});
}

int MemoryFs::open(const char* path, int flags, mode_t) {
  std::string scratch;
  return openFile(nameOf(path, scratch), flags);
}

int MemoryFs::close(int fd) {
  Open* o = find(fd);
  if (!o) return errno = EBADF, -1;
  File& f = *o->file;
  if (f.exclusive == fd) f.exclusive = -1;
  std::erase(f.shared, fd);
  o->file.reset();
  return 0;
}

ssize_t MemoryFs::pread(int fd, void* buf, size_t n, off_t at) {
  Open* o = find(fd);
  if (!o || !o->read) return errno = EBADF, -1;
  if (o->file->folder) return errno = EISDIR, -1;
  if (at < 0) return errno = EINVAL, -1;
  const std::vector<unsigned char>& b = o->file->bytes;
  if (static_cast<size_t>(at) >= b.size()) return 0;
  size_t k = std::min(n, b.size() - static_cast<size_t>(at));
  std::memcpy(buf, b.data() + at, k);
  return static_cast<ssize_t>(k);
}

ssize_t MemoryFs::pwrite(int fd, const void* buf, size_t n, off_t at) {
  Open* o = find(fd);
  if (!o || !o->write) return errno = EBADF, -1;
  if (at < 0) return errno = EINVAL, -1;
  std::vector<unsigned char>& b = o->file->bytes;
  if (b.size() < static_cast<size_t>(at) + n) b.resize(static_cast<size_t>(at) + n);
  if (n) std::memcpy(b.data() + at, buf, n);
  changed(*o->file);
  return static_cast<ssize_t>(n);
}

int MemoryFs::resize(int fd, off_t length) {
  Open* o = find(fd);
  if (!o) return errno = EBADF, -1;
  if (!o->write || length < 0) return errno = EINVAL, -1;
  o->file->bytes.resize(static_cast<size_t>(length));
  changed(*o->file);
  return 0;
}

int MemoryFs::sync(int fd) { return find(fd) ? 0 : (errno = EBADF, -1); }

int MemoryFs::lock(int fd, int operation) {
  Open* o = find(fd);
  if (!o) return errno = EBADF, -1;
  File& f = *o->file;
  int op = operation & ~LOCK_NB;
  if (op == LOCK_UN) {
    if (f.exclusive == fd) f.exclusive = -1;
    std::erase(f.shared, fd);
    return 0;
  }
  // Held by another descriptor, the lock is never given: a wait would be for ever, as
  // nothing else runs meanwhile.
  bool otherShared = std::any_of(f.shared.begin(), f.shared.end(), [&](int s) { return s != fd; });
  if ((f.exclusive >= 0 && f.exclusive != fd) || (op == LOCK_EX && otherShared)) return errno = EWOULDBLOCK, -1;
  if (op == LOCK_EX) {
    std::erase(f.shared, fd);
    f.exclusive = fd;
  } else if (op == LOCK_SH) {
    if (f.exclusive == fd) f.exclusive = -1;
    if (std::find(f.shared.begin(), f.shared.end(), fd) == f.shared.end()) f.shared.push_back(fd);
  } else {
    return errno = EINVAL, -1;
  }
  return 0;
}

namespace {
void fillStat(bool folder, size_t size, long inode, const timespec& mtime, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_dev = kDevice;
  st->st_mode = folder ? S_IFDIR | 0755 : S_IFREG | 0644;
  st->st_size = folder ? 4096 : static_cast<off_t>(size);
  st->st_ino = static_cast<ino_t>(inode);
  st->st_nlink = 1;
  static const uid_t uid = geteuid();  // every file is the process's own
  static const gid_t gid = getegid();
  st->st_uid = uid;
  st->st_gid = gid;
  st->st_blksize = 4096;
  st->st_blocks = (st->st_size + 511) / 512;
  st->st_mtim = st->st_ctim = st->st_atim = mtime;
}
}  // namespace

int MemoryFs::fstat(int fd, struct stat* st) {
  Open* o = find(fd);
  if (!o) return errno = EBADF, -1;
  const File& f = *o->file;
  fillStat(f.folder, f.bytes.size(), f.inode, f.mtime, st);
  return 0;
}

int MemoryFs::setTimes(int fd, const struct timespec times[2]) {
  Open* o = find(fd);
  if (!o) return errno = EBADF, -1;
  if (times[1].tv_nsec == UTIME_NOW) clock_gettime(CLOCK_REALTIME, &o->file->mtime);
  else if (times[1].tv_nsec != UTIME_OMIT) o->file->mtime = times[1];
  return 0;
}

int MemoryFs::statPath(const char* path, struct stat* st) {
  std::string scratch;
  const File* f = lookup(nameOf(path, scratch));
  if (!f) return errno = ENOENT, -1;
  fillStat(f->folder, f->bytes.size(), f->inode, f->mtime, st);
  return 0;
}

int MemoryFs::stat(const char* path, struct stat* st) { return statPath(path, st); }
int MemoryFs::lstat(const char* path, struct stat* st) { return statPath(path, st); }

int MemoryFs::access(const char* path, int) {
  std::string scratch;
  return lookup(nameOf(path, scratch)) ? 0 : (errno = ENOENT, -1);
}

void* MemoryFs::map(int fd, off_t at, size_t n) {
  Open* o = find(fd);
  if (!o || o->file->folder || at < 0) return errno = EACCES, MAP_FAILED;
  void* copy = std::malloc(n ? n : 1);
  if (!copy) return errno = ENOMEM, MAP_FAILED;
  const std::vector<unsigned char>& b = o->file->bytes;
  size_t got = static_cast<size_t>(at) < b.size() ? std::min(n, b.size() - static_cast<size_t>(at)) : 0;
  if (got) std::memcpy(copy, b.data() + at, got);
  std::memset(static_cast<char*>(copy) + got, 0, n - got);  // past the end of the file
  mappings_.emplace_back(copy, n);
  return copy;
}

void MemoryFs::unmap(void* view, size_t) {
  for (auto it = mappings_.begin(); it != mappings_.end(); ++it)
    if (it->first == view) {
      std::free(view);
      mappings_.erase(it);
      return;
    }
}

int MemoryFs::move(std::string_view from, std::string_view to, bool swap) {
  File* a = lookup(from);
  File* b = lookup(to);
  if (!a || (swap && !b)) return errno = ENOENT, -1;
  if (from == to) return 0;
  if (!parentIsFolder(to) || !parentIsFolder(from)) return errno = ENOENT, -1;
  if (!a->folder && !swap) {  // a file: its own entry alone moves
    if (b && b->folder) return errno = EISDIR, -1;
    auto it = entries_.find(from);
    std::shared_ptr<File> f = std::move(it->second);
    entries_.erase(it);
    if (b) entries_.find(to)->second = std::move(f);
    else entries_.emplace(std::string(to), std::move(f));
    reshape();
    return 0;
  }
  if (within(to, from) || (swap && within(from, to))) return errno = EINVAL, -1;
  if (!swap && b) {
    if (a->folder && !b->folder) return errno = ENOTDIR, -1;
    if (!a->folder && b->folder) return errno = EISDIR, -1;
    if (b->folder)
      for (const auto& [path, f] : entries_)
        if (path != to && within(path, to)) return errno = ENOTEMPTY, -1;
  }
  // Every entry at or below either name, taken out and put back under the other.
  std::vector<std::pair<std::string, std::shared_ptr<File>>> moved;
  for (auto it = entries_.begin(); it != entries_.end();) {
    bool underFrom = within(it->first, from), underTo = within(it->first, to);
    if (underFrom || underTo) {
      std::string path = it->first;
      if (underFrom) path = std::string(to) + path.substr(from.size());
      else if (swap) path = std::string(from) + path.substr(to.size());
      else path.clear();  // what the rename replaces
      if (!path.empty()) moved.emplace_back(std::move(path), std::move(it->second));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, f] : moved) entries_[path] = std::move(f);
  reshape();
  return 0;
}

int MemoryFs::rename(const char* from, const char* to) {
  std::string s1, s2;
  return move(nameOf(from, s1), nameOf(to, s2), false);
}

int MemoryFs::exchange(const char* a, const char* b) {
  std::string s1, s2;
  return move(nameOf(a, s1), nameOf(b, s2), true);
}

int MemoryFs::unlink(const char* path) {
  std::string scratch;
  std::string_view p = nameOf(path, scratch);
  File* f = lookup(p);
  if (!f) return errno = ENOENT, -1;
  if (f->folder) return errno = EISDIR, -1;
  drop(p);
  return 0;
}

int MemoryFs::syncDir(const char* path) {
  std::string scratch;
  File* f = lookup(nameOf(path, scratch));
  if (!f) return errno = ENOENT, -1;
  return f->folder ? 0 : (errno = ENOTDIR, -1);
}

int MemoryFs::mkdir(const char* path, mode_t) {
  std::string scratch;
  std::string_view p = nameOf(path, scratch);
  if (lookup(p)) return errno = EEXIST, -1;
  if (!parentIsFolder(p)) return errno = ENOENT, -1;
  make(p, true);
  return 0;
}

int MemoryFs::rmdir(const char* path) {
  std::string scratch;
  std::string_view p = nameOf(path, scratch);
  File* f = lookup(p);
  if (!f) return errno = ENOENT, -1;
  if (!f->folder) return errno = ENOTDIR, -1;
  if (p == "." || p == "/") return errno = EBUSY, -1;
  for (const auto& [name, e] : entries_)
    if (name != p && within(name, p)) return errno = ENOTEMPTY, -1;
  drop(p);
  return 0;
}

bool MemoryFs::listDir(const char* path, std::vector<std::string>& names) {
  names.clear();
  std::string scratch;
  std::string_view p = nameOf(path, scratch);
  if (!isFolder(p)) return errno = lookup(p) ? ENOTDIR : ENOENT, false;
  // A name directly in p: after p and a "/", with no "/" after that (for ".", a relative
  // name with none at all). Compared a character at a time, as the folder is listed
  // for every output written.
  names.reserve(16);
  bool top = p == ".";
  size_t start = top ? 0 : p.size() + (p == "/" ? 0 : 1);
  for (const auto& [name, f] : entries_) {
    if (name.size() <= start || (top && (name[0] == '/' || name == "."))) continue;
    bool in = top || name[start - 1] == '/';
    for (size_t i = 0; in && !top && i < p.size(); ++i) in = name[i] == p[i];
    for (size_t i = start; in && i < name.size(); ++i) in = name[i] != '/';
    if (in) names.push_back(name.substr(start));
  }
  return true;
}

ssize_t MemoryFs::cookieRead(void* c, char* buf, size_t n) {
  auto* k = static_cast<Cookie*>(c);
  Open* o = k->fs->find(k->fd);
  if (!o) return -1;
  ssize_t got = k->fs->pread(k->fd, buf, n, o->at);
  if (got > 0) o->at += got;
  return got;
}

ssize_t MemoryFs::cookieWrite(void* c, const char* buf, size_t n) {
  auto* k = static_cast<Cookie*>(c);
  Open* o = k->fs->find(k->fd);
  if (!o) return -1;
  if (o->append) o->at = static_cast<long>(o->file->bytes.size());
  ssize_t put = k->fs->pwrite(k->fd, buf, n, o->at);
  if (put < 0) return 0;  // the stream's error
  o->at += put;
  return put;
}

int MemoryFs::cookieSeek(void* c, off64_t* at, int whence) {
  auto* k = static_cast<Cookie*>(c);
  Open* o = k->fs->find(k->fd);
  if (!o) return -1;
  long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? o->at : static_cast<long>(o->file->bytes.size());
  if (base + *at < 0) return errno = EINVAL, -1;
  o->at = base + static_cast<long>(*at);
  *at = o->at;
  return 0;
}

int MemoryFs::cookieClose(void* c) {
  auto* k = static_cast<Cookie*>(c);
  MemoryFs& fs = *k->fs;
  fs.close(k->fd);
  for (auto it = fs.streams_.begin(); it != fs.streams_.end(); ++it)
    if (it->cookie == k) {
      fs.spareBuffers_.emplace_back(it->buffer);  // the C library is done with it: the descriptor closes last
      fs.spareCookies_.emplace_back(k);
      fs.streams_.erase(it);
      break;
    }
  return 0;
}

FILE* MemoryFs::stream(int fd, const char* mode) {
  if (!find(fd)) return errno = EBADF, nullptr;
  if (spareCookies_.empty()) spareCookies_.emplace_back(new Cookie);
  Cookie* cookie = spareCookies_.back().release();
  spareCookies_.pop_back();
  *cookie = {this, fd};
  cookie_io_functions_t io = {cookieRead, cookieWrite, cookieSeek, cookieClose};
  FILE* f = libcFopencookie(cookie, mode, io);
  if (!f) {
    spareCookies_.emplace_back(cookie);
    return nullptr;
  }
  if (spareBuffers_.empty()) spareBuffers_.emplace_back(new char[kStreamBuffer]);
  char* buffer = spareBuffers_.back().release();
  spareBuffers_.pop_back();
  setvbuf(f, buffer, _IOFBF, kStreamBuffer);
  streams_.push_back({f, cookie, buffer});
  if (mode[0] == 'a') std::fseek(f, 0, SEEK_END);  // the position starts at the end, as ftell shows it
  return f;
}

unsigned long MemoryFs::tag() { return ++tags_ * 0x9e3779b97f4a7c15UL; }

void MemoryFs::save() {
  saved_.clear();
  for (const auto& [path, f] : entries_) {
    Saved& s = saved_[path];
    s.folder = f->folder;
    s.bytes = f->bytes;
    f->original = &s;
    f->dirty = false;
  }
  written_.clear();
  reshaped_ = false;
  haveSaved_ = true;
}

bool MemoryFs::restore() {
  if (!haveSaved_) return false;
  ++changes_;
  if (!reshaped_) {
    for (File* f : written_) {
      f->bytes = f->original->bytes;  // in place: a descriptor still open sees the file as restored
      f->dirty = false;
    }
    written_.clear();
    return true;
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto was = saved_.find(it->first);
    if (was == saved_.end() || was->second.folder != it->second->folder) {
      it = entries_.erase(it);
      continue;
    }
    File& f = *it->second;
    if (f.dirty || f.original != &was->second) f.bytes = was->second.bytes;
    f.original = &was->second;
    f.dirty = false;
    ++it;
  }
  for (const auto& [path, s] : saved_)
    if (!lookup(path)) {
      auto f = std::make_shared<File>();
      f->folder = s.folder;
      f->inode = s.folder ? 1 : nextInode_++;
      f->bytes = s.bytes;
      f->original = &s;
      entries_.emplace(path, std::move(f));
    }
  // A file taken out of the table but still open keeps its mark; it is no longer any
  // name's file, so nothing restores it.
  written_.clear();
  reshaped_ = false;
  return true;
}
