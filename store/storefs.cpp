#include "store/storefs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

int StoreFs::move(int fd, off_t from, off_t to, size_t n) {
  constexpr size_t kBlock = 1 << 20;
  if (from < 0 || to < 0) {
    errno = EINVAL;
    return -1;
  }
  if (n == 0 || from == to) return 0;
  // One block a thread, kept: the moves of every NEW and DELETE set up none of their own.
  thread_local std::unique_ptr<unsigned char[]> buf(new unsigned char[kBlock]);
  // From the far end of the move, so that nothing is overwritten before it is read.
  for (size_t done = 0; done < n;) {
    size_t k = std::min(n - done, kBlock);
    off_t at = to > from ? static_cast<off_t>(n - done - k) : static_cast<off_t>(done);
    size_t got = 0;
    while (got < k) {
      ssize_t r = pread(fd, buf.get() + got, k - got, from + at + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    std::memset(buf.get() + got, 0, k - got);
    for (size_t put = 0; put < k;) {
      ssize_t r = pwrite(fd, buf.get() + put, k - put, to + at + static_cast<off_t>(put));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) errno = ENOSPC;
      if (r <= 0) return -1;
      put += static_cast<size_t>(r);
    }
    done += k;
  }
  return 0;
}

namespace {
class SystemFs final : public StoreFs {
 public:
  int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  int close(int fd) override { return ::close(fd); }
  ssize_t pread(int fd, void* buf, size_t n, off_t at) override { return ::pread(fd, buf, n, at); }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override { return ::pwrite(fd, buf, n, at); }
  int resize(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int sync(int fd) override { return ::fdatasync(fd); }
  int lock(int fd, int operation) override { return ::flock(fd, operation); }
  int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
  int setTimes(int fd, const struct timespec times[2]) override { return ::futimens(fd, times); }
  int stat(const char* path, struct stat* st) override { return ::stat(path, st); }
  int lstat(const char* path, struct stat* st) override { return ::lstat(path, st); }
  int access(const char* path, int mode) override { return ::access(path, mode); }
  void* map(int fd, off_t at, size_t n) override {
    void* view = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, at);
    if (view != MAP_FAILED) ::madvise(view, n, MADV_SEQUENTIAL);
    return view;
  }
  void unmap(void* view, size_t n) override { ::munmap(view, n); }
  int rename(const char* from, const char* to) override { return ::rename(from, to); }
  int exchange(const char* a, const char* b) override {
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
  }
  int unlink(const char* path) override { return ::unlink(path); }
  int syncDir(const char* path) override {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = ::fsync(fd);
    int why = errno;
    ::close(fd);
    errno = why;
    return r;
  }
  int mkdir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }
  int rmdir(const char* path) override { return ::rmdir(path); }
  bool listDir(const char* path, std::vector<std::string>& names) override {
    names.clear();
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
    return true;
  }
  FILE* stream(int fd, const char* mode) override { return ::fdopen(fd, mode); }
  unsigned long tag() override {
    unsigned long t = 0;
    if (::getrandom(&t, sizeof t, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof t)) {
      // No randomness to be had: a number that differs between processes and calls (a
      // clash only costs another try, as the temporary is made with O_EXCL).
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      t = static_cast<unsigned long>(::getpid()) * 2654435761UL + static_cast<unsigned long>(now.tv_sec) * 40503UL +
          static_cast<unsigned long>(now.tv_nsec);
    }
    return t;
  }
};
}  // namespace

// Made once and never destroyed: a store closed while the process ends (at exit) may
// still call it.
StoreFs& systemFs() {
  static StoreFs& fs = *new SystemFs;
  return fs;
}
