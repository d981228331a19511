#include "store/namelines.h"

#include <cstdio>
#include <cstring>

#include "store/create.h"
#include "store/record.h"

int readFormLines(const Store& s, int r, std::string (&lines)[kNameLines]) {
  for (std::string& l : lines) l.clear();
  if (!isRecord(s, r)) return 0;
  unsigned char b[kNameLines * kNameLineBytes];
  long got = storeRead(s, StoreFile::kRecords, b, sizeof b, recordAt(r));
  int n = 0;
  for (; n < kNameLines; ++n) {
    long at = static_cast<long>(n) * kNameLineBytes;
    if (at >= got || b[at] > kNameLineLongest || at + 1 + b[at] > got) break;
    lines[n].assign(reinterpret_cast<const char*>(b + at + 1), b[at]);
  }
  return n;
}

int readNameLine(const Store& s, int r, int n, char* out) {
  unsigned char b[kNameLineBytes];
  out[0] = 0;
  if (s.fd[0] < 0 || n < 0 || n >= kNameLines || r < 0) return 0;
  int got = static_cast<int>(storeRead(s, StoreFile::kRecords, b, sizeof b, recordAt(r) + nameLineAt(n)));
  if (got < 1) return 0;
  int len = b[0] > kNameLineLongest ? kNameLineLongest : b[0];
  if (len > got - 1) len = got - 1;
  std::memcpy(out, b + 1, len);
  out[len] = 0;
  return len;
}

NameLines readNameLines(const Store& s, int r) {
  NameLines nl;
  unsigned char lines[nameLineAt(kNameLines)];
  long got = r >= 1 && r <= s.recordCount ? storeRead(s, StoreFile::kRecords, lines, sizeof lines, recordAt(r)) : 0;
  for (int l = 0; l < kNameLines; ++l) {
    const unsigned char* at = lines + nameLineAt(l);
    int n = nameLineAt(l) < got ? at[0] : 0;
    bool whole = n >= 1 && n <= kNameLineLongest && nameLineAt(l) + 1 + n <= got;
    // A line NEW's placeholder still holds is left out as an empty one is.
    if (whole && holdsNewPlaceholder(l, std::string_view(reinterpret_cast<const char*>(at + 1), n))) whole = false;
    nl.len[l] = whole ? n : -1;
    if (!whole) n = 0;
    std::memcpy(nl.text[l], at + 1, static_cast<size_t>(n));
    nl.text[l][n] = 0;
  }
  return nl;
}
