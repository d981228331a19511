// The one seam between the store and the disk: every open, read, write, length change,
// sync, lock, mapping, rename, unlink, stat and directory sync of the store files, the
// journal and the files written or read whole passes through a StoreFs. The store is
// handed one when it is opened; the program and the tools use the system's own
// (systemFs), tests and the fuzz build one that keeps the files in memory, and the
// power-cut harness one that records every call to cut the power at any of them.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

class StoreFs {
 public:
  virtual ~StoreFs() = default;
  // As open(2), fsync(2) and so on: -1 (or MAP_FAILED for map) with errno on a failure.
  virtual int open(const char* path, int flags, mode_t mode = 0) = 0;
  virtual int close(int fd) = 0;
  virtual ssize_t pread(int fd, void* buf, size_t n, off_t at) = 0;
  virtual ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) = 0;
  virtual int resize(int fd, off_t length) = 0;  // as ftruncate
  virtual int sync(int fd) = 0;                  // as fdatasync
  virtual int lock(int fd, int operation) = 0;   // as flock
  virtual int fstat(int fd, struct stat* st) = 0;
  virtual int setTimes(int fd, const struct timespec times[2]) = 0;  // as futimens
  virtual int stat(const char* path, struct stat* st) = 0;
  virtual int lstat(const char* path, struct stat* st) = 0;
  virtual int access(const char* path, int mode) = 0;
  // A read-only view of n bytes of the file from `at` (a multiple of the page size).
  virtual void* map(int fd, off_t at, size_t n) = 0;
  virtual void unmap(void* view, size_t n) = 0;
  // Copies n bytes of the file from offset `from` to offset `to`, as memmove does in
  // memory: the two ranges may overlap (an index's shift). Bytes past the end read as
  // zeros and a copy past it makes the file longer, as pread and pwrite would. -1 with
  // errno on a failure, after which the bytes at `to` may be partly copied. It copies a
  // block at a time through a buffer with pread and pwrite, from the far end of the move.
  // (A writable mapping would copy once, but after every sync each of its pages faults
  // again on its next write, which on ext4 costs more than the second copy: an action
  // after the program settled its store would pay ten times the move.)
  virtual int move(int fd, off_t from, off_t to, size_t n);
  virtual int rename(const char* from, const char* to) = 0;
  // Swaps two names that are both there in one step (as renameat2 with RENAME_EXCHANGE);
  // EINVAL where the file system cannot.
  virtual int exchange(const char* a, const char* b) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int syncDir(const char* path) = 0;  // makes the entries of a directory durable
  virtual int mkdir(const char* path, mode_t mode) = 0;
  virtual int rmdir(const char* path) = 0;
  // The names in a directory ("." and ".." left out); false when it cannot be listed.
  virtual bool listDir(const char* path, std::vector<std::string>& names) = 0;
  // A stdio stream over a descriptor this seam opened, as fdopen: closing the stream
  // closes the descriptor. The files written whole are written through one.
  virtual FILE* stream(int fd, const char* mode) = 0;
  // A number for the name of an output's temporary, different at each call as far as
  // can be: no two temporaries of one name may meet.
  virtual unsigned long tag() = 0;
};

// The system's calls.
StoreFs& systemFs();
