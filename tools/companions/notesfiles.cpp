#include "tools/companions/notesfiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "store/recorddocuments.h"
#include "store/storefs.h"
#include "store/storeio.h"
#include "tools/companions/text.h"

namespace {
constexpr const char* kHeader = "New Diary file for: ";

// The record a notes file's name belongs to ("N000123.txt" gives 123), or 0.
int recordOfName(const std::string& name) {
  size_t n = name.size();
  if (n < 11 || name[0] != 'N' || name.compare(n - 4, 4, ".txt") != 0) return 0;
  long r = 0;
  for (size_t i = 1; i < n - 4; ++i) {
    if (name[i] < '0' || name[i] > '9' || r > 100000000) return 0;
    r = r * 10 + (name[i] - '0');
  }
  // Only the name the program gives the record: six digits, or all of them above.
  return r > 0 && documentName(kNotesDocument, static_cast<int>(r)) == std::string("notes/") + name
             ? static_cast<int>(r)
             : 0;
}
}  // namespace

NotesFiles findNotesFiles(StoreFs& fs, const std::string& dir, int records) {
  NotesFiles notes{&fs, dir, std::vector<bool>(static_cast<size_t>(records < 0 ? 0 : records) + 1, false)};
  std::vector<std::string> names;
  if (!fs.listDir((dir + "/notes").c_str(), names)) return notes;
  for (const std::string& name : names) {
    int r = recordOfName(name);
    if (r > 0 && r <= records) notes.held[static_cast<size_t>(r)] = true;
  }
  return notes;
}

std::string notesText(const NotesFiles& notes, int r) {
  if (r <= 0 || static_cast<size_t>(r) >= notes.held.size() || !notes.held[static_cast<size_t>(r)]) return "";
  std::string path = notes.dir + "/" + documentName(kNotesDocument, r);
  StoreFs& fs = *notes.fs;
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  std::string text;
  if (fs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[1 << 14];
    for (long n; (n = readFully(fs, fd, buf, sizeof buf, static_cast<long>(text.size()))) > 0;)
      text.append(buf, static_cast<size_t>(n));
  }
  fs.close(fd);
  if (!validUtf8(text)) text = cp1252ToUtf8(text);
  std::string header = kHeader + documentName(kNotesDocument, r).substr(7, std::string::npos);
  header.resize(header.size() - 4);  // without ".txt": the record's number
  if (text.compare(0, header.size(), header) == 0 &&
      (text.size() == header.size() || text[header.size()] == '\n' || text[header.size()] == '\r'))
    text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  size_t end = out.find_last_not_of(" \t\n");
  out.resize(end == std::string::npos ? 0 : end + 1);
  return out;
}
