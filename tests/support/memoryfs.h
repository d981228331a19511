// A file seam that keeps every file and folder in memory: what the store's tests and the
// fuzz build hand the store instead of the disk, so that a test or an input costs no
// system call for its files. Paths are names in the table ("./" and repeated "/"
// dropped; an absolute path is a name like any other); the folder "." is there from
// the start. Descriptors are numbers from kFirstFd up, streams are fopencookie streams
// over them, a mapping is a copy of the bytes, locks are kept per descriptor as flock
// keeps them per open file, and a temporary's tag comes from a counter, so that a run
// is the same when it is replayed.
// A copy of the whole table can be taken (save) and put back (restore): putting it back
// touches only what changed since, the files written, and the table itself when a file
// or folder was made, removed or renamed.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/storefs.h"

class MemoryFs final : public StoreFs {
 public:
  static constexpr int kFirstFd = 1 << 20;  // above any descriptor of the process

  MemoryFs();
  ~MemoryFs() override;
  MemoryFs(const MemoryFs&) = delete;
  MemoryFs& operator=(const MemoryFs&) = delete;

  int open(const char* path, int flags, mode_t mode = 0) override;
  int close(int fd) override;
  ssize_t pread(int fd, void* buf, size_t n, off_t at) override;
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override;
  int resize(int fd, off_t length) override;
  int sync(int fd) override;
  int lock(int fd, int operation) override;
  int fstat(int fd, struct stat* st) override;
  int setTimes(int fd, const struct timespec times[2]) override;
  int stat(const char* path, struct stat* st) override;
  int lstat(const char* path, struct stat* st) override;  // there are no links: as stat
  int access(const char* path, int mode) override;
  void* map(int fd, off_t at, size_t n) override;
  void unmap(void* view, size_t n) override;
  int rename(const char* from, const char* to) override;
  int exchange(const char* a, const char* b) override;
  int unlink(const char* path) override;
  int syncDir(const char* path) override;
  int mkdir(const char* path, mode_t mode) override;
  int rmdir(const char* path) override;
  bool listDir(const char* path, std::vector<std::string>& names) override;
  FILE* stream(int fd, const char* mode) override;
  unsigned long tag() override;

  // Takes a copy of every file and folder; restore puts it back (false until a copy was
  // taken). A descriptor still open sees its file as restored.
  void save();
  bool restore();
  // How many times a file or folder was written, cut, made, removed or renamed so far:
  // while it stays the same, every file holds the bytes it held.
  unsigned long changes() const { return changes_; }

 private:
  struct File;
  struct Open {
    std::shared_ptr<File> file;
    long at = 0;  // the position of a stream over it
    bool read = true, write = false, append = false;
  };
  struct Cookie {  // what a stream's functions are handed
    MemoryFs* fs;
    int fd;
  };
  struct Stream {
    FILE* f;
    Cookie* cookie;
    char* buffer;
  };
  // Looked up by the path's text without making a string of it.
  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view p) const { return std::hash<std::string_view>{}(p); }
  };
  template <class T> using PathMap = std::unordered_map<std::string, T, PathHash, std::equal_to<>>;

  PathMap<std::shared_ptr<File>> entries_;  // the files and folders by name
  std::vector<Open> opened_;                // descriptor kFirstFd + i; a handful are open at a time
  std::vector<Stream> streams_;
  std::vector<std::unique_ptr<char[]>> spareBuffers_;  // so that a stream costs no allocation
  std::vector<std::unique_ptr<Cookie>> spareCookies_;
  std::vector<std::pair<void*, size_t>> mappings_;
  struct Saved {
    bool folder = false;
    std::vector<unsigned char> bytes;
  };
  PathMap<Saved> saved_;
  bool haveSaved_ = false;
  bool reshaped_ = false;       // a file or folder was made, removed or renamed since the last restore
  std::vector<File*> written_;  // the files marked dirty, while the table keeps its shape
  unsigned long changes_ = 0;
  unsigned long tags_ = 0;
  long nextInode_ = 2;  // 1 is every folder's

  File* lookup(std::string_view p) const;
  bool isFolder(std::string_view p) const;
  bool parentIsFolder(std::string_view p) const;
  std::shared_ptr<File> make(std::string_view p, bool folder);
  void drop(std::string_view p);
  Open* find(int fd);
  int addOpen(Open o);
  void changed(File& f);
  void reshape();
  int openFile(std::string_view p, int flags);
  int move(std::string_view from, std::string_view to, bool swap);
  int statPath(const char* path, struct stat* st);

  static ssize_t cookieRead(void* c, char* buf, size_t n);
  static ssize_t cookieWrite(void* c, const char* buf, size_t n);
  static int cookieSeek(void* c, off64_t* at, int whence);
  static int cookieClose(void* c);
};
