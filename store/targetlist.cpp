#include "store/targetlist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/storeio.h"
#include "store/wholefiles.h"

bool openList(StoreFs& fs, TargetList& l, const std::string& txtName, const std::string& datName) {
  l.count = 1;
  l.txt = createFile(fs, txtName);
  if (!l.txt.f) return false;
  l.dat = createFile(fs, datName);
  if (!l.dat.f) {
    discardFile(l.txt);
    l.txt.error = l.dat.error;
    return false;
  }
  putInt(1, l.dat.f);
  return true;
}

void listRecord(TargetList& l, const char* prefix, int r) {
  char line[32];
  size_t n = std::strlen(prefix);
  if (n > 16) n = 16;
  std::memcpy(line, prefix, n);
  char digits[12];
  int d = 0;
  unsigned u = r < 0 ? 0u : static_cast<unsigned>(r);  // listed numbers are 1..recordCount
  do {
    digits[d++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  while (d < 6) digits[d++] = '0';
  while (d > 0) line[n++] = digits[--d];
  line[n++] = '\n';
  std::fwrite(line, 1, n, l.txt.f);
  unsigned char b[4] = {static_cast<unsigned char>(r >> 24), static_cast<unsigned char>(r >> 16),
                        static_cast<unsigned char>(r >> 8), static_cast<unsigned char>(r)};
  std::fwrite(b, 1, 4, l.dat.f);
  ++l.count;
}

// The list number file stays open for the final count: the file ends exactly as if it
// were closed and reopened for update.
int closeList(TargetList& l) {
  if (l.dat.f) {
    std::fseek(l.dat.f, 0, SEEK_SET);
    putInt(l.count, l.dat.f);
  }
  if (closeFilePair(l.txt, l.dat)) return 0;
  return l.txt.error ? l.txt.error : l.dat.error;
}

ListNumbers readListNumbers(StoreFs& fs, const std::string& path) {
  ListNumbers l;
  int fd = fs.open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    l.error = errno;
    return l;
  }
  struct stat st;
  bool stated = fs.fstat(fd, &st) == 0;
  if (!stated || S_ISDIR(st.st_mode)) {
    l.error = stated ? EISDIR : errno;
    fs.close(fd);
    return l;
  }
  unsigned char word[4];
  l.counted = st.st_size >= 4 && readFully(fs, fd, word, 4, 0) == 4;
  if (l.counted) {
    l.count = static_cast<int>(getBE32(word));
    l.held = static_cast<long>((st.st_size - 4) / 4);
    l.stray = static_cast<long>((st.st_size - 4) % 4);
  } else {
    l.stray = static_cast<long>(st.st_size);
  }
  // Read in blocks, and never more than the file holds, whatever its count word says.
  long want = l.counted && l.count > 1 ? std::min<long>(l.count - 1L, l.held) : 0;
  std::vector<unsigned char> buf(static_cast<size_t>(std::min(want, 1L << 16)) * 4);
  l.numbers.reserve(static_cast<size_t>(want));
  long at = 4;
  while (static_cast<long>(l.numbers.size()) < want) {
    size_t n = std::min(buf.size() / 4, static_cast<size_t>(want) - l.numbers.size());
    errno = 0;
    long bytes = readFully(fs, fd, buf.data(), static_cast<long>(4 * n), at);
    size_t got = static_cast<size_t>(bytes / 4);
    for (size_t k = 0; k < got; ++k) l.numbers.push_back(static_cast<int>(getBE32(buf.data() + 4 * k)));
    at += bytes;
    if (got < n) {  // the file shrank as it was read, or could not be read
      if (errno) l.error = EIO;
      break;
    }
  }
  fs.close(fd);
  return l;
}

void intersectLists(const std::vector<int>& order, const std::vector<int>& other,
                    const std::function<void(int)>& take) {
  // A count per record number finds the equal entries in one pass over each list; the
  // counts reach the largest number of `other` only.
  auto named = [](int r) { return r >= 1 && r <= kMaxRecords; };
  int top = 0;
  for (int r : other)
    if (named(r)) top = std::max(top, r);
  std::vector<unsigned> times(static_cast<size_t>(top) + 1);
  for (int r : other)
    if (named(r)) ++times[static_cast<size_t>(r)];
  for (int r : order)
    for (unsigned k = 0; r >= 1 && r <= top && k < times[static_cast<size_t>(r)]; ++k) take(r);
}
