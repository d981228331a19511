// The tests' working directories and their files, through filesFs: the part of the
// test support that needs the store's library alone.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "store/storefs.h"
#include "store/storeio.h"
#include "tests/support/filebytes.h"
#include "tests/support/memoryfs.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kTree[] = {"db",      "geo",   "maps",     "key",     "letters",
                                 "targets", "notes", "dossiers", "reports", "help"};
void (*workdirEnd)() = nullptr;  // what the end of a working directory does first (setWorkdirEnd)
}  // namespace

void setWorkdirEnd(void (*end)()) { workdirEnd = end; }

Workdir::Workdir(const char* base) {
  std::string tmpl = std::string(base) + "/qbtest.XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root = tmpl;
  startDir = fs::current_path().string();
  for (const char* d : kTree) fs::create_directory(root + "/" + d);
  fs::current_path(root);
}

Workdir::~Workdir() {
  if (workdirEnd) workdirEnd();
  std::error_code ec;
  fs::current_path(startDir, ec);
  fs::remove_all(root, ec);
}

void writeEmptyStore() {
  filesFs().unlink("db/contacts.jnl");  // a store written afresh has no journal yet, and no identity
  filesFs().unlink("db/contacts.id");
  writeFile("db/contacts.nad", be32(0) + std::string(2044, '\0'));
  for (const char* ix : {"db/contacts.name", "db/contacts.post", "db/contacts.fone"})
    writeFile(ix, be32(0) + std::string(28, '\0'));
  writeFile("db/contacts.del", be32(0));
  writeFile("db/contacts.keys", std::string(9216, '\0'));
  std::string map(7352, '\0');
  for (long i = 600; i < 2600; ++i) map[i] = 127;  // coastline all pen-up markers: nothing drawn
  writeFile("maps/uk.map", map);
  writeFile("geo/regions.txt", "");
}

MemoryWorkdir::MemoryWorkdir() : files(std::make_unique<MemoryFs>()), before(&filesFs()) {
  for (const char* d : kTree) files->mkdir(d, 0755);
  setFilesFs(files.get());
}

MemoryWorkdir::~MemoryWorkdir() {
  if (workdirEnd) workdirEnd();
  setFilesFs(before == &systemFs() ? nullptr : before);
}

namespace {
StoreFs* files = nullptr;     // what a test put in place of the disk
StoreFs* testSeam = nullptr;  // what a test put over filesFs
}  // namespace

StoreFs& filesFs() { return files ? *files : systemFs(); }
void setFilesFs(StoreFs* fs) { files = fs; }
StoreFs& testFs() { return testSeam ? *testSeam : filesFs(); }
void setTestFs(StoreFs* fs) { testSeam = fs; }

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

int be32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return static_cast<int>(v);
}

std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

std::string lenText(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// Files are read and written through filesFs, in whole blocks on descriptors, with no
// stream's buffer.
void writeFile(const std::string& path, const std::string& bytes) {
  StoreFs& fs = filesFs();
  int fd = fs.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (!writeFully(fs, fd, bytes.data(), static_cast<long>(bytes.size()), 0)) std::perror(path.c_str());
  fs.close(fd);
}

void writeAt(const std::string& path, long offset, const std::string& bytes) {
  StoreFs& fs = filesFs();
  int fd = fs.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct stat st;
  long len = fs.fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  if (len < offset)
    writeFully(fs, fd, std::string(static_cast<size_t>(offset - len), '\0').data(), offset - len, len);
  writeFully(fs, fd, bytes.data(), static_cast<long>(bytes.size()), offset);
  fs.close(fd);
}

void readFileInto(const std::string& path, std::string& all) {
  all.clear();
  StoreFs& fs = filesFs();
  int fd = fs.open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // A regular file in one go (the byte past its length shows the end); whatever lies
  // past the length it had, or a file with none, in more.
  struct stat st;
  size_t first = fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 4096;
  size_t got = 0;
  for (all.resize(first);; all.resize(2 * all.size())) {
    ssize_t n = 0;
    while (got < all.size()) {
      n = fs.pread(fd, all.data() + got, all.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == ESPIPE && &fs == &systemFs()) n = read(fd, all.data() + got, all.size() - got);  // a pipe
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < all.size()) break;
  }
  fs.close(fd);
  all.resize(got);
}

std::string readFile(const std::string& path) {
  std::string all;
  readFileInto(path, all);
  return all;
}

// Reads only the range, so that a test may poll a few bytes of a large file.
std::string bytesAt(const std::string& path, long offset, long n) {
  std::string b;
  StoreFs& fs = filesFs();
  int fd = fs.open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return b;
  if (offset >= 0 && n > 0) {
    b.resize(static_cast<size_t>(n));
    b.resize(static_cast<size_t>(readFully(fs, fd, b.data(), n, offset)));
  }
  fs.close(fd);
  return b;
}

long fileSize(const std::string& path) {
  struct stat st;
  return filesFs().stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}
