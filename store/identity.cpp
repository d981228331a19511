#include "store/identity.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "store/bigendian.h"
#include "store/layout.h"
#include "store/paths.h"
#include "store/store.h"
#include "store/storeio.h"
#include "store/wholefiles.h"

namespace {
constexpr uint32_t kGenerationBits = 28;  // the UUID's last 48 bits: the record (20 bits), the generation (28)
constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
static_assert(kMaxRecords < (1 << 20), "a record number fits its 20 bits of the UID");

void drawIdentity(unsigned char id[16]) {
  size_t got = 0;
  while (got < 16) {
    ssize_t n = getrandom(id + got, 16 - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < 16) {  // no random source: the time and the process, which still differ between stores
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    uint64_t mix = static_cast<uint64_t>(t.tv_sec) * 1000000007ull ^ static_cast<uint64_t>(t.tv_nsec) ^
                   static_cast<uint64_t>(getpid()) << 40;
    for (size_t i = got; i < 16; ++i) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      id[i] = static_cast<unsigned char>(mix >> 56);
    }
  }
}

// Makes the file anew with a new identity and no entries; false with errno when it
// cannot be made.
bool makeFile(StoreFs& fs, const std::string& path, unsigned char id[16]) {
  drawIdentity(id);
  OutputFile out = createFile(fs, path, FailureLine::kLeftToCaller);
  if (!out.f) {
    errno = out.error;
    return false;
  }
  unsigned char head[kIdentityHeader] = {};
  std::memcpy(head, id, 16);
  if (std::fwrite(head, 1, sizeof head, out.f) != sizeof head) {
    int why = errno ? errno : EIO;
    discardFile(out);
    errno = why;
    return false;
  }
  if (!closeFile(out)) {
    errno = out.error;
    return false;
  }
  return true;
}

// Opens the file for reading and writing, making it first when it is missing or shorter
// than its header; -1 with errno when it can be neither.
int openFile(StoreFs& fs, const std::string& path, unsigned char id[16]) {
  for (int tries = 0; tries < 2; ++tries) {
    int fd = fs.open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      if (fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kIdentityHeader &&
          readFully(fs, fd, id, 16, 0) == 16)
        return fd;
      fs.close(fd);
    } else if (errno != ENOENT) {
      return -1;
    }
    if (!makeFile(fs, path, id)) return -1;
  }
  errno = EIO;
  return -1;
}

void putWord(unsigned char* p, uint32_t v) { putBE32(p, v); }
}  // namespace

StoreIdentities readIdentities(StoreFs& fs, const std::string& dir, int records, bool make) {
  StoreIdentities ids;
  ids.entries.assign(static_cast<size_t>(std::max(records, 0)) + 1, RecordIdentity{});
  std::string path = storePath(dir, kIdentityFile);
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  bool whole = fd >= 0 && fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kIdentityHeader &&
               readFully(fs, fd, ids.id, 16, 0) == 16;
  int why = errno;
  if (!whole && fd >= 0) fs.close(fd), fd = -1;
  if (!whole && !make) {
    ids.problem = std::string(kIdentityFile) + ": " + std::strerror(why && fd < 0 ? why : EIO);
    drawIdentity(ids.id);
    return ids;
  }
  if (!whole && (fd >= 0 || why == ENOENT || why == 0 || why == EIO)) {
    // Missing, or shorter than its header: made again, with a new identity.
    if (makeFile(fs, path, ids.id)) fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    else why = errno;
  }
  if (fd < 0) {
    ids.problem = std::string(kIdentityFile) + ": " + std::strerror(why ? why : EIO);
    drawIdentity(ids.id);
    return ids;
  }
  ids.kept = true;
  if (records > 0) {
    std::vector<unsigned char> raw(static_cast<size_t>(kIdentityEntry) * records, 0);
    long at = identityAt(1), n = static_cast<long>(raw.size());
    for (long done = 0; done < n;) {  // a file shorter than the entries reads as zeros after its end
      ssize_t got = fs.pread(fd, raw.data() + done, static_cast<size_t>(n - done), at + done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += got;
    }
    for (int r = 1; r <= records; ++r) {
      const unsigned char* e = raw.data() + kIdentityEntry * (r - 1L);
      ids.entries[r] = {getBE32(e), getBE32(e + 4), getBE32(e + 8)};
    }
  }
  fs.close(fd);
  return ids;
}

namespace {
// The sixteen bytes of a UID: the identity's first ten with the version and variant
// set, then the record number and the generation.
void uuidBytes(const unsigned char id[16], int r, uint32_t generation, unsigned char u[16]) {
  std::memcpy(u, id, 10);
  u[6] = static_cast<unsigned char>(0x80 | (u[6] & 0x0F));  // version 8: laid out by its maker
  u[8] = static_cast<unsigned char>(0x80 | (u[8] & 0x3F));  // the variant of RFC 9562
  uint64_t tail = static_cast<uint64_t>(r) << kGenerationBits | (generation & kGenerationMask);
  for (int i = 0; i < 6; ++i) u[10 + i] = static_cast<unsigned char>(tail >> (40 - 8 * i));
}
}  // namespace

std::string recordUid(const unsigned char id[16], int r, uint32_t generation) {
  unsigned char u[16];
  uuidBytes(id, r, generation, u);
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

bool parseRecordUid(std::string_view uid, const unsigned char id[16], int* r, uint32_t* generation) {
  RecordUidParts parts;
  unsigned char mine[16];
  uuidBytes(id, 0, 0, mine);
  if (!readRecordUid(uid, &parts) || std::memcmp(parts.store, mine, 10) != 0) return false;  // another store's
  *r = parts.record;
  *generation = parts.generation;
  return true;
}

bool renewRecordIdentities(StoreFs& fs, const std::string& dir, const std::vector<int>& slots) {
  if (slots.empty()) return true;
  std::string path = storePath(dir, kIdentityFile);
  unsigned char id[16];
  int fd = openFile(fs, path, id);
  if (fd < 0) return false;
  bool ok = true;
  for (int r : slots) {
    unsigned char word[4] = {};
    long at = identityAt(r);
    ssize_t got = fs.pread(fd, word, 4, at);  // past the end: generation 0
    if (got < 0) {
      ok = false;
      break;
    }
    uint32_t next = (getBE32(word) + 1) & kGenerationMask;
    putWord(word, next);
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

bool writeRevisions(StoreFs& fs, const std::string& dir, const StoreIdentities& ids,
                    const std::vector<int>& changed) {
  if (!ids.kept || changed.empty()) return true;
  int fd = fs.open(storePath(dir, kIdentityFile).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char id[16];
  // Made again since it was read (with another identity): its entries are not these.
  bool ok = readFully(fs, fd, id, 16, 0) == 16 && std::memcmp(id, ids.id, 16) == 0;
  for (int r : changed) {
    if (!ok) break;
    RecordIdentity e = ids.of(r);
    unsigned char words[8];
    putWord(words, e.check);
    putWord(words + 4, e.revised);
    ok = writeFully(fs, fd, words, sizeof words, identityAt(r) + 4);
  }
  ok = ok && fs.sync(fd) == 0;
  fs.close(fd);
  return ok;
}
