#include "store/identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "store/bigendian.h"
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

IdentityRead readIdentity(StoreFs& fs, const std::string& path, StoreIdentity* identity) {
  *identity = {};
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? IdentityRead::kMissing : IdentityRead::kFailed;
  struct stat st;
  if (fs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fs.close(fd);
    errno = EINVAL;
    return IdentityRead::kFailed;
  }
  unsigned char b[kIdentityBytes];
  long got = readFully(fs, fd, b, kIdentityBytes, 0);
  fs.close(fd);
  if (got != kIdentityBytes || std::memcmp(b, "QBID", 4) != 0 ||
      getBE32(b + kIdentityCrcAt) != crcOf(b, kIdentityCrcAt))
    return IdentityRead::kDamaged;
  std::memcpy(identity->id.data(), b + kIdentityAt, kIdentityLength);
  identity->state = get64(b + kIdentityStateAt);
  if (!identity->known()) return IdentityRead::kDamaged;
  return IdentityRead::kFound;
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

bool writeIdentity(StoreFs& fs, const std::string& path, const StoreIdentity& identity) {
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
            (st.st_size <= kIdentityBytes || fs.resize(fd, kIdentityBytes) == 0) && syncFd(fs, fd);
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
