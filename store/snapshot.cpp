#include "store/snapshot.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "store/layout.h"
#include "store/paths.h"
#include "store/recorddocuments.h"
#include "store/storefs.h"
#include "store/storeio.h"
#include "store/wholefiles.h"

namespace {
constexpr size_t kBlock = 1 << 20;  // bytes read from a file, or written to the archive, at a time

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return *end || n < 0 || n > 10000 ? fallback : static_cast<int>(n);
}

std::string errorText(int error) { return std::strerror(error ? error : EIO); }

std::string nowText(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

bool isDirectory(StoreFs& fs, const std::string& path) {
  struct stat st;
  return fs.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The regular files below dir/folder, as paths relative to dir, sorted; hidden ones only
// where `hidden` is set. Links, pipes and devices are passed over: a snapshot holds files.
void filesBelow(StoreFs& fs, const std::string& dir, const std::string& folder, bool hidden,
                std::vector<std::string>& out) {
  std::vector<std::string> all, names;
  if (!fs.listDir(storePath(dir, folder).c_str(), all)) return;
  for (const std::string& n : all)
    if (!(!hidden && n[0] == '.') && n.find('\n') == std::string::npos) names.push_back(n);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string rel = folder + "/" + n;
    struct stat st;
    if (fs.lstat(storePath(dir, rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) filesBelow(fs, dir, rel, hidden, out);
    else if (S_ISREG(st.st_mode)) out.push_back(rel);
  }
}

std::string headText(const SnapshotHead& h) {
  std::string s = "QUORBANEL SNAPSHOT 1\ntaken " + h.taken + "\nreason " + h.reason + "\n";
  for (const std::string& line : h.clearOf) s += "erased " + line + "\n";
  return s;
}

void parseHead(const std::string& text, SnapshotHead* h) {
  *h = {};
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("taken ", 0) == 0) h->taken = line.substr(6);
    else if (line.rfind("reason ", 0) == 0) h->reason = line.substr(7);
    else if (line.rfind("erased ", 0) == 0) h->clearOf.push_back(line.substr(7));
  }
}

// The archive's bytes go through the store's seam, so that a power cut can be tried at
// each of them.
struct Sink {
  StoreFs* fs = nullptr;
  int fd = -1;
  long at = 0;
  int error = 0;
};
la_ssize_t sinkWrite(struct archive* a, void* c, const void* buf, size_t n) {
  auto* s = static_cast<Sink*>(c);
  if (!writeFully(*s->fs, s->fd, buf, static_cast<long>(n), s->at)) {
    s->error = errno ? errno : EIO;
    archive_set_error(a, s->error, "write failed");
    return -1;
  }
  s->at += static_cast<long>(n);
  return static_cast<la_ssize_t>(n);
}
int sinkNothing(struct archive*, void*) { return ARCHIVE_OK; }

std::string hex8(unsigned v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}
}  // namespace

KeepRule keepSettings() {
  KeepRule k;
  k.daily = setting("QUORBANEL_KEEP_DAILY", k.daily);
  k.weekly = setting("QUORBANEL_KEEP_WEEKLY", k.weekly);
  k.last = setting("QUORBANEL_KEEP_LAST", k.last);
  return k;
}

bool autoSnapshotsOn() {
  const char* v = std::getenv("QUORBANEL_SNAPSHOTS");
  return !(v && std::strcmp(v, "off") == 0);
}

int holdSnapshotMarker(StoreFs& fs, const std::string& dir) {
  std::string path = dir + "/" + kSnapshotMarker;
  int fd = fs.open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (fs.lock(fd, LOCK_EX | LOCK_NB) != 0) {
    fs.close(fd);
    return -1;
  }
  return fd;
}

bool snapshotUnderWay(StoreFs& fs, const std::string& dir) {
  std::string path = dir + "/" + kSnapshotMarker;
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = fs.lock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  fs.close(fd);
  return held;
}

bool snapshotName(const std::string& name, std::string* day) {
  // YYYY-MM-DD_HHMMSS_reason, the reason lower-case letters, a "-N" after it when two
  // were taken in one second.
  if (name.size() < 19) return false;
  for (size_t i = 0; i < 17; ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(name[i]));
    if ((i == 4 || i == 7) ? name[i] != '-' : i == 10 ? name[i] != '_' : !digit) return false;
  }
  if (name[17] != '_') return false;
  for (size_t i = 18; i < name.size(); ++i)
    if (!std::islower(static_cast<unsigned char>(name[i])) && !std::isdigit(static_cast<unsigned char>(name[i])) &&
        name[i] != '-')
      return false;
  if (day) *day = name.substr(0, 10);
  return true;
}

std::vector<SnapshotEntry> listSnapshots(StoreFs& fs, const std::string& folder) {
  std::vector<SnapshotEntry> v;
  std::vector<std::string> entries;
  if (!fs.listDir(folder.c_str(), entries)) return v;
  std::string suffix = kSnapshotSuffix;
  for (const std::string& n : entries) {
    if (n.size() <= suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    std::string name = n.substr(0, n.size() - suffix.size());
    struct stat st;
    std::string path = folder + "/" + n;
    if (!snapshotName(name) || fs.lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    v.push_back({name, path, static_cast<long>(st.st_size)});
  }
  std::sort(v.begin(), v.end(), [](const SnapshotEntry& a, const SnapshotEntry& b) { return a.name < b.name; });
  return v;
}

std::vector<std::string> erasureLines(StoreFs& fs, const std::string& dir) {
  std::vector<std::string> lines;
  std::string text;
  if (!readWholeFile(fs, dir + "/" + kErasureLog, text)) return lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

int erasedRecord(const std::string& line) {
  size_t sp = line.find_last_of(' ');
  std::string n = sp == std::string::npos ? line : line.substr(sp + 1);
  char* end = nullptr;
  long r = std::strtol(n.c_str(), &end, 10);
  return !n.empty() && *end == 0 && r >= 1 && r <= kMaxRecords ? static_cast<int>(r) : 0;
}

std::set<int> erasedSince(const SnapshotHead& head, const std::vector<std::string>& log) {
  std::multiset<std::string> clear(head.clearOf.begin(), head.clearOf.end());
  std::set<int> erased;
  for (const std::string& line : log) {
    auto it = clear.find(line);
    if (it != clear.end()) clear.erase(it);  // a line twice in the log needs two in the head
    else if (int r = erasedRecord(line)) erased.insert(r);
  }
  return erased;
}

// ---- writing

struct SnapshotWriter::Impl {
  StoreFs* fs = nullptr;
  std::string path, temp;
  Sink sink;
  struct archive* a = nullptr;
  std::string sums;
  unsigned long crc = 0;
  long size = 0, wrote = 0;
  std::string memberPath;
  bool done = false;
};

SnapshotWriter::SnapshotWriter(StoreFs& fs, const std::string& path, const SnapshotHead& head) : impl(new Impl) {
  impl->fs = &fs;
  impl->sink.fs = &fs;
  impl->path = path;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char tag[16];
  std::snprintf(tag, sizeof tag, ".%08lx",
                static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(std::time(nullptr)));
  impl->temp = folder + "/." + base + tag;
  fs.unlink(impl->temp.c_str());
  impl->sink.fd = fs.open(impl->temp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (impl->sink.fd < 0) {
    why = "cannot create " + impl->temp + ": " + errorText(errno);
    return;
  }
  fs.resize(impl->sink.fd, 0);
  impl->a = archive_write_new();
  archive_write_set_format_pax_restricted(impl->a);
  archive_write_add_filter_zstd(impl->a);
  archive_write_set_filter_option(impl->a, "zstd", "compression-level", "1");
  archive_write_set_bytes_per_block(impl->a, static_cast<int>(kBlock));
  archive_write_set_bytes_in_last_block(impl->a, 1);
  if (archive_write_open(impl->a, &impl->sink, sinkNothing, sinkWrite, sinkNothing) != ARCHIVE_OK) {
    why = "cannot write " + impl->temp + ": " + archive_error_string(impl->a);
    return;
  }
  std::string text = headText(head);
  SnapshotMember m{kSnapshotHead, static_cast<long>(text.size()), static_cast<long>(std::time(nullptr))};
  if (!(begin(m) && data(reinterpret_cast<const unsigned char*>(text.data()), text.size()) && end()) && why.empty())
    why = "cannot write " + impl->temp;
}

SnapshotWriter::~SnapshotWriter() {
  if (impl->a) archive_write_free(impl->a);
  if (impl->sink.fd >= 0) impl->fs->close(impl->sink.fd);
  if (!impl->done && !impl->temp.empty()) impl->fs->unlink(impl->temp.c_str());
  delete impl;
}

bool SnapshotWriter::begin(const SnapshotMember& m) {
  if (!why.empty()) return false;
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, m.path.c_str());
  archive_entry_set_size(e, m.size);
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_mtime(e, m.mtime, 0);
  bool ok = archive_write_header(impl->a, e) == ARCHIVE_OK;
  archive_entry_free(e);
  if (!ok) {
    why = "cannot write " + impl->temp + ": " + errorText(impl->sink.error);
    return false;
  }
  impl->memberPath = m.path;
  impl->crc = crc32(0, nullptr, 0);
  impl->size = m.size;
  impl->wrote = 0;
  return true;
}

bool SnapshotWriter::data(const unsigned char* p, size_t n) {
  if (!why.empty()) return false;
  if (impl->wrote + static_cast<long>(n) > impl->size) {
    why = impl->memberPath + " grew while the snapshot was taken";
    return false;
  }
  impl->crc = crc32(impl->crc, p, static_cast<uInt>(n));
  impl->wrote += static_cast<long>(n);
  for (size_t done = 0; done < n;) {
    la_ssize_t w = archive_write_data(impl->a, p + done, n - done);
    if (w <= 0) {
      why = "cannot write " + impl->temp + ": " + errorText(impl->sink.error);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool SnapshotWriter::end() {
  if (!why.empty()) return false;
  if (impl->wrote != impl->size) {
    why = impl->memberPath + " shrank while the snapshot was taken";
    return false;
  }
  impl->sums +=
      hex8(static_cast<unsigned>(impl->crc)) + " " + std::to_string(impl->size) + " " + impl->memberPath + "\n";
  return true;
}

bool SnapshotWriter::finish() {
  if (!why.empty()) return false;
  std::string sums = impl->sums;
  SnapshotMember m{kSnapshotSums, static_cast<long>(sums.size()), static_cast<long>(std::time(nullptr))};
  if (!begin(m) || !data(reinterpret_cast<const unsigned char*>(sums.data()), sums.size())) return false;
  if (archive_write_close(impl->a) != ARCHIVE_OK) {
    why = "cannot write " + impl->temp + ": " + errorText(impl->sink.error);
    return false;
  }
  size_t slash = impl->path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : impl->path.substr(0, slash);
  StoreFs& fs = *impl->fs;
  if (!syncFd(fs, impl->sink.fd) || fs.rename(impl->temp.c_str(), impl->path.c_str()) != 0 ||
      fs.syncDir(folder.c_str()) != 0) {
    why = "cannot write " + impl->path + ": " + errorText(errno);
    return false;
  }
  impl->done = true;
  return true;
}

std::string takeSnapshot(StoreFs& fs, const std::string& dir, const std::string& folder, const std::string& reason,
                         std::string* name) {
  if (!isDirectory(fs, folder) && fs.mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return "cannot make " + folder + ": " + errorText(errno);
  if (!isDirectory(fs, folder)) return folder + " is not a folder";
  std::string stamp = nowText("%Y-%m-%d_%H%M%S");
  *name = stamp + "_" + reason;
  for (int n = 2; fs.access((folder + "/" + *name + kSnapshotSuffix).c_str(), F_OK) == 0; ++n)
    *name = stamp + "_" + reason + "-" + std::to_string(n);
  // The store's folder whole, the record file first (a purge reads its count before the
  // files it changes by it); the user's folders without hidden temporaries.
  std::vector<std::string> files;
  filesBelow(fs, dir, kStoreDir, true, files);
  auto records = std::find(files.begin(), files.end(), std::string(kRecordFile));
  if (records != files.end()) std::rotate(files.begin(), records, records + 1);
  for (const std::string& f : userFiles(fs, dir)) files.push_back(f);
  SnapshotHead head{nowText("%Y-%m-%d %H:%M:%S"), reason, erasureLines(fs, dir)};
  SnapshotWriter w(fs, folder + "/" + *name + kSnapshotSuffix, head);
  std::vector<unsigned char> buf(kBlock);
  for (const std::string& rel : files) {
    if (!w.problem().empty()) break;
    std::string path = dir + "/" + rel;
    int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) fs.close(fd);
      if (errno == ENOENT) continue;  // gone since the folder was read
      return "cannot read " + rel + ": " + errorText(errno);
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // a hint only: no harm where fd is no system descriptor
    bool ok = w.begin({rel, static_cast<long>(st.st_size), static_cast<long>(st.st_mtime)});
    for (long at = 0; ok;) {
      ssize_t n = fs.pread(fd, buf.data(), buf.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int error = errno;
        fs.close(fd);
        return "cannot read " + rel + ": " + errorText(error);
      }
      if (n == 0) break;
      ok = w.data(buf.data(), static_cast<size_t>(n));
      at += n;
    }
    fs.close(fd);
    if (ok) w.end();
  }
  if (!w.finish()) return w.problem();
  return "";
}

std::vector<std::string> userFiles(StoreFs& fs, const std::string& dir) {
  std::vector<std::string> files;
  for (const char* f : kSnapshotFolders)
    if (std::string(f) != kStoreDir) filesBelow(fs, dir, f, false, files);
  return files;
}

std::vector<std::string> rotateSnapshots(StoreFs& fs, const std::string& folder, const KeepRule& keep,
                                         const std::string& spare) {
  std::vector<SnapshotEntry> all = listSnapshots(fs, folder);
  std::vector<bool> kept(all.size(), false);
  std::set<std::string> days, weeks;
  int last = 0;
  for (size_t i = all.size(); i-- > 0;) {  // newest first
    std::string day;
    snapshotName(all[i].name, &day);
    std::tm tm{};
    tm.tm_year = std::atoi(day.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(day.substr(5, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(day.substr(8, 2).c_str());
    tm.tm_hour = 12;
    std::mktime(&tm);
    char week[16];
    std::strftime(week, sizeof week, "%G-%V", &tm);
    if (last < keep.last) kept[i] = true, ++last;
    if (!days.count(day) && static_cast<int>(days.size()) < keep.daily) kept[i] = true, days.insert(day);
    if (!weeks.count(week) && static_cast<int>(weeks.size()) < keep.weekly) kept[i] = true, weeks.insert(week);
    if (all[i].name == spare) kept[i] = true;
  }
  std::vector<std::string> removed;
  for (size_t i = 0; i < all.size(); ++i)
    if (!kept[i] && fs.unlink(all[i].path.c_str()) == 0) removed.push_back(all[i].name);
  if (!removed.empty()) fs.syncDir(folder.c_str());
  return removed;
}

bool snapshotBeforeWork(StoreFs& fs, const std::string& dir, const char* reason) {
  if (!autoSnapshotsOn()) return true;
  std::string name, folder = storePath(dir, kSnapshotFolder);
  std::string why = takeSnapshot(fs, dir, folder, reason, &name);
  if (!why.empty()) {
    std::fprintf(stderr, "No snapshot taken before the %s: %s\n", reason, why.c_str());
    return false;
  }
  rotateSnapshots(fs, folder, keepSettings());
  return true;
}

// ---- reading

namespace {
// The archive's bytes read through the seam.
struct Source {
  StoreFs* fs;
  int fd;
  long at = 0;
  std::vector<unsigned char> buf = std::vector<unsigned char>(kBlock);
};
la_ssize_t sourceRead(struct archive* a, void* c, const void** block) {
  auto* s = static_cast<Source*>(c);
  for (;;) {
    ssize_t n = s->fs->pread(s->fd, s->buf.data(), s->buf.size(), s->at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      archive_set_error(a, errno, "read failed");
      return -1;
    }
    s->at += n;
    *block = s->buf.data();
    return n;
  }
}

struct Reader {
  struct archive* a = archive_read_new();
  Source source;
  Reader(StoreFs& fs, const std::string& path) : source{&fs, fs.open(path.c_str(), O_RDONLY | O_CLOEXEC)} {
    archive_read_support_filter_zstd(a);
    archive_read_support_format_tar(a);
    open = source.fd >= 0 && archive_read_open(a, &source, nullptr, sourceRead, nullptr) == ARCHIVE_OK;
  }
  ~Reader() {
    archive_read_free(a);
    if (source.fd >= 0) source.fs->close(source.fd);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  bool open = false;
  std::string error() const {
    const char* e = archive_error_string(a);
    return e ? e : "not a snapshot";
  }
  // The rest of the current member as text (a small one: the head or the checksums).
  std::string text() {
    std::string s;
    char b[65536];
    for (la_ssize_t n; (n = archive_read_data(a, b, sizeof b)) > 0;) s.append(b, static_cast<size_t>(n));
    return s;
  }
};
}  // namespace

bool readSnapshotHead(StoreFs& fs, const std::string& path, SnapshotHead* head) {
  Reader r(fs, path);
  archive_entry* e;
  if (!r.open || archive_read_next_header(r.a, &e) != ARCHIVE_OK ||
      kSnapshotHead != std::string(archive_entry_pathname(e)))
    return false;
  std::string text = r.text();
  if (text.rfind("QUORBANEL SNAPSHOT 1\n", 0) != 0) return false;
  parseHead(text, head);
  return true;
}

std::string readSnapshot(StoreFs& fs, const std::string& path, SnapshotHead* head, const SnapshotVisit& visit) {
  Reader r(fs, path);
  if (!r.open) return r.error();
  archive_entry* e;
  if (archive_read_next_header(r.a, &e) != ARCHIVE_OK || kSnapshotHead != std::string(archive_entry_pathname(e)))
    return "not a snapshot: its first member is not " + std::string(kSnapshotHead);
  std::string headBytes = r.text();
  if (headBytes.rfind("QUORBANEL SNAPSHOT 1\n", 0) != 0) return "not a snapshot of this format";
  parseHead(headBytes, head);
  // What each member was found to hold: its checksum and size.
  std::map<std::string, std::pair<unsigned, long>> found;
  found[kSnapshotHead] = {
      static_cast<unsigned>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(headBytes.data()),
                                  static_cast<uInt>(headBytes.size()))),
      static_cast<long>(headBytes.size())};
  std::string sums;
  bool sawSums = false;
  for (int rc; (rc = archive_read_next_header(r.a, &e)) != ARCHIVE_EOF;) {
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return "damaged: " + r.error();
    std::string name = archive_entry_pathname(e);
    if (sawSums) return "damaged: " + name + " after the checksums";
    if (name == kSnapshotSums) {
      sums = r.text();
      sawSums = true;
      continue;
    }
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos || found.count(name))
      return "damaged: a member named \"" + name + "\"";
    SnapshotMember m{name, static_cast<long>(archive_entry_size(e)), static_cast<long>(archive_entry_mtime(e))};
    bool take = visit.begin ? visit.begin(m) : false;
    unsigned long crc = crc32(0, nullptr, 0);
    long size = 0;
    const void* block;
    size_t n;
    la_int64_t offset;
    for (int d; (d = archive_read_data_block(r.a, &block, &n, &offset)) != ARCHIVE_EOF;) {
      if (d != ARCHIVE_OK && d != ARCHIVE_WARN) return "damaged: " + name + ": " + r.error();
      if (offset != size) return "damaged: " + name + " has a hole";
      crc = crc32(crc, static_cast<const Bytef*>(block), static_cast<uInt>(n));
      size += static_cast<long>(n);
      if (take && !visit.data(static_cast<const unsigned char*>(block), n)) return "stopped";
    }
    if (take && visit.end && !visit.end()) return "stopped";
    found[name] = {static_cast<unsigned>(crc), size};
  }
  if (!sawSums) return "damaged: cut short (no " + std::string(kSnapshotSums) + " at its end)";
  std::set<std::string> listed;
  for (size_t at = 0; at < sums.size();) {
    size_t end = sums.find('\n', at);
    if (end == std::string::npos) return "damaged: the checksums are cut short";
    std::string line = sums.substr(at, end - at);
    at = end + 1;
    unsigned crc = 0;
    long size = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%8x %ld %n", &crc, &size, &used) != 2 || used <= 0)
      return "damaged: a checksum line reads \"" + line + "\"";
    std::string name = line.substr(static_cast<size_t>(used));
    listed.insert(name);
    auto it = found.find(name);
    if (it == found.end()) return "damaged: " + name + " is listed but missing";
    if (it->second.second != size)
      return "damaged: " + name + " holds " + std::to_string(it->second.second) + " bytes, not " +
             std::to_string(size);
    if (it->second.first != crc) return "damaged: " + name + " does not match its checksum";
  }
  for (const auto& [name, sum] : found)
    if (!listed.count(name)) return "damaged: " + name + " has no checksum";
  return "";
}

// ---- the purge

SnapshotPurge::SnapshotPurge(std::set<int> erasedRecords, SnapshotVisit next)
    : erased(std::move(erasedRecords)), out(std::move(next)) {}

SnapshotVisit SnapshotPurge::visit() {
  return {[this](const SnapshotMember& m) { return begin(m); },
          [this](const unsigned char* p, size_t n) { return data(p, n); }, [this] { return end(); }};
}

namespace {
bool under(const std::string& path, const char* folder) {
  size_t n = std::strlen(folder);
  return path.size() > n && path.compare(0, n, folder) == 0 && path[n] == '/';
}
// "geo/geolst3.dat" and "key/keylst0.txt": the target lists (numbers, or text).
bool listFile(const std::string& path, const char* ext) {
  std::string base = path.substr(path.rfind('/') + 1);
  bool list = (under(path, "geo") && base.rfind("geolst", 0) == 0) ||
              (under(path, "key") && base.rfind("keylst", 0) == 0);
  return list && base.size() > 4 && base.compare(base.size() - 4, 4, ext) == 0;
}
}  // namespace

bool SnapshotPurge::begin(const SnapshotMember& m) {
  member = m;
  at = 0;
  held.clear();
  if (erased.empty()) {
    kind = Kind::kPlain;
    return out.begin(m);
  }
  for (int r : erased)
    if (m.path == documentName(kNotesDocument, r) || dossierOf(m.path, r)) return false;
  if (under(m.path, "reports") && m.path != kErasureLog) return false;  // listings that may quote the records
  // A journal a start set aside is never put back, and may be damaged past reading its
  // ranges: it may hold an erased record's old bytes, and goes.
  if (m.path.rfind(kJournalSetAside, 0) == 0) return false;
  kind = m.path == kRecordFile                                                               ? Kind::kRecords
         : m.path == kNameIndexFile || m.path == kPostIndexFile || m.path == kPhoneIndexFile ? Kind::kIndex
         : m.path == kDeletedFile                                                            ? Kind::kDeleted
         : m.path == kJournalFile                                                            ? Kind::kJournal
         : listFile(m.path, ".dat")                                                          ? Kind::kListNumbers
         : listFile(m.path, ".txt")                                                          ? Kind::kListText
                                                                                             : Kind::kPlain;
  if (kind == Kind::kPlain || kind == Kind::kRecords) return out.begin(m);
  return true;  // the others are held whole and begin downstream at their end, with their new size
}

bool SnapshotPurge::data(const unsigned char* p, size_t n) {
  if (kind == Kind::kPlain) return out.data(p, n);
  if (kind != Kind::kRecords) {
    held.insert(held.end(), p, p + n);
    return true;
  }
  // The record file streams through: each erased slot inside this block is cleared.
  std::vector<unsigned char> b(p, p + n);
  long from = at, to = at + static_cast<long>(n);
  for (long i = from; i < std::min(to, 4L); ++i) countBytes[i] = p[i - from];
  if (recordCount < 0 && to >= 4) recordCount = static_cast<long>(getBE32(countBytes));
  for (int r : erased) {
    long s = recordAt(r), e = s + kSlot;
    if (e <= from || s >= to) continue;
    for (long i = std::max(s, from); i < std::min(e, to); ++i) b[static_cast<size_t>(i - from)] = 0;
    if (s >= from && s < to && r <= recordCount) b[static_cast<size_t>(s - from)] = kDeletedFlag;
  }
  at = to;
  return out.data(b.data(), b.size());
}

void SnapshotPurge::purgeIndex() {
  long entries = static_cast<long>(held.size()) / kEntry;
  if (entries < 1) return;
  long count = std::min<long>(getBE32(held.data()), entries - 1);
  auto recOf = [&](long j) { return static_cast<int>(getBE32(&held[static_cast<size_t>(j * kEntry + kEntryRec)])); };
  long kept = 0;
  for (long j = 1; j <= count; ++j)
    if (!erased.count(recOf(j))) {
      ++kept;
      if (kept != j)
        std::memmove(&held[static_cast<size_t>(kept * kEntry)], &held[static_cast<size_t>(j * kEntry)], kEntry);
    }
  for (long j = kept + 1; j < entries; ++j)  // the freed places, and stale copies past the count
    if (j <= count || erased.count(recOf(j))) std::memset(&held[static_cast<size_t>(j * kEntry)], 0, kEntry);
  putBE32(held.data(), static_cast<unsigned>(kept));
}

void SnapshotPurge::purgeDeleted() {
  if (held.size() < kDeletedEntry) return;
  long count = getBE32(held.data());
  long capacity = static_cast<long>(held.size()) / kDeletedEntry - 1;
  if (count < 0 || count > capacity) return;  // damaged: a repair after the restore rebuilds it
  std::set<int> listed;
  for (long j = 1; j <= count; ++j)
    listed.insert(static_cast<int>(getBE32(&held[static_cast<size_t>(j * kDeletedEntry)])));
  for (int r : erased) {
    if (r > recordCount || listed.count(r)) continue;
    if (count == capacity) {
      held.resize(held.size() + kDeletedGrowth, 0);
      capacity += kDeletedGrowth / kDeletedEntry;
    }
    ++count;
    putBE32(&held[static_cast<size_t>(count * kDeletedEntry)], static_cast<unsigned>(r));
  }
  putBE32(held.data(), static_cast<unsigned>(count));
}

void SnapshotPurge::purgeJournal() {
  // The kept ranges of a journal left pending: the bytes of an erased slot, and index
  // entries naming one, are zeroed. Its checksum no longer matches, so the next start
  // sets it aside instead of putting it back, and its check shows what the store holds.
  if (held.size() < static_cast<size_t>(kJournalHeader)) return;
  auto get64 = [&](size_t at) {
    return static_cast<long>(static_cast<unsigned long>(getBE32(&held[at])) << 32 | getBE32(&held[at + 4]));
  };
  long body = get64(kJournalBodyAt);
  long end = std::min<long>(static_cast<long>(held.size()), kJournalHeader + std::max(0L, body));
  for (long at = kJournalHeader; at + kJournalRangeHead <= end;) {
    unsigned file = getBE32(&held[static_cast<size_t>(at)]);
    long offset = get64(static_cast<size_t>(at + 8)), n = get64(static_cast<size_t>(at + 16));
    long data = at + kJournalRangeHead;
    if (offset < 0 || n < 0 || n > end - data) break;
    for (int r : erased) {
      if (file == 0) {
        long s = std::max(offset, recordAt(r)), e = std::min(offset + n, recordAt(r) + kSlot);
        for (long i = s; i < e; ++i)
          held[static_cast<size_t>(data + i - offset)] = i == recordAt(r) ? kDeletedFlag : 0;
      }
    }
    if (file >= 1 && file <= 3)
      for (long j = (offset + kEntry - 1) / kEntry; (j + 1) * kEntry <= offset + n; ++j) {
        size_t e = static_cast<size_t>(data + j * kEntry - offset);
        if (erased.count(static_cast<int>(getBE32(&held[e + kEntryRec])))) std::memset(&held[e], 0, kEntry);
      }
    at = data + n;
  }
}

std::vector<unsigned char> listNumbersWithout(const std::vector<unsigned char>& held, const std::set<int>& erased) {
  if (held.size() < 4) return held;
  std::vector<unsigned char> keep(held.begin(), held.begin() + 4);
  long count = getBE32(held.data());
  long words = static_cast<long>(held.size()) / 4;
  long n = 1;
  for (long j = 1; j < words; ++j) {
    int r = static_cast<int>(getBE32(&held[static_cast<size_t>(4 * j)]));
    if (j < count && erased.count(r)) continue;
    keep.insert(keep.end(), held.begin() + 4 * j, held.begin() + 4 * j + 4);
    if (j < count) ++n;
  }
  keep.insert(keep.end(), held.begin() + 4 * words, held.end());  // stray bytes as they were
  if (count >= 1) putBE32(keep.data(), static_cast<unsigned>(n));
  return keep;
}

std::vector<unsigned char> listTextWithout(const std::vector<unsigned char>& held, const std::set<int>& erased) {
  // Each line ends in the record number it lists.
  std::vector<unsigned char> keep;
  for (size_t at = 0; at < held.size();) {
    size_t e = at;
    while (e < held.size() && held[e] != '\n') ++e;
    size_t d = e;
    while (d > at && std::isdigit(held[d - 1])) --d;
    std::string digits(held.begin() + static_cast<long>(d), held.begin() + static_cast<long>(e));
    bool drop = !digits.empty() && digits.size() < 9 && erased.count(std::atoi(digits.c_str()));
    size_t next = e < held.size() ? e + 1 : e;
    if (!drop) keep.insert(keep.end(), held.begin() + static_cast<long>(at), held.begin() + static_cast<long>(next));
    at = next;
  }
  return keep;
}

bool targetListFile(const std::string& path, const char* ext) { return listFile(path, ext); }

bool dossierOf(const std::string& path, int r) {
  std::string first = documentName(kDossierDocument, r);
  if (path == first) return true;
  std::string stem = first.substr(0, first.size() - 4) + "-";
  if (path.size() <= stem.size() + 4 || path.compare(0, stem.size(), stem) != 0 ||
      path.compare(path.size() - 4, 4, ".odt") != 0)
    return false;
  std::string n = path.substr(stem.size(), path.size() - stem.size() - 4);
  return n.find_first_not_of("0123456789") == std::string::npos;
}

void SnapshotPurge::purgeListNumbers() { held = listNumbersWithout(held, erased); }

void SnapshotPurge::purgeListText() { held = listTextWithout(held, erased); }

bool SnapshotPurge::end() {
  switch (kind) {
    case Kind::kPlain:
    case Kind::kRecords: return out.end();
    case Kind::kIndex: purgeIndex(); break;
    case Kind::kDeleted: purgeDeleted(); break;
    case Kind::kJournal: purgeJournal(); break;
    case Kind::kListNumbers: purgeListNumbers(); break;
    case Kind::kListText: purgeListText(); break;
  }
  SnapshotMember m = member;
  m.size = static_cast<long>(held.size());
  if (!out.begin(m)) return true;
  return out.data(held.data(), held.size()) && out.end();
}
