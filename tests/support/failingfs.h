// A seam that fails one positioned write, move, length change or sync, as a failing or full disk
// would (errno EIO, or what `error` is set to: ENOSPC for a full disk): the tests of what a
// failed write leaves, what the store's result says and what the page says of it.
// Length changes can be left out of the count, for the writes of an action alone.
#pragma once
#include <cerrno>
#include <map>
#include <string>

#include "tests/support/forwardfs.h"

class FailingFs final : public ForwardingFs {
 public:
  // Fails operation failingOp, counted from 0 from the making; -1: none fails.
  FailingFs(StoreFs& base, long failingOp, bool countResizes = true)
      : ForwardingFs(base), failingOp_(failingOp), countResizes_(countResizes) {}
  long opsSeen = 0;        // operations counted so far
  int error = EIO;         // the errno of the failure
  std::string failedFile;  // the file of the one that failed, as it was opened
  // Counts afresh from now, failing operation op (-1: none).
  void failAt(long op) {
    failingOp_ = op;
    opsSeen = 0;
    failedFile.clear();
  }
  int open(const char* path, int flags, mode_t mode) override {
    int fd = ForwardingFs::open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t pwrite(int fd, const void* b, size_t n, off_t at) override {
    return failHere(fd) ? -1 : ForwardingFs::pwrite(fd, b, n, at);
  }
  int resize(int fd, off_t length) override {
    return countResizes_ && failHere(fd) ? -1 : ForwardingFs::resize(fd, length);
  }
  int sync(int fd) override { return failHere(fd) ? -1 : ForwardingFs::sync(fd); }
  int move(int fd, off_t from, off_t to, size_t n) override {
    return failHere(fd) ? -1 : ForwardingFs::move(fd, from, to, n);
  }

 private:
  long failingOp_;
  bool countResizes_;
  std::map<int, std::string> paths_;  // the file each descriptor was opened for
  bool failHere(int fd) {
    if (opsSeen++ != failingOp_) return false;
    failedFile = paths_.count(fd) ? paths_[fd] : "";
    errno = error;
    return true;
  }
};
