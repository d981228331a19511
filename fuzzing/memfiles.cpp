// The fuzz build's files in memory: every file the program, the fixtures and the
// targets name by a relative path lives in this table instead of on a disk, so that an
// input costs no system call for its files. The linker's --wrap puts these functions
// in place of the C library's for the program's own object files (see
// fuzzing/libfuzzer/CMakeLists.txt); absolute paths and every other descriptor go on
// to the C library. Streams are fopencookie streams over the table; descriptors are
// numbers from kFirstFd up. Directories are not kept: every directory exists.
// Putting the saved tree back touches only what an input changed: the files written
// since, and the table itself when a file was made, removed or renamed.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fuzzing/memfiles.h"

extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fdopen(int fd, const char* mode);
int __real_fflush(FILE* f);
int __real_fclose(FILE* f);
int __real_fileno(FILE* f);
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_pread(int fd, void* buf, size_t n, off_t at);
ssize_t __real_pwrite(int fd, const void* buf, size_t n, off_t at);
off_t __real_lseek(int fd, off_t at, int whence);
int __real_ftruncate(int fd, off_t length);
int __real_truncate(const char* path, off_t length);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_flock(int fd, int op);
int __real_fstat(int fd, struct stat* st);
int __real_stat(const char* path, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
int __real_access(const char* path, int mode);
int __real_remove(const char* path);
int __real_unlink(const char* path);
int __real_rename(const char* from, const char* to);
DIR* __real_fdopendir(int fd);
void* __real_mmap(void* addr, size_t n, int prot, int flags, int fd, off_t at);
int __real_munmap(void* addr, size_t n);
int __real_madvise(void* addr, size_t n, int advice);
}

namespace {
constexpr int kFirstFd = 1 << 20;
constexpr int kDirectoryFd = kFirstFd - 1;  // what opening a directory gives: syncing it does nothing

using Bytes = std::vector<unsigned char>;

long nextInode = 1;

struct File {
  Bytes bytes;
  long inode = nextInode++;
  const Bytes* original = nullptr;  // the saved bytes of its path, while it is at that path
  bool dirty = false;               // written since it was saved or restored
};

struct Open {
  std::shared_ptr<File> file;
  long at = 0;
  bool append = false;
};

// Looked up by the path's text without making a string of it.
struct PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view p) const { return std::hash<std::string_view>{}(p); }
};
template <class T> using PathMap = std::unordered_map<std::string, T, PathHash, std::equal_to<>>;

PathMap<std::shared_ptr<File>> files;  // by the path the program names
// Descriptors kFirstFd + i, and the streams over them; flat tables searched in
// place, as a handful are open at a time.
std::vector<Open> opened;
struct Stream {
  FILE* f;
  int fd;
  char* buffer;  // the stream's buffer, from spareBuffers and back there when it closes
};
std::vector<Stream> streams;
constexpr size_t kStreamBuffer = BUFSIZ;
std::vector<std::unique_ptr<char[]>> spareBuffers;  // so that a stream costs no allocation of its own
std::vector<std::pair<void*, size_t>> mappings;     // copies handed out by mmap
PathMap<Bytes> saved;                               // the files as memoryFilesSave found them
bool reshaped = false;                              // a file was made, removed or renamed since the last restore
std::vector<File*> written;                         // the files marked dirty, while the table keeps its shape
unsigned long changes = 0;

void reshape() {
  reshaped = true;
  ++changes;
}

void changed(File& f) {
  ++changes;
  if (f.dirty) return;
  f.dirty = true;
  written.push_back(&f);
}

// A path of the working directory, kept in memory; "./" is dropped.
bool inMemory(const char* path) { return path && path[0] && path[0] != '/'; }
// Characters are compared one by one: a comparison of texts would go through the
// sanitizer's memcmp on every file call.
std::string_view key(const char* path) {
  while (path[0] == '.' && path[1] == '/') path += 2;
  return path;
}
// A path with no file name after its last "/", or a bare directory of the tree.
bool isDirectory(std::string_view p) {
  if (p.empty()) return false;
  if (p.back() == '/') return true;
  static constexpr std::string_view kDirs[] = {"db",    "geo",      "maps",    "key",  "letters", "targets",
                                               "notes", "dossiers", "reports", "help", "."};
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  if (p.size() > 8) return false;  // longer than every name of the tree's directories
  for (std::string_view d : kDirs)
    if (same(p, d)) return true;
  return false;
}

std::shared_ptr<File>* lookup(std::string_view p) {
  auto it = files.find(p);
  return it == files.end() ? nullptr : &it->second;
}

bool erase(std::string_view p) {
  auto it = files.find(p);
  if (it == files.end()) return false;
  files.erase(it);
  reshape();
  return true;
}

Open* find(int fd) {
  size_t i = static_cast<size_t>(fd - kFirstFd);
  return fd >= kFirstFd && i < opened.size() && opened[i].file ? &opened[i] : nullptr;
}

int addOpen(const Open& o) {
  size_t i = 0;
  while (i < opened.size() && opened[i].file) ++i;
  if (i == opened.size()) opened.emplace_back();
  opened[i] = o;
  return kFirstFd + static_cast<int>(i);
}

bool dropOpen(int fd) {
  Open* o = find(fd);
  if (!o) return false;
  o->file.reset();
  return true;
}

// The program reads a store file many times in a row: the last stream found is tried first.
Stream lastFound = {nullptr, -1, nullptr};

int streamFd(FILE* f) {
  if (f == lastFound.f) return lastFound.fd;
  for (const Stream& s : streams)
    if (s.f == f) {
      lastFound = s;
      return s.fd;
    }
  return -1;
}

// Opens path with open(2) flags: the descriptor, or -1 with errno.
int openFile(std::string_view p, int flags) {
  if (isDirectory(p)) {
    if ((flags & O_ACCMODE) != O_RDONLY) return errno = EISDIR, -1;
    return kDirectoryFd;
  }
  std::shared_ptr<File>* f = lookup(p);
  if (!f) {
    if (!(flags & O_CREAT)) return errno = ENOENT, -1;
    f = &files.emplace(std::string(p), std::make_shared<File>()).first->second;
    reshape();
  } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
    return errno = EEXIST, -1;
  }
  if ((flags & O_TRUNC) && !(*f)->bytes.empty()) {
    (*f)->bytes.clear();
    changed(**f);
  }
  return addOpen({*f, 0, (flags & O_APPEND) != 0});
}

ssize_t readAt(Open& o, void* buf, size_t n, long at) {
  long size = static_cast<long>(o.file->bytes.size());
  if (at >= size) return 0;
  size_t k = std::min(n, static_cast<size_t>(size - at));
  std::memcpy(buf, o.file->bytes.data() + at, k);
  return static_cast<ssize_t>(k);
}

void resize(File& f, size_t n) {
  f.bytes.resize(n);
  changed(f);
}

ssize_t writeAt(Open& o, const void* buf, size_t n, long at) {
  Bytes& b = o.file->bytes;
  if (b.size() < static_cast<size_t>(at) + n) b.resize(static_cast<size_t>(at) + n);
  std::memcpy(b.data() + at, buf, n);
  changed(*o.file);
  return static_cast<ssize_t>(n);
}

void statOf(const File* f, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = f ? S_IFREG | 0644 : S_IFDIR | 0755;
  st->st_size = f ? static_cast<off_t>(f->bytes.size()) : 4096;
  st->st_ino = static_cast<ino_t>(f ? f->inode : 1);
  st->st_nlink = 1;
  st->st_blksize = 4096;
}

// The stream functions over a descriptor of the table.
ssize_t cookieRead(void* c, char* buf, size_t n) {
  Open* o = find(static_cast<int>(reinterpret_cast<intptr_t>(c)));
  if (!o) return -1;
  ssize_t k = readAt(*o, buf, n, o->at);
  o->at += k;
  return k;
}
ssize_t cookieWrite(void* c, const char* buf, size_t n) {
  Open* o = find(static_cast<int>(reinterpret_cast<intptr_t>(c)));
  if (!o) return -1;
  if (o->append) o->at = static_cast<long>(o->file->bytes.size());
  writeAt(*o, buf, n, o->at);
  o->at += static_cast<long>(n);
  return static_cast<ssize_t>(n);
}
int cookieSeek(void* c, off64_t* at, int whence) {
  Open* o = find(static_cast<int>(reinterpret_cast<intptr_t>(c)));
  if (!o) return -1;
  long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? o->at : static_cast<long>(o->file->bytes.size());
  if (base + *at < 0) return errno = EINVAL, -1;
  o->at = base + static_cast<long>(*at);
  *at = o->at;
  return 0;
}
int cookieClose(void* c) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(c));
  dropOpen(fd);
  if (lastFound.fd == fd) lastFound = {nullptr, -1, nullptr};
  for (auto it = streams.begin(); it != streams.end(); ++it)
    if (it->fd == fd) {
      spareBuffers.emplace_back(it->buffer);  // the C library is done with it: the descriptor closes last
      streams.erase(it);
      break;
    }
  return 0;
}

// The C library's own calls past the sanitizer's: a stream of the table is made,
// flushed and closed without the sanitizer's bookkeeping of streams (a wrapped cookie
// per stream, and a look-up in its table of opened files at every flush and close),
// which has nothing to note for one made by fopencookie. Its checks of the buffers the
// program reads into and writes from stay, in the stream functions above.
template <class Fn> Fn libc(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) std::abort();  // no C library to call: nothing could work
  return reinterpret_cast<Fn>(f);
}
FILE* libcFopencookie(void* cookie, const char* mode, cookie_io_functions_t io) {
  static const auto call = libc<FILE* (*)(void*, const char*, cookie_io_functions_t)>("fopencookie");
  return call(cookie, mode, io);
}
int libcFflush(FILE* f) {
  static const auto call = libc<int (*)(FILE*)>("fflush");
  return call(f);
}
int libcFclose(FILE* f) {
  static const auto call = libc<int (*)(FILE*)>("fclose");
  return call(f);
}

// A stream over descriptor fd of the table; closing it closes the descriptor.
FILE* streamOver(int fd, const char* mode) {
  cookie_io_functions_t io = {cookieRead, cookieWrite, cookieSeek, cookieClose};
  FILE* f = libcFopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
  if (!f) return nullptr;
  if (spareBuffers.empty()) spareBuffers.emplace_back(new char[kStreamBuffer]);
  char* buffer = spareBuffers.back().release();
  spareBuffers.pop_back();
  setvbuf(f, buffer, _IOFBF, kStreamBuffer);
  streams.push_back({f, fd, buffer});
  if (mode[0] == 'a') std::fseek(f, 0, SEEK_END);  // the position starts at the end, as ftell shows it
  return f;
}
}  // namespace

void memoryFilesSave() {
  saved.clear();
  for (const auto& [path, f] : files) {
    f->original = &saved.emplace(path, f->bytes).first->second;
    f->dirty = false;
  }
  written.clear();
  reshaped = false;
}

unsigned long memoryFilesChanges() { return changes; }

bool memoryFileInto(const char* path, std::string& into) {
  if (!inMemory(path)) return false;
  std::shared_ptr<File>* f = lookup(key(path));
  if (f) into.assign(reinterpret_cast<const char*>((*f)->bytes.data()), (*f)->bytes.size());
  else into.clear();
  return true;
}

bool memoryFilesRestore() {
  if (saved.empty()) return false;
  ++changes;
  if (!reshaped) {
    for (File* f : written) {
      f->bytes = *f->original;  // in place: a descriptor still open sees the file as restored
      f->dirty = false;
    }
    written.clear();
    return true;
  }
  for (auto it = files.begin(); it != files.end();) {
    auto was = saved.find(it->first);
    if (was == saved.end()) {
      it = files.erase(it);
      continue;
    }
    File& f = *it->second;
    if (f.dirty || f.original != &was->second) f.bytes = was->second;
    f.original = &was->second;
    f.dirty = false;
    ++it;
  }
  for (const auto& [path, bytes] : saved)
    if (!lookup(path)) {
      auto f = std::make_shared<File>();
      f->bytes = bytes;
      f->original = &bytes;
      files.emplace(path, std::move(f));
    }
  // A file that was taken out of the table but is still open keeps its mark; it is
  // no longer any path's file, so nothing restores it.
  written.clear();
  reshaped = false;
  return true;
}

extern "C" {
FILE* __wrap_fopen(const char* path, const char* mode) {
  if (!inMemory(path)) return __real_fopen(path, mode);
  std::string_view p = key(path);
  bool plus = std::strchr(mode, '+') != nullptr;
  int flags = mode[0] == 'r'   ? (plus ? O_RDWR : O_RDONLY)
              : mode[0] == 'w' ? (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC
                               : (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  if (isDirectory(p)) return errno = EISDIR, nullptr;
  int fd = openFile(p, flags);
  if (fd < 0) return nullptr;
  FILE* f = streamOver(fd, mode);
  if (!f) dropOpen(fd);
  return f;
}

FILE* __wrap_fdopen(int fd, const char* mode) {
  if (fd < kDirectoryFd) return __real_fdopen(fd, mode);
  if (!find(fd)) return errno = EBADF, nullptr;
  return streamOver(fd, mode);
}

// A stream of the table with nothing buffered either way has nothing to flush: the
// C library's call would only take the stream's lock.
int __wrap_fflush(FILE* f) {
  if (!f || streamFd(f) < 0) return __real_fflush(f);
  if (f->_IO_write_ptr == f->_IO_write_base && f->_IO_read_ptr == f->_IO_read_end) return 0;
  return libcFflush(f);
}

int __wrap_fclose(FILE* f) { return f && streamFd(f) >= 0 ? libcFclose(f) : __real_fclose(f); }

int __wrap_fileno(FILE* f) {
  int fd = streamFd(f);
  return fd >= 0 ? fd : __real_fileno(f);
}

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (!inMemory(path)) return __real_open(path, flags, mode);
  return openFile(key(path), flags);
}

int __wrap_close(int fd) {
  if (fd == kDirectoryFd) return 0;
  if (fd < kFirstFd) return __real_close(fd);
  return dropOpen(fd) ? 0 : (errno = EBADF, -1);
}

ssize_t __wrap_pread(int fd, void* buf, size_t n, off_t at) {
  if (fd < kDirectoryFd) return __real_pread(fd, buf, n, at);
  Open* o = find(fd);
  if (!o) return errno = fd == kDirectoryFd ? EISDIR : EBADF, -1;
  return readAt(*o, buf, n, at);
}

ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t at) {
  if (fd < kDirectoryFd) return __real_pwrite(fd, buf, n, at);
  Open* o = find(fd);
  if (!o || at < 0) return errno = EBADF, -1;
  return writeAt(*o, buf, n, at);
}

off_t __wrap_lseek(int fd, off_t at, int whence) {
  if (fd < kDirectoryFd) return __real_lseek(fd, at, whence);
  Open* o = find(fd);
  if (!o) return errno = EBADF, -1;
  long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? o->at : static_cast<long>(o->file->bytes.size());
  o->at = base + at;
  return o->at;
}

int __wrap_ftruncate(int fd, off_t length) {
  if (fd < kDirectoryFd) return __real_ftruncate(fd, length);
  Open* o = find(fd);
  if (!o || length < 0) return errno = EINVAL, -1;
  resize(*o->file, static_cast<size_t>(length));
  return 0;
}

int __wrap_truncate(const char* path, off_t length) {
  if (!inMemory(path)) return __real_truncate(path, length);
  std::shared_ptr<File>* f = lookup(key(path));
  if (!f) return errno = ENOENT, -1;
  resize(**f, static_cast<size_t>(length));
  return 0;
}

int __wrap_fsync(int fd) { return fd < kDirectoryFd ? __real_fsync(fd) : 0; }
int __wrap_fdatasync(int fd) { return fd < kDirectoryFd ? __real_fdatasync(fd) : 0; }
int __wrap_flock(int fd, int op) { return fd < kDirectoryFd ? __real_flock(fd, op) : 0; }

int __wrap_fstat(int fd, struct stat* st) {
  if (fd < kDirectoryFd) return __real_fstat(fd, st);
  Open* o = find(fd);
  if (!o) return errno = EBADF, -1;
  statOf(o->file.get(), st);
  return 0;
}

int __wrap_stat(const char* path, struct stat* st) {
  if (!inMemory(path)) return __real_stat(path, st);
  std::string_view p = key(path);
  if (isDirectory(p)) {
    statOf(nullptr, st);
    return 0;
  }
  std::shared_ptr<File>* f = lookup(p);
  if (!f) return errno = ENOENT, -1;
  statOf(f->get(), st);
  return 0;
}

// Symbolic links are not kept: lstat is stat.
int __wrap_lstat(const char* path, struct stat* st) {
  if (!inMemory(path)) return __real_lstat(path, st);
  return __wrap_stat(path, st);
}

int __wrap_access(const char* path, int mode) {
  if (!inMemory(path)) return __real_access(path, mode);
  std::string_view p = key(path);
  return isDirectory(p) || lookup(p) ? 0 : (errno = ENOENT, -1);
}

int __wrap_remove(const char* path) {
  if (!inMemory(path)) return __real_remove(path);
  return erase(key(path)) ? 0 : (errno = ENOENT, -1);
}

int __wrap_unlink(const char* path) {
  if (!inMemory(path)) return __real_unlink(path);
  std::string_view p = key(path);
  if (isDirectory(p)) return errno = EISDIR, -1;
  return erase(p) ? 0 : (errno = ENOENT, -1);
}

int __wrap_rename(const char* from, const char* to) {
  if (!inMemory(from) || !inMemory(to)) return __real_rename(from, to);
  auto it = files.find(key(from));
  if (it == files.end()) return errno = ENOENT, -1;
  std::shared_ptr<File> f = std::move(it->second);
  files.erase(it);
  std::string_view t = key(to);
  if (std::shared_ptr<File>* there = lookup(t)) *there = std::move(f);
  else files.emplace(std::string(t), std::move(f));
  reshape();
  return 0;
}

// The table keeps no list of a directory's entries: a search of one for what an
// output cut short left behind finds nothing, as no input can leave such a file.
DIR* __wrap_fdopendir(int fd) {
  if (fd < kDirectoryFd) return __real_fdopendir(fd);
  errno = ENOTSUP;
  return nullptr;
}

// The tags of the outputs' temporaries come from a counter: no system call, and the
// names are the same when an input is replayed.
ssize_t __wrap_getrandom(void* buf, size_t n, unsigned /*flags*/) {
  static unsigned long next = 0x9e3779b97f4a7c15UL;
  for (size_t i = 0; i < n; ++i) {
    if (i % sizeof next == 0) next = next * 6364136223846793005UL + 1442695040888963407UL;
    static_cast<unsigned char*>(buf)[i] = static_cast<unsigned char>(next >> (8 * (i % sizeof next)));
  }
  return static_cast<ssize_t>(n);
}

// A mapping of a file of the table is a copy of its bytes: the walks that map the
// record file only read it.
void* __wrap_mmap(void* addr, size_t n, int prot, int flags, int fd, off_t at) {
  if (fd < kDirectoryFd) return __real_mmap(addr, n, prot, flags, fd, at);
  Open* o = find(fd);
  if (!o || (prot & PROT_WRITE)) return errno = EACCES, MAP_FAILED;
  void* copy = std::malloc(n ? n : 1);
  if (!copy) return errno = ENOMEM, MAP_FAILED;
  ssize_t got = at >= 0 ? readAt(*o, copy, n, at) : 0;
  std::memset(static_cast<char*>(copy) + got, 0, n - static_cast<size_t>(got));  // past the end of the file
  mappings.emplace_back(copy, n);
  return copy;
}

int __wrap_munmap(void* addr, size_t n) {
  for (auto it = mappings.begin(); it != mappings.end(); ++it)
    if (it->first == addr) {
      std::free(addr);
      mappings.erase(it);
      return 0;
    }
  return __real_munmap(addr, n);
}

int __wrap_madvise(void* addr, size_t n, int advice) {
  for (const auto& m : mappings)
    if (m.first == addr) return 0;
  return __real_madvise(addr, n, advice);
}
}
