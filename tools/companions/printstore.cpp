#include "tools/companions/printstore.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/layout.h"
#include "store/record.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"

namespace {
constexpr int kAddressOrder[] = {kContactLine, kJobTitleLine, kCompanyLine, 2, 3, 4, 5, kPostCodeLine};

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The record numbers of a list number file that name records of the store.
std::vector<int> listRecords(const Store& store, const std::string& path) {
  std::vector<int> nums = readListNumbers(store.fs, path).numbers;
  int last = lastRecord(store);
  std::erase_if(nums, [last](int r) { return r < 1 || r > last; });
  return nums;
}
}  // namespace

std::string storeDirFor(const std::string& mailshot, const std::string& given) {
  if (!given.empty()) return given;
  std::string dir = dirName(mailshot);
  if (baseName(dir) == "targets") return dirName(dir);
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved) && baseName(resolved) == "targets") return dirName(resolved);
  return "";
}

std::string openPrintStore(StoreFs& fs, PrintStore& s, const std::string& dir) {
  closePrintStore(s);
  std::string path = dir + "/" + kRecordFile;
  struct stat st;
  if (fs.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + " is a directory, not a store file";
  OpenFailure failure;
  s.store = Store::openRecordFile(fs, dir, StoreAccess::kReadOnly, &failure);
  if (!s.store && !failure.missing && !failure.error) return path + " " + failure.problem;
  if (!s.store) return "cannot read " + path + ": " + std::strerror(failure.error ? failure.error : ENOENT);
  unsigned char first;
  if (fs.pread(s.store->fd[0], &first, 1, 0) < 0) {  // a file that cannot be read at all
    closePrintStore(s);
    return "cannot read " + path;
  }
  std::vector<unsigned char> keys(kKeysBytes);
  size_t n = readWhole(fs, dir + "/" + kKeysFile, keys.data(), keys.size());
  s.optOuts = optOutsOfKeys(keys.data(), n);
  return "";
}

void closePrintStore(PrintStore& s) { s = PrintStore{}; }

bool senderLines(PrintStore& s, NameLines& out) {
  if (!s.store || lastRecord(*s.store) < 1) return false;
  out = readNameLines(*s.store, 1);
  return true;
}

void takeMailshotRecords(PrintStore& s, const std::string& dir, int region, int profile) {
  s.records.clear();
  s.next = 0;
  if (!s.store || (region < 0 && profile < 0) || region > 9 || profile > 9) return;
  std::vector<int> geo, key;
  if (region >= 0) geo = listRecords(*s.store, dir + "/geo/geolst" + std::to_string(region) + ".dat");
  if (profile >= 0) key = listRecords(*s.store, dir + "/key/keylst" + std::to_string(profile) + ".dat");
  if (region < 0 || profile < 0) s.records = region >= 0 ? geo : key;
  else intersectLists(geo, key, [&](int r) { s.records.push_back(r); });
}

bool nextRecordAddress(PrintStore& s, bool skipEmpty, std::vector<std::string>& lines, std::vector<int>& from) {
  while (s.next < s.records.size()) {
    int r = s.records[s.next++];
    NameLines nl = readNameLines(*s.store, r);
    s.refused = false;
    if (s.optOuts.any()) {
      unsigned char w[2];
      storeRead(*s.store, StoreFile::kRecords, w, 2, recordAt(r) + kValueWords + 2L * s.optOuts.key);
      s.refused = s.optOuts.refuses(static_cast<unsigned>(w[0] << 8 | w[1]), Medium::kPost);
    }
    lines.clear();
    from.clear();
    for (int l : kAddressOrder)
      if (nl.len[l] >= 0 && nl.text[l][0]) {
        lines.push_back(nl.text[l]);
        from.push_back(l);
      }
    if (!lines.empty() || !skipEmpty) return true;
  }
  return false;
}
