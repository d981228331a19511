#include "tabs/letters/output.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "shell/shell.h"
#include "store/namelines.h"
#include "store/optouts.h"
#include "store/record.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tabs/letters/letters.h"

namespace {
constexpr int kAddressLines[] = {kContactLine, kJobTitleLine, kCompanyLine, 2, 3, 4, 5,
                                 kPostCodeLine};  // in their order
constexpr size_t kSalutation = 39;

// The start of each medium's header line, before the list numbers and the time.
constexpr const char* kHeader[4] = {"# MAILSHOT LIST GEO ", "# MAILING CSV LIST GEO ", "# EMAIL CSV LIST GEO ",
                                    "# PHONE LIST GEO "};

// What one generation works with.
struct Generation {
  const Store& store;
  TextOut* out;
  int m;
  bool merging;
  std::string letter;
  int letterLines;         // lines of the letter text being merged
  std::string letterDate;  // the date merged letters carry
  NameLines sender;
  OptOuts optOuts;  // the store's: records that refused the medium are left out
  long leftOut = 0;
};

// The medium each output reaches a person by: mailshots and the mailing list by post.
constexpr Medium kMediumOf[4] = {Medium::kPost, Medium::kPost, Medium::kEmail, Medium::kPhone};

// Record numbers of a list number file that name records (the store's reader takes no
// more than the file holds). A missing file selects nothing. A number past the end of
// the record file names no record, whatever recordCount says.
std::vector<int> readListedRecords(const Store& store, const char* path) {
  std::vector<int> nums = readListNumbers(store.fs, path).numbers;
  int last = lastRecord(store);
  std::erase_if(nums, [last](int r) { return r < 1 || r > last; });
  return nums;
}

std::string readWholeText(const Store& store, const char* path) {
  std::string s;
  readWholeFile(store.fs, path, s);
  return s;
}

// A CSV field in double quotes, each double quote inside it doubled.
void putQuoted(TextOut& out, const char* s) {
  out.put('"');
  for (const char* q; (q = std::strchr(s, '"'));) {
    out.put(s, static_cast<size_t>(q - s) + 1);
    out.put('"');
    s = q + 1;
  }
  out.put(s);
  out.put('"');
}

// Where a contact name's mark-up begins: at the first of the given marks, and one blank
// before it.
size_t markUpStart(const char* name, const char* marks) {
  size_t n = std::strcspn(name, marks);
  if (name[n] && n > 0 && name[n - 1] == ' ') --n;
  return n;
}

void writeAddressBlock(Generation& g, const NameLines& nl) {
  TextOut& out = *g.out;
  out.put('\n');
  if (g.merging) out.put(g.letterDate.c_str());
  out.put("\n\n");
  int lines = 0;
  for (int l : kAddressLines) {
    if (nl.len[l] < 0) continue;
    if (lines++) out.put('\n');
    out.put(nl.text[l]);
  }
  for (int k = lines; k < static_cast<int>(std::size(kAddressLines)); ++k) out.put('\n');
  out.put("\n\n");
  if (!g.merging) {
    out.put("\n\n");
    return;
  }
  for (int k = g.letterLines <= 37 ? (38 - g.letterLines) / 2 : 0; k > 0; --k) out.put('\n');
  const char* name = nl.text[kContactLine];
  out.put('\n');
  out.put(salutationFor(name).c_str());
  out.put("\n\n");
  out.put(g.letter.data(), g.letter.size());
  if (g.letter.empty() || g.letter.back() != '\n') out.put('\n');
  out.put('\n');
  out.put(signOffFor(name));
  out.put("\n\n\n\n\n\n");
  out.put(g.sender.text[kContactLine]);
  out.put('\n');
  out.put(g.sender.text[kJobTitleLine]);
  out.put("\n\f");
}

void writeMailingRow(Generation& g, const NameLines& nl) {
  TextOut& out = *g.out;
  bool first = true;
  for (int l : kAddressLines) {
    if (nl.len[l] < 0) continue;
    if (!first) out.put(',');
    first = false;
    std::string field = nl.text[l];
    if (l == kContactLine) field.resize(markUpStart(field.c_str(), "(#"));
    putQuoted(out, field.c_str());
  }
  out.put('\n');
}

void writeEmailRow(Generation& g, int rec, const NameLines& nl) {
  TextOut& out = *g.out;
  std::string shown = std::to_string(rec);
  if (shown.size() < 6) shown.insert(0, 6 - shown.size(), '0');
  shown += ' ' + salutationFor(nl.text[kContactLine]).substr(5);
  out.put("\"\",\"\",");
  putQuoted(out, shown.c_str());
  out.put(",\"\",");
  putQuoted(out, nl.text[kEmailLine]);
  out.put('\n');
}

void writeOutputEntry(Generation& g, int rec) {
  if (g.optOuts.any()) {
    unsigned char word[2];
    storeRead(g.store, StoreFile::kRecords, word, 2, recordAt(rec) + kValueWords + 2L * g.optOuts.key);
    if (g.optOuts.refuses(static_cast<unsigned>(word[0] << 8 | word[1]), kMediumOf[g.m])) {
      ++g.leftOut;
      return;
    }
  }
  NameLines nl = readNameLines(g.store, rec);
  switch (g.m) {
    case 0: writeAddressBlock(g, nl); break;
    case 1: writeMailingRow(g, nl); break;
    case 2: writeEmailRow(g, rec, nl); break;
    default: g.out->put(nl.text[kPhoneLine]); g.out->put('\n');
  }
}

void listFileName(char* path, const char* form, int n) {
  std::strcpy(path, form);
  path[std::strlen(path) - 5] = static_cast<char>('0' + n);
}
}  // namespace

std::string salutationFor(const char* name) {
  std::string n = name;
  std::string sal = "Dear ";
  size_t open = n.find('('), close = open == std::string::npos ? open : n.find(')', open + 1);
  if (n.empty()) {
    sal += "Sir";
  } else if (close != std::string::npos) {
    sal += n.substr(open + 1, close - open - 1);
  } else {
    n.resize(markUpStart(n.c_str(), "#"));
    size_t from = n.find_first_not_of(' '), to = n.find_last_not_of(' ');
    n = from == std::string::npos ? "" : n.substr(from, to - from + 1);
    size_t firstBlank = n.find(' ');
    if (n.empty()) sal += "Sir";
    else if (firstBlank == std::string::npos) sal += n;
    else sal += n.substr(0, firstBlank) + " " + n.substr(n.rfind(' ') + 1);
  }
  if (sal.size() > kSalutation) sal.resize(kSalutation);
  return sal;
}

const char* signOffFor(const char* name) {
  struct Code {
    char c;
    const char* text;
  };
  static constexpr Code kCodes[] = {{'F', "Yours faithfully"},
                                    {'T', "Yours truly"},
                                    {'R', "Regards"},
                                    {'B', "Best regards"},
                                    {'K', "With kind thoughts"}};
  if (const char* mark = std::strchr(name, '#'))
    for (const Code& k : kCodes)
      if (mark[1] == k.c) return k.text;
  return "Yours sincerely";
}

int countLetterLines(const std::string& letter) {
  int lines = 0;
  for (char c : letter) lines += c == '\n';
  if (!letter.empty() && letter.back() != '\n' && letter.back() != '\0') ++lines;
  return lines;
}

std::string letterDateOf(const char* t) {
  // "Wed Dec  5 10:00:00 2024\n": day at 8, month at 4, year at 20.
  char date[12];
  std::snprintf(date, sizeof date, "%.2s %.3s %.4s", t + 8, t + 4, t + 20);
  return date;
}

std::string omittedText(long leftOut) {
  return std::to_string(leftOut) + (leftOut == 1 ? " opt-out omitted." : " opt-outs omitted.");
}

std::string notGeneratedText(int failure, int r, int p) {
  if (failure == kNoListChosen) return "NO LIST CHOSEN";
  bool region = failure == kRegionListEmpty;
  return std::string(region ? "REGION" : "PROFILE") + " LIST " + static_cast<char>('0' + (region ? r : p)) +
         " IS EMPTY";
}

std::string outputFileName(int m, int r, int p) {
  std::string name = std::string("targets/") + kOutputStems[m];
  name += r < 0 ? 'N' : static_cast<char>('0' + r);
  name += p < 0 ? 'N' : static_cast<char>('0' + p);
  return name + ".txt";
}

int generateOutput(const Store& store, const LettersPage& page, long* leftOut) {
  if (leftOut) *leftOut = 0;
  int m = highestLitBit(page.choices[kMediumChoice]), r = highestLitBit(page.choices[kRegionChoice]),
      p = highestLitBit(page.choices[kProfileChoice]), e = highestLitBit(page.choices[kLetterChoice]);
  if (m < 0 || m > 3) return 0;
  if (r < 0 && p < 0) return kNoListChosen;
  char path[32];
  std::vector<int> region, profile;
  if (r >= 0) {
    listFileName(path, "geo/geolst0.dat", r);
    region = readListedRecords(store, path);
    if (region.empty()) return kRegionListEmpty;
  }
  if (p >= 0) {
    listFileName(path, "key/keylst0.dat", p);
    profile = readListedRecords(store, path);
    if (profile.empty()) return kProfileListEmpty;
  }
  std::string now = ctimeText();
  Generation g{store,
               nullptr,
               m,
               (page.litButtons & kLettersMergeBit) && e >= 0 && m == 0,
               {},
               0,
               {},
               readNameLines(store, 1),
               readOptOuts(store)};
  if (g.merging) {
    g.letterDate = letterDateOf(now.c_str());
    char letter[] = "letters/Letter .txt";  // the fifteenth character is the text's digit
    letter[14] = static_cast<char>('0' + e);
    g.letter = readWholeText(store, letter);
    g.letterLines = countLetterLines(g.letter);
  }
  std::string name = outputFileName(m, r, p);
  TextOut out(store.fs, name);
  if (!out.ok()) return out.error();
  g.out = &out;
  out.put(kHeader[m]);
  out.num(r);
  out.put(" KEY ");
  out.num(p);
  out.put(" ON ");
  out.put(now.c_str());
  if (r < 0 || p < 0) {
    for (int rec : r >= 0 ? region : profile) writeOutputEntry(g, rec);
  } else {
    // Both lists: each region entry is written once for every equal profile entry, in
    // the order of the region list.
    intersectLists(region, profile, [&](int rec) { writeOutputEntry(g, rec); });
  }
  if (!out.close()) return out.error();
  if (leftOut) *leftOut = g.leftOut;
  return 0;
}
