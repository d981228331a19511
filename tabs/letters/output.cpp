#include "tabs/letters/output.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/shell.h"
#include "store/namelines.h"
#include "store/record.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tabs/letters/letters.h"

char letterDateText[12];
int letterLineCount = 0;

namespace {
constexpr int kAddress[8] = {kContactLine, kJobTitleLine, kCompanyLine, 2, 3, 4, 5, kPostCodeLine};  // in their order
constexpr size_t kSalutation = 39;

// The start of each medium's header line, before the list numbers and the time.
constexpr const char* kHeader[4] = {"# MAILSHOT LIST GEO ", "# MAILING CSV LIST GEO ", "# EMAIL CSV LIST GEO ",
                                    "# PHONE LIST GEO "};

// What one generation works with.
struct Gen {
  TextOut* out;
  int m;
  bool merging;
  std::string letter;
  NameLines sender;
};

// Record numbers of a list number file that name records (the store's reader takes no
// more than the file holds). A missing file selects nothing. A number past the end of
// the record file names no record, whatever recordCount says.
std::vector<int> readList(const char* path) {
  std::vector<int> nums = readListNumbers(openStore->fs, path).numbers;
  int last = lastRecord(*openStore);
  std::erase_if(nums, [last](int r) { return r < 1 || r > last; });
  return nums;
}

std::string readText(const char* path) {
  std::string s;
  readWholeFile(openStore->fs, path, s);
  return s;
}

// A CSV field in double quotes, each double quote inside it doubled.
void quoted(TextOut& out, const char* s) {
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
size_t cutAt(const char* name, const char* marks) {
  size_t n = std::strcspn(name, marks);
  if (name[n] && n > 0 && name[n - 1] == ' ') --n;
  return n;
}

void bmail(Gen& g, const NameLines& nl) {
  TextOut& out = *g.out;
  out.put('\n');
  if (g.merging) out.put(letterDateText);
  out.put("\n\n");
  int lines = 0;
  for (int l : kAddress) {
    if (nl.len[l] < 0) continue;
    if (lines++) out.put('\n');
    out.put(nl.text[l]);
  }
  for (int k = lines; k < 8; ++k) out.put('\n');
  out.put("\n\n");
  if (!g.merging) {
    out.put("\n\n");
    return;
  }
  for (int k = letterLineCount <= 37 ? (38 - letterLineCount) / 2 : 0; k > 0; --k) out.put('\n');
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

void pmail(Gen& g, const NameLines& nl) {
  TextOut& out = *g.out;
  bool first = true;
  for (int l : kAddress) {
    if (nl.len[l] < 0) continue;
    if (!first) out.put(',');
    first = false;
    std::string field = nl.text[l];
    if (l == kContactLine) field.resize(cutAt(field.c_str(), "(#"));
    quoted(out, field.c_str());
  }
  out.put('\n');
}

void email(Gen& g, int rec, const NameLines& nl) {
  TextOut& out = *g.out;
  std::string shown = std::to_string(rec);
  if (shown.size() < 6) shown.insert(0, 6 - shown.size(), '0');
  shown += ' ' + salutationFor(nl.text[kContactLine]).substr(5);
  out.put("\"\",\"\",");
  quoted(out, shown.c_str());
  out.put(",\"\",");
  quoted(out, nl.text[kEmailLine]);
  out.put('\n');
}

void writeOutputEntry(Gen& g, int rec) {
  NameLines nl = readNameLines(*openStore, rec);
  switch (g.m) {
    case 0: bmail(g, nl); break;
    case 1: pmail(g, nl); break;
    case 2: email(g, rec, nl); break;
    default: g.out->put(nl.text[kPhoneLine]); g.out->put('\n');
  }
}

void listPath(char* path, const char* form, int n) {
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
    n.resize(cutAt(n.c_str(), "#"));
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

void setLetterDate(const char* t) {
  // "Wed Dec  5 10:00:00 2024\n": day at 8, month at 4, year at 20.
  std::snprintf(letterDateText, sizeof letterDateText, "%.2s %.3s %.4s", t + 8, t + 4, t + 20);
}

std::string outputFileName(int m, int r, int p) {
  std::string name = std::string("targets/") + kOutputStems[m];
  name += r < 0 ? 'N' : static_cast<char>('0' + r);
  name += p < 0 ? 'N' : static_cast<char>('0' + p);
  return name + ".txt";
}

int generateOutput() {
  int m = highestLitBit(letterChoices[kMediumChoice]), r = highestLitBit(letterChoices[kRegionChoice]),
      p = highestLitBit(letterChoices[kProfileChoice]), e = highestLitBit(letterChoices[kLetterChoice]);
  if (m < 0 || m > 3 || (r < 0 && p < 0)) return 0;
  char path[32];
  std::vector<int> region, profile;
  if (r >= 0) {
    listPath(path, "geo/geolst0.dat", r);
    region = readList(path);
  }
  if (p >= 0) {
    listPath(path, "key/keylst0.dat", p);
    profile = readList(path);
  }
  std::string now = ctimeText();
  Gen g{nullptr, m, (lettersLitButtons & kLettersMergeBit) && e >= 0 && m == 0, {}, readNameLines(*openStore, 1)};
  if (g.merging) {
    setLetterDate(now.c_str());
    char letter[] = "letters/Letter .txt";  // the fifteenth character is the text's digit
    letter[14] = static_cast<char>('0' + e);
    g.letter = readText(letter);
    letterLineCount = countLetterLines(g.letter);
  }
  std::string name = outputFileName(m, r, p);
  TextOut out(openStore->fs, name);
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
  return out.close() ? 0 : out.error();
}
