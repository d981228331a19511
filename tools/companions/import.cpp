// quorbanel-import: adds the records of a CSV or vCard file to a store.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tools/companions/csv.h"
#include "tools/companions/progress.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/tools.h"
#include "tools/companions/vcard.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-import [--map LINE=COLUMN,...] [--dry-run] FILE.csv|FILE.vcf DIR\n";
constexpr const char* kHelp =
    "Adds the records of a CSV file (with a header row) or a vCard file to the store of the\n"
    "working directory DIR. The program must not be running on DIR.\n"
    "  --map LINE=COLUMN,...  take name line LINE from column COLUMN (\"Town=City\"); an empty\n"
    "                         COLUMN leaves the line empty\n"
    "  --dry-run              change nothing; list every value that would be changed\n"
    "Exit status: 0 all rows imported, 1 some rows skipped, 2 nothing imported.\n";

struct Record {
  long line;
  std::string text[14];  // ISO-8859-1
};

struct Tally {
  long changed = 0, cut = 0, translit = 0, dropped = 0;
};

std::string displayed(const std::string& latin1) { return toUtf8(latin1); }

// The fourteen name lines of an incoming row, with every change counted and, for a dry
// run, listed.
Record convertIncoming(const Incoming& in, const char* file, bool list, Tally& t) {
  Record r{in.line, {}};
  for (int n = 0; n < 14; ++n) {
    Converted c = toLine(in.value[n], n);
    r.text[n] = c.text;
    if (!c.changes) continue;
    ++t.changed;
    t.cut += (c.changes & kCut) != 0;
    t.translit += (c.changes & kTranslit) != 0;
    t.dropped += (c.changes & kDropped) != 0;
    if (list)
      std::printf("%s:%ld: %s %s: \"%s\" -> \"%s\"\n", file, in.valueLine[n], kLineLabel[n],
                  changeWords(c.changes).c_str(), in.value[n].c_str(), displayed(c.text).c_str());
  }
  if (!in.hasCode) r.text[1] = deriveCode(r.text[0].empty() ? r.text[11] : r.text[0]);
  return r;
}

bool emptyRecord(const Record& r) {
  for (const std::string& t : r.text)
    if (!t.empty()) return false;
  return true;
}

void fillSlot(const Record& r, unsigned char* slot) {
  std::memset(slot, 0, kSlot);
  for (int n = 0; n < 14; ++n) {
    slot[32 * n] = static_cast<unsigned char>(r.text[n].size());
    std::memcpy(slot + 32 * n + 1, r.text[n].data(), r.text[n].size());
  }
}

// Deleted slots free for reuse, the last listed first, as record creation takes them:
// only numbers 1..RD whose slot carries the deleted flag, each once.
std::vector<int> freeSlots(size_t wanted) {
  std::vector<int> slots;
  if (DL <= 0 || DL > ND) return slots;
  std::vector<unsigned char> list(4L * DL);
  preadStore(FD, list.data(), 4L * DL, 4);
  std::vector<bool> taken(static_cast<size_t>(RD) + 1, false);
  for (int i = DL; i >= 1 && slots.size() < wanted; --i) {
    int r = static_cast<int>(getBE32(list.data() + 4L * (i - 1)));
    if (r < 1 || r > RD || taken[r]) continue;
    unsigned char flag = 0;
    if (preadStore(FR, &flag, 1, static_cast<long>(r) * kSlot) != 1 || !(flag & 0x80)) continue;
    taken[r] = true;
    slots.push_back(r);
  }
  return slots;
}

// Writes the records: reused slots one by one, new slots after RD as one block; the file
// grows first, in the record file's blocks of 16 slots and one byte.
bool writeRecords(const std::vector<Record>& recs, const std::vector<int>& reuse) {
  std::vector<unsigned char> slot(kSlot);
  Progress bar("writing records");
  size_t k = 0;
  bool ok = true;
  for (; k < reuse.size() && k < recs.size(); ++k) {
    fillSlot(recs[k], slot.data());
    ok = pwriteStore(FR, slot.data(), kSlot, static_cast<long>(reuse[k]) * kSlot) && ok;
  }
  int fresh = static_cast<int>(recs.size() - k);
  if (fresh == 0) return ok;
  int newRD = RD + fresh;
  long len = fileLength(FR), want = len;
  while (want / kSlot - 1 < newRD) want += 32769;
  std::fflush(FR);
  if (want > len && ftruncate(fileno(FR), want) != 0) {
    std::fprintf(stderr, "Cannot write %s\n", storeName(FR));
    return false;
  }
  constexpr int kBlock = 1024;
  std::vector<unsigned char> block(static_cast<size_t>(kBlock) * kSlot);
  for (int done = 0; done < fresh; done += kBlock) {
    int n = std::min(kBlock, fresh - done);
    for (int j = 0; j < n; ++j) fillSlot(recs[k + done + j], block.data() + static_cast<size_t>(j) * kSlot);
    ok = pwriteStore(FR, block.data(), static_cast<long>(n) * kSlot, static_cast<long>(RD + 1 + done) * kSlot) && ok;
    bar.step(done + kBlock, fresh);
  }
  if (!ok) return false;
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(newRD));
  ok = pwriteStore(FR, b, 4, 0);
  flushStore(FR);
  if (ok) RD = newRD;
  getNR();
  return ok;
}

bool readWhole(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool looksLikeVcard(const char* path, const std::string& text) {
  std::string p = path;
  for (const char* ext : {".vcf", ".vcard", ".VCF", ".VCARD"})
    if (p.size() >= std::strlen(ext) && p.compare(p.size() - std::strlen(ext), std::string::npos, ext) == 0) return true;
  size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos) return false;
  std::string head = text.substr(at, 11);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "BEGIN:VCARD";
}
}  // namespace

int importMain(int argc, char** argv) {
  std::string map;
  bool dry = false;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (a == "--dry-run") {
      dry = true;
    } else if (a == "--map" && i + 1 < argc) {
      map = argv[++i];
    } else if (a.rfind("--map=", 0) == 0) {
      map = a.substr(6);
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "quorbanel-import: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const char* file = args[0];
  std::string text;
  if (!readWhole(file, text)) {
    std::fprintf(stderr, "quorbanel-import: cannot read %s: %s; nothing imported\n", file, std::strerror(errno));
    return 2;
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!validUtf8(text)) {
    std::fprintf(stderr, "quorbanel-import: %s is not UTF-8; read as Windows-1252\n", file);
    text = cp1252ToUtf8(text);
  }

  // Every row is read and converted before the store is touched.
  std::vector<Incoming> incoming;
  std::vector<Problem> bad;
  Columns cols;
  if (looksLikeVcard(file, text)) {
    std::vector<VCard> cards;
    readVcf(text, cards, bad);
    for (const VCard& c : cards) incoming.push_back(fromCard(c));
  } else {
    std::vector<CsvRow> rows;
    readCsv(text, rows, bad);
    if (rows.empty()) {
      std::fprintf(stderr, "quorbanel-import: %s has no header row; nothing imported\n", file);
      return 2;
    }
    std::string error;
    if (!matchColumns(rows[0].fields, map, cols, error)) {
      std::fprintf(stderr, "quorbanel-import: %s: %s; nothing imported\n", file, error.c_str());
      return 2;
    }
    size_t width = rows[0].fields.size();
    for (size_t i = 1; i < rows.size(); ++i) {
      const CsvRow& row = rows[i];
      bool extra = false;
      for (size_t f = width; f < row.fields.size(); ++f) extra |= !row.fields[f].empty();
      if (extra) {
        bad.push_back({row.line, "too many fields (" + std::to_string(row.fields.size()) + "; the header has " +
                                     std::to_string(width) + ")"});
        continue;
      }
      incoming.push_back(fromRow(row, cols));
    }
  }
  std::sort(bad.begin(), bad.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
  for (const Problem& p : bad) std::fprintf(stderr, "%s:%ld: %s; skipped\n", file, p.line, p.what.c_str());

  Tally tally;
  std::vector<Record> recs;
  recs.reserve(incoming.size());
  long empty = 0;
  for (const Incoming& in : incoming) {
    Record r = convertIncoming(in, file, dry, tally);
    if (emptyRecord(r)) ++empty;
    else recs.push_back(std::move(r));
  }

  std::string problem = openTools(args[1], !dry);
  if (problem.empty()) problem = recordFileProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "quorbanel-import: %s; nothing imported\n", problem.c_str());
    closeTools();
    return 2;
  }
  std::vector<int> reuse = freeSlots(recs.size());
  long fresh = static_cast<long>(recs.size()) - static_cast<long>(reuse.size());
  if (RD + fresh > kMaxRecords) {
    std::fprintf(stderr,
                 "quorbanel-import: the store holds %d records; %ld more would pass the limit of %d; nothing "
                 "imported\n",
                 RD, fresh, kMaxRecords);
    closeTools();
    return 2;
  }
  bool ok = true;
  if (!dry && !recs.empty()) ok = writeRecords(recs, reuse) && rebuildStore();
  closeTools();

  std::printf("%s %zu records (%zu into deleted slots), %zu rows skipped", dry ? "would import" : "imported",
              recs.size(), std::min(reuse.size(), recs.size()), bad.size());
  if (empty) std::printf(", %ld empty rows ignored", empty);
  std::printf("\nvalues changed: %ld (%ld cut, %ld transliterated, %ld with characters dropped)\n", tally.changed,
              tally.cut, tally.translit, tally.dropped);
  if (!cols.unused.empty()) {
    std::printf("columns not used:");
    for (size_t i = 0; i < cols.unused.size(); ++i) std::printf("%s \"%s\"", i ? "," : "", cols.unused[i].c_str());
    std::printf("\n");
  }
  if (!ok) {
    std::fprintf(stderr, "quorbanel-import: writing the store failed; run quorbanel-check %s\n", args[1]);
    return 2;
  }
  return bad.empty() ? 0 : 1;
}
