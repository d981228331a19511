// A seam that passes every call on to another: the base of the tests' seams that change
// a few calls (syncs that do nothing, writes that fail, a power cut) and leave the rest.
#pragma once
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "store/storefs.h"

class ForwardingFs : public StoreFs {
 public:
  explicit ForwardingFs(StoreFs& base) : base_(base) {}
  StoreFs& base() { return base_; }

  int open(const char* path, int flags, mode_t mode) override { return base_.open(path, flags, mode); }
  int close(int fd) override { return base_.close(fd); }
  ssize_t pread(int fd, void* buf, size_t n, off_t at) override { return base_.pread(fd, buf, n, at); }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override { return base_.pwrite(fd, buf, n, at); }
  int resize(int fd, off_t length) override { return base_.resize(fd, length); }
  int sync(int fd) override { return base_.sync(fd); }
  int lock(int fd, int operation) override { return base_.lock(fd, operation); }
  int fstat(int fd, struct stat* st) override { return base_.fstat(fd, st); }
  int setTimes(int fd, const struct timespec times[2]) override { return base_.setTimes(fd, times); }
  int stat(const char* path, struct stat* st) override { return base_.stat(path, st); }
  int lstat(const char* path, struct stat* st) override { return base_.lstat(path, st); }
  int access(const char* path, int mode) override { return base_.access(path, mode); }
  void* map(int fd, off_t at, size_t n) override { return base_.map(fd, at, n); }
  void unmap(void* view, size_t n) override { base_.unmap(view, n); }
  int move(int fd, off_t from, off_t to, size_t n) override { return base_.move(fd, from, to, n); }
  int rename(const char* from, const char* to) override { return base_.rename(from, to); }
  int exchange(const char* a, const char* b) override { return base_.exchange(a, b); }
  int unlink(const char* path) override { return base_.unlink(path); }
  int syncDir(const char* path) override { return base_.syncDir(path); }
  int mkdir(const char* path, mode_t mode) override { return base_.mkdir(path, mode); }
  int rmdir(const char* path) override { return base_.rmdir(path); }
  bool listDir(const char* path, std::vector<std::string>& names) override { return base_.listDir(path, names); }
  FILE* stream(int fd, const char* mode) override { return base_.stream(fd, mode); }
  unsigned long tag() override { return base_.tag(); }

 private:
  StoreFs& base_;
};

// The same with syncs that do nothing: for runs where durability is not what is measured
// or tested, and which are much faster without it.
class SynclessFs : public ForwardingFs {
 public:
  using ForwardingFs::ForwardingFs;
  int sync(int) override { return 0; }
  int syncDir(const char*) override { return 0; }
};

// The same with every write of one file failing (EIO), as on a disk gone bad under it:
// the file is any whose path ends in `name`.
class OneFileFailsFs : public ForwardingFs {
 public:
  OneFileFailsFs(StoreFs& base, std::string name) : ForwardingFs(base), name_(std::move(name)) {}
  int open(const char* path, int flags, mode_t mode) override {
    int fd = ForwardingFs::open(path, flags, mode);
    std::string p = path;
    if (fd >= 0 && p.size() >= name_.size() && p.compare(p.size() - name_.size(), name_.size(), name_) == 0)
      failing_.push_back(fd);
    return fd;
  }
  int close(int fd) override {
    std::erase(failing_, fd);
    return ForwardingFs::close(fd);
  }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    if (std::find(failing_.begin(), failing_.end(), fd) == failing_.end())
      return ForwardingFs::pwrite(fd, buf, n, at);
    errno = EIO;
    return -1;
  }

 private:
  std::string name_;
  std::vector<int> failing_;
};
