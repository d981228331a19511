#include "store/identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/bigendian.h"
#include "store/paths.h"
#include "store/store.h"
#include "store/storefs.h"
#include "store/storeio.h"

namespace {
void put64(unsigned char* p, uint64_t v) {
  putBE32(p, static_cast<unsigned>(v >> 32));
  putBE32(p + 4, static_cast<unsigned>(v));
}
uint64_t get64(const unsigned char* p) { return static_cast<uint64_t>(getBE32(p)) << 32 | getBE32(p + 4); }

unsigned crcOf(const unsigned char* p, long n) { return static_cast<unsigned>(crc32(0, p, static_cast<uInt>(n))); }

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace

bool StoreIdentity::known() const {
  for (unsigned char b : id)
    if (b) return true;
  return false;
}

namespace {
// The header of the identity file open at fd.
IdentityRead headerOf(StoreFs& fs, int fd, StoreIdentity* identity) {
  *identity = {};
  struct stat st;
  if (fs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return IdentityRead::kFailed;
  }
  unsigned char b[kIdentityBytes];
  long got = readFully(fs, fd, b, kIdentityBytes, 0);
  if (got != kIdentityBytes || std::memcmp(b, "QBID", 4) != 0 ||
      getBE32(b + kIdentityCrcAt) != crcOf(b, kIdentityCrcAt))
    return IdentityRead::kDamaged;
  std::memcpy(identity->id.data(), b + kIdentityAt, kIdentityLength);
  identity->state = get64(b + kIdentityStateAt);
  if (!identity->known()) return IdentityRead::kDamaged;
  return IdentityRead::kFound;
}
}  // namespace

IdentityRead readIdentity(StoreFs& fs, const std::string& path, StoreIdentity* identity) {
  *identity = {};
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? IdentityRead::kMissing : IdentityRead::kFailed;
  IdentityRead found = headerOf(fs, fd, identity);
  int why = errno;
  fs.close(fd);
  errno = why;
  return found;
}

StoreIdentity newIdentity(StoreFs& fs) {
  StoreIdentity identity;
  for (int half = 0; half < 2; ++half) put64(identity.id.data() + 8 * half, fs.tag());
  if (!identity.known()) identity.id[0] = 1;
  return identity;
}

std::string identityBytes(const StoreIdentity& identity) {
  unsigned char b[kIdentityBytes] = {'Q', 'B', 'I', 'D'};
  std::memcpy(b + kIdentityAt, identity.id.data(), kIdentityLength);
  put64(b + kIdentityStateAt, identity.state);
  putBE32(b + kIdentityCrcAt, crcOf(b, kIdentityCrcAt));
  return std::string(reinterpret_cast<const char*>(b), kIdentityBytes);
}

bool writeIdentity(StoreFs& fs, const std::string& path, const StoreIdentity& identity, bool keepEntries) {
  bool made = false;
  int fd = fs.open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = fs.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    made = fd >= 0;
  }
  if (fd < 0) return false;
  struct stat st;
  std::string bytes = identityBytes(identity);
  // One write inside the first sector: a power cut leaves the old bytes or the new ones.
  bool ok = fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeFully(fs, fd, bytes.data(), kIdentityBytes, 0) &&
            (keepEntries || st.st_size <= kIdentityBytes || fs.resize(fd, kIdentityBytes) == 0) && syncFd(fs, fd);
  int why = errno;
  fs.close(fd);
  if (ok && made) ok = fs.syncDir(parentOf(path).c_str()) == 0;
  if (!ok && why) errno = why;
  return ok;
}

std::string identityText(const StoreIdentity& identity) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : identity.id) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

namespace {
constexpr uint32_t kGenerationBits = 28;  // the UUID's last 48 bits: the record (20 bits), the generation (28)
constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
static_assert(kMaxRecords < (1 << 20), "a record number fits its 20 bits of the UID");

// The sixteen bytes of a UID: the identity's first ten with the version and variant
// set, then the record number and the generation.
void uuidBytes(const StoreIdentity& store, int r, uint32_t generation, unsigned char u[16]) {
  std::memcpy(u, store.id.data(), 10);
  u[6] = static_cast<unsigned char>(0x80 | (u[6] & 0x0F));  // version 8: laid out by its maker
  u[8] = static_cast<unsigned char>(0x80 | (u[8] & 0x3F));  // the variant of RFC 9562
  uint64_t tail = static_cast<uint64_t>(r) << kGenerationBits | (generation & kGenerationMask);
  for (int i = 0; i < 6; ++i) u[10 + i] = static_cast<unsigned char>(tail >> (40 - 8 * i));
}

// Opens the identity file of dir for update and reads its header: -1 when there is
// none to update (errno 0: missing or damaged, so that the store has no identity yet),
// or when it cannot be opened or read (errno set).
int openForUpdate(StoreFs& fs, const std::string& dir, StoreIdentity* identity) {
  int fd = fs.open(storePath(dir, kIdentityFile).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) errno = 0;
    return -1;
  }
  IdentityRead found = headerOf(fs, fd, identity);
  if (found == IdentityRead::kFound) return fd;
  int why = found == IdentityRead::kDamaged ? 0 : errno ? errno : EIO;
  fs.close(fd);
  errno = why;
  return -1;
}
}  // namespace

StoreIdentities readIdentities(StoreFs& fs, const std::string& dir, int records, bool make) {
  StoreIdentities ids;
  ids.entries.assign(static_cast<size_t>(std::max(records, 0)) + 1, RecordIdentity{});
  std::string path = storePath(dir, kIdentityFile);
  IdentityRead found = IdentityRead::kFailed;
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    found = headerOf(fs, fd, &ids.store);
  } else if (errno == ENOENT) {
    found = IdentityRead::kMissing;
    if (make) {
      StoreIdentity made = newIdentity(fs);
      if (writeIdentity(fs, path, made, false)) ids.store = made, found = IdentityRead::kFound;
      else found = IdentityRead::kFailed;
    }
  }
  int why = errno ? errno : EIO;
  if (found != IdentityRead::kFound) {
    ids.problem = std::string(kIdentityFile) + (found == IdentityRead::kMissing ? ": the store has no identity yet"
                                                : found == IdentityRead::kDamaged
                                                    ? ": damaged"
                                                    : std::string(": ") + std::strerror(why));
    ids.store = newIdentity(fs);
    if (fd >= 0) fs.close(fd);
    return ids;
  }
  ids.kept = true;
  if (fd >= 0 && records > 0) {
    std::vector<unsigned char> raw(static_cast<size_t>(kRecordIdentityEntry) * records, 0);
    long at = recordIdentityAt(1), n = static_cast<long>(raw.size());
    for (long done = 0; done < n;) {  // a file shorter than the entries reads as zeros after its end
      ssize_t got = fs.pread(fd, raw.data() + done, static_cast<size_t>(n - done), at + done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += got;
    }
    for (int r = 1; r <= records; ++r) {
      const unsigned char* e = raw.data() + kRecordIdentityEntry * (r - 1L);
      ids.entries[r] = {getBE32(e), getBE32(e + 4), getBE32(e + 8)};
    }
  }
  if (fd >= 0) fs.close(fd);
  return ids;
}

std::string recordUid(const StoreIdentity& store, int r, uint32_t generation) {
  unsigned char u[16];
  uuidBytes(store, r, generation, u);
  char text[48];
  std::snprintf(text, sizeof text, "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
  return text;
}

bool readRecordUid(std::string_view uid, RecordUidParts* parts) {
  constexpr std::string_view kScheme = "urn:uuid:";
  if (uid.size() != kScheme.size() + 36) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uid[i])) != kScheme[i]) return false;
  uid.remove_prefix(kScheme.size());
  unsigned char u[16] = {};
  int k = 0;
  for (size_t i = 0; i < uid.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (uid[i] != '-') return false;
      continue;
    }
    int c = std::tolower(static_cast<unsigned char>(uid[i]));
    if (!std::isxdigit(c)) return false;
    int v = c <= '9' ? c - '0' : c - 'a' + 10;
    u[k / 2] = static_cast<unsigned char>(k % 2 == 0 ? v << 4 : u[k / 2] | v);
    ++k;
  }
  if ((u[6] & 0xF0) != 0x80 || (u[8] & 0xC0) != 0x80) return false;  // not of version 8 and the variant
  uint64_t tail = 0;
  for (int i = 10; i < 16; ++i) tail = tail << 8 | u[i];
  std::memcpy(parts->store, u, 10);
  parts->record = static_cast<int>(tail >> kGenerationBits);
  parts->generation = static_cast<uint32_t>(tail & kGenerationMask);
  return parts->record >= 1 && parts->record <= kMaxRecords;
}

bool parseRecordUid(std::string_view uid, const StoreIdentity& store, int* r, uint32_t* generation) {
  RecordUidParts parts;
  unsigned char mine[16];
  uuidBytes(store, 0, 0, mine);
  if (!readRecordUid(uid, &parts) || std::memcmp(parts.store, mine, 10) != 0) return false;  // another store's
  *r = parts.record;
  *generation = parts.generation;
  return true;
}

bool renewRecordIdentities(StoreFs& fs, const std::string& dir, const std::vector<int>& slots) {
  if (slots.empty()) return true;
  StoreIdentity store;
  int fd = openForUpdate(fs, dir, &store);
  if (fd < 0) return errno == 0;
  bool ok = true;
  for (int r : slots) {
    unsigned char word[4] = {};
    long at = recordIdentityAt(r);
    ssize_t got = fs.pread(fd, word, 4, at);  // past the end: generation 0
    if (got < 0) {
      ok = false;
      break;
    }
    putBE32(word, (getBE32(word) + 1) & kGenerationMask);
    if (!writeFully(fs, fd, word, 4, at)) {
      ok = false;
      break;
    }
  }
  int why = errno;
  if (ok && fs.sync(fd) != 0) ok = false, why = errno;
  fs.close(fd);
  errno = why;
  return ok;
}

bool renewRecordIdentity(Store& store, int r) { return renewRecordIdentities(store.fs, store.dir, {r}); }

namespace {
// The record count in slot 0 of dir's record file, 0 when it cannot be read.
int recordCountOf(StoreFs& fs, const std::string& dir) {
  int fd = fs.open(storePath(dir, kRecordFile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char b[4];
  long got = readFully(fs, fd, b, 4, 0);
  fs.close(fd);
  return got == 4 ? static_cast<int>(std::min<uint32_t>(getBE32(b), kMaxRecords)) : 0;
}
}  // namespace

bool carryRecordIdentities(StoreFs& fs, const std::string& dir, const std::string& staged) {
  int current = recordCountOf(fs, dir), restored = recordCountOf(fs, staged);
  int slots = std::max(current, restored);
  StoreIdentities now = readIdentities(fs, dir, slots, false);
  StoreIdentities then = readIdentities(fs, staged, slots, false);
  if (!now.kept || !then.kept || !now.store.sameStore(then.store)) return true;
  std::vector<unsigned char> raw(static_cast<size_t>(kRecordIdentityEntry) * slots);
  bool changed = false;
  for (int r = 1; r <= slots; ++r) {
    RecordIdentity e = then.of(r);
    uint32_t since = now.of(r).generation;
    if (since > e.generation || (r > restored && r <= current)) {
      e.generation = (std::max(since, e.generation) + 1) & kGenerationMask;
      changed = true;
    }
    unsigned char* p = raw.data() + kRecordIdentityEntry * (r - 1L);
    putBE32(p, e.generation);
    putBE32(p + 4, e.check);
    putBE32(p + 8, e.revised);
  }
  if (!changed) return true;
  StoreIdentity header;
  int fd = openForUpdate(fs, staged, &header);
  if (fd < 0) return errno == 0;
  bool ok = writeFully(fs, fd, raw.data(), static_cast<long>(raw.size()), recordIdentityAt(1)) && syncFd(fs, fd);
  int why = errno;
  fs.close(fd);
  errno = why;
  return ok;
}

bool writeRevisions(StoreFs& fs, const std::string& dir, const StoreIdentities& ids,
                    const std::vector<int>& changed) {
  if (!ids.kept || changed.empty()) return true;
  StoreIdentity store;
  int fd = openForUpdate(fs, dir, &store);
  if (fd < 0) return false;
  // Made again since it was read (with another identity): its entries are not these.
  bool ok = store.sameStore(ids.store);
  for (int r : changed) {
    if (!ok) break;
    RecordIdentity e = ids.of(r);
    unsigned char words[8];
    putBE32(words, e.check);
    putBE32(words + 4, e.revised);
    ok = writeFully(fs, fd, words, sizeof words, recordIdentityAt(r) + 4);
  }
  ok = ok && fs.sync(fd) == 0;
  fs.close(fd);
  return ok;
}
