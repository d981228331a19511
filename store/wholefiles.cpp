#include "store/wholefiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {
constexpr int kTempTries = 100;       // names tried before giving up on a directory
constexpr size_t kTempBaseMax = 200;  // characters of the name kept in the temporary's

// Notes the first failure of an output: errno, or EIO when the call said nothing.
void failed(OutputFile& out) {
  if (!out.error) out.error = errno ? errno : EIO;
}

// ".NAME.1a2b3c4d" in NAME's directory: hidden, and recognisably NAME's.
std::string tempName(const std::string& name, unsigned long tag) {
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.size() > kTempBaseMax) base.resize(kTempBaseMax);
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08lx", tag & 0xFFFFFFFFUL);
  return dir + "." + base + suffix;
}

unsigned long randomTag() {
  unsigned long tag = 0;
  if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof tag)) {
    static unsigned long counter = 0;
    tag = static_cast<unsigned long>(getpid()) * 2654435761UL + static_cast<unsigned long>(std::time(nullptr)) +
          ++counter * 40503UL;
  }
  return tag;
}

// Flushes, syncs and closes the temporary; whether all of it reached the disk.
bool finish(OutputFile& out) {
  if (!out.f) return false;
  if (std::fflush(out.f) != 0 || std::ferror(out.f)) failed(out);
  if (!out.error && fdatasync(fileno(out.f)) != 0) failed(out);
  if (std::fclose(out.f) != 0) failed(out);
  out.f = nullptr;
  return !out.error;
}

// Puts a finished temporary in place, or removes it and names the file.
bool place(OutputFile& out, bool complete) {
  if (complete && std::rename(out.temp.c_str(), out.name.c_str()) == 0) {
    out.temp.clear();
    return true;
  }
  if (complete) failed(out);
  unlink(out.temp.c_str());
  out.temp.clear();
  if (out.line == FailureLine::kPrinted) std::fprintf(stderr, "Cannot write %s\n", out.name.c_str());
  return false;
}
}  // namespace

OutputFile createFile(const char* name, FailureLine line) {
  OutputFile out;
  out.name = name;
  out.line = line;
  // O_EXCL makes the temporary a new file: a name that is there already, a symbolic
  // link included, is never opened; another name is tried.
  int fd = -1;
  for (int i = 0; i < kTempTries && fd < 0; ++i) {
    out.temp = tempName(out.name, randomTag());
    fd = open(out.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0 && !(out.f = fdopen(fd, "w"))) {
    int why = errno;
    close(fd);
    unlink(out.temp.c_str());
    errno = why;
  }
  if (!out.f) {
    out.error = errno ? errno : EIO;
    out.temp.clear();
    if (line == FailureLine::kPrinted) std::fprintf(stderr, "Cannot create %s\n", name);
  }
  errno = 0;  // a failure of the writing that follows is told by its own errno
  return out;
}

bool closeFile(OutputFile& out) {
  if (!out.f) return false;  // never made: createFile said so
  return place(out, finish(out));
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
    if (whole && lstat(out->name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      out->error = EISDIR;
      whole = false;
    }
  }
  // A file put aside for its partner's failure carries that failure.
  if (!whole) first.error = second.error = first.error ? first.error : second.error;
  bool placed = place(first, whole);
  if (!placed && !second.error) second.error = first.error;
  return place(second, placed) && placed;
}

void discardFile(OutputFile& out) {
  if (out.f) std::fclose(out.f);
  out.f = nullptr;
  if (!out.temp.empty()) unlink(out.temp.c_str());
  out.temp.clear();
}

size_t readWhole(const char* name, unsigned char* b, size_t n) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return 0;
  size_t got = std::fread(b, 1, n, f);
  std::fclose(f);
  return got;
}

const char* ctimeText() {
  static char buf[32];  // ctime_r needs 26
  std::time_t now = std::time(nullptr);
  if (!ctime_r(&now, buf)) return "??? ??? ?? ??:??:?? ????\n";
  return buf;
}

TextOut::TextOut(const char* p) : out(createFile(p)) {}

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
  if (out.f && !buf.empty() && !out.error && std::fwrite(buf.data(), 1, buf.size(), out.f) != buf.size())
    failed(out);
  buf.clear();
}

bool TextOut::close() {
  if (closed) return written;
  drain();
  closed = true;
  written = closeFile(out);
  return written;
}
