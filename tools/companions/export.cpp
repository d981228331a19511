// quorbanel-export: every live record of a store as CSV for spreadsheets, as a mail
// client's address book, as label rows for mail merge, or as vCard 4.0.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/layout.h"
#include "store/record.h"
#include "store/keys.h"
#include "tools/companions/csv.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/tools.h"
#include "tools/companions/vcard.h"

namespace {
constexpr const char* kUsage = "usage: quorbanel-export [--format csv|addressbook|labels|vcf] DIR [OUT]\n";
constexpr const char* kHelp =
    "Writes every live record of the store in the working directory DIR to OUT (standard\n"
    "output when none is given), in UTF-8:\n"
    "  csv          the fourteen name lines, the profile, the diary and the data values\n"
    "  addressbook  the columns a mail client's address-book import takes as they are\n"
    "  labels       name, job title, company, address and phone for mail merge and labels\n"
    "  vcf          vCard 4.0\n"
    "Exit status: 0 written, 2 the store could not be read or OUT not written.\n";

// The columns a mail client's address-book import maps without asking.
constexpr const char* kBookHeader[] = {
    "First Name", "Last Name", "Display Name", "Nickname", "Primary Email", "Secondary Email", "Screen Name",
    "Work Phone", "Home Phone", "Fax Number", "Pager Number", "Mobile Number", "Home Address", "Home Address 2",
    "Home City", "Home State", "Home ZipCode", "Home Country", "Work Address", "Work Address 2", "Work City",
    "Work State", "Work ZipCode", "Work Country", "Job Title", "Department", "Organization", "Web Page 1",
    "Web Page 2", "Birth Year", "Birth Month", "Birth Day", "Custom 1", "Custom 2", "Custom 3", "Custom 4", "Notes"};
constexpr const char* kLabelHeader[] = {"Name",   "Job Title", "Company",     "Premises", "Street",
                                        "Town",   "County",    "Postal Code", "Phone"};

enum class Format { Csv, Book, Labels, Vcf };

struct Out {
  FILE* f;
  std::string buf;
  bool failed = false;
  void drain() {
    if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) failed = true;
    buf.clear();
  }
};

// A length-byte text of a slot, cut to `limit`, as UTF-8.
std::string field(const unsigned char* p, int limit) {
  int n = std::min<int>(p[0], limit);
  return toUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

std::string isoDate(const unsigned char* p) {
  unsigned y = p[0] << 8 | p[1], m = p[2], d = p[3];
  if (!y && !m && !d) return "";
  char b[16];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u", y % 10000, m % 100, d % 100);
  return b;
}

struct Keys {
  std::string name[16];
  std::string value[16][16];
  std::string label[16];
};

// Slot text of the keys file, empty when its length byte is above what readers accept.
std::string keySlot(const unsigned char* keys, long at, int limit) {
  return keys[at] > limit ? std::string() : field(keys + at, keys[at]);
}

Keys readKeys() {
  std::vector<unsigned char> k(kKeysBytes, 0);
  preadStore(FK, k.data(), kKeysBytes, 0);
  Keys keys;
  for (int i = 0; i < 16; ++i) {
    keys.name[i] = keySlot(k.data(), 32L * i, 16);
    for (int v = 0; v < 16; ++v) keys.value[i][v] = keySlot(k.data(), 32L * (v + 16 * i + 16), 24);
    keys.label[i] = keySlot(k.data(), 8704 + 32L * i, 31);
  }
  return keys;
}

std::vector<std::string> lines(const unsigned char* slot) {
  std::vector<std::string> l(14);
  for (int n = 0; n < 14; ++n) l[n] = field(slot + 32 * n, NL[n]);
  return l;
}

// A contact name without its trailing "#" marks, split as first and last name.
void splitName(std::string name, std::string& first, std::string& last) {
  if (size_t hash = name.find('#'); hash != std::string::npos) name.erase(hash);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  size_t space = name.rfind(' ');
  first = space == std::string::npos ? "" : name.substr(0, space);
  last = space == std::string::npos ? name : name.substr(space + 1);
}

struct Exporter {
  Format format;
  Keys keys;
  Out* out;
};

void csvRow(const Exporter& e, const unsigned char* slot, std::string& o) {
  std::vector<std::string> f = lines(slot);
  for (int k = 0; k < 16; ++k) {
    unsigned word = slot[456 + 2 * k] << 8 | slot[457 + 2 * k];
    std::string ticked;
    for (int v = 0; v < 16; ++v)
      if ((word >> v & 1) && !e.keys.value[k][v].empty()) ticked += (ticked.empty() ? "" : "; ") + e.keys.value[k][v];
    f.push_back(ticked);
  }
  int sic = static_cast<int>(getBE32(slot + 488));
  char b[8];
  std::snprintf(b, sizeof b, "%05d", sic % 100000);
  f.push_back(sic > 0 ? b : "");
  std::string selector = toUtf8(std::string_view(reinterpret_cast<const char*>(slot + 492), 20));
  while (!selector.empty() && (selector.back() == ' ' || selector.back() == 0)) selector.pop_back();
  f.push_back(selector);
  f.push_back(isoDate(slot + 448));
  f.push_back(isoDate(slot + 452));
  std::string diary;
  for (int d = 0; d < 16; ++d) {
    const unsigned char* entry = slot + 512 + 64 * d;
    if (entry[4] == 0) break;
    if (!diary.empty()) diary += '\n';
    std::string date = isoDate(entry);
    diary += date + (date.empty() ? "" : " ") + field(entry + 4, 59);
  }
  f.push_back(diary);
  for (int d = 0; d < 16; ++d) f.push_back(field(slot + 1536 + 16 * d, 15));
  putCsvRow(o, f);
}

void bookRow(const unsigned char* slot, std::string& o) {
  std::vector<std::string> l = lines(slot);
  std::vector<std::string> f(std::size(kBookHeader));
  splitName(l[11], f[0], f[1]);
  f[2] = f[0].empty() ? f[1] : f[0] + " " + f[1];
  if (f[2].empty()) f[2] = l[0];
  f[4] = l[9];
  f[7] = l[7];
  f[11] = l[8];
  f[18] = l[2].empty() ? l[3] : l[2];
  f[19] = l[2].empty() ? "" : l[3];
  f[20] = l[4];
  f[21] = l[5];
  f[22] = l[6];
  f[24] = l[12];
  f[26] = l[0];
  f[27] = l[10];
  putCsvRow(o, f);
}

void labelRow(const unsigned char* slot, std::string& o) {
  std::vector<std::string> l = lines(slot);
  putCsvRow(o, {l[11], l[12], l[0], l[2], l[3], l[4], l[5], l[6], l[7]});
}

void vcardRow(const unsigned char* slot, std::string& o) {
  std::vector<std::string> l = lines(slot);
  auto put = [&](const char* name, const std::string& v) {
    if (!v.empty()) putVcardLine(o, name, vcardEscape(v));
  };
  o += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
  if (l[11].empty()) {
    o += "KIND:org\r\n";
    putVcardLine(o, "FN", vcardEscape(l[0]));
  } else {
    putVcardLine(o, "FN", vcardEscape(l[11]));
    std::string first, last;
    splitName(l[11], first, last);
    putVcardLine(o, "N", vcardEscape(last) + ";" + vcardEscape(first) + ";;;");
  }
  put("ORG", l[0]);
  put("TITLE", l[12]);
  if (!(l[2] + l[3] + l[4] + l[5] + l[6]).empty())
    putVcardLine(o, "ADR;TYPE=work", ";" + vcardEscape(l[2]) + ";" + vcardEscape(l[3]) + ";" + vcardEscape(l[4]) +
                                          ";" + vcardEscape(l[5]) + ";" + vcardEscape(l[6]) + ";");
  put("TEL;TYPE=work,voice;VALUE=text", l[7]);
  put("TEL;TYPE=cell;VALUE=text", l[8]);
  put("EMAIL;TYPE=work", l[9]);
  put("URL;TYPE=work", l[10]);
  // Written also when empty, so that an import keeps it empty rather than making one.
  putVcardLine(o, "X-QUORBANEL-SEARCH-CODE", vcardEscape(l[1]));
  put("X-QUORBANEL-CROSS-REF", l[13]);
  o += "END:VCARD\r\n";
}

void oneRecord(int, const unsigned char* slot, void* ctx) {
  auto* e = static_cast<Exporter*>(ctx);
  if (slot[0] & 0x80) return;
  std::string& o = e->out->buf;
  switch (e->format) {
    case Format::Csv: csvRow(*e, slot, o); break;
    case Format::Book: bookRow(slot, o); break;
    case Format::Labels: labelRow(slot, o); break;
    case Format::Vcf: vcardRow(slot, o); break;
  }
  if (o.size() > (1u << 20)) e->out->drain();
}
}  // namespace

int exportMain(int argc, char** argv) {
  Format format = Format::Csv;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], value;
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (a == "--format" && i + 1 < argc) value = argv[++i];
    else if (a.rfind("--format=", 0) == 0) value = a.substr(9);
    else if (a.size() > 1 && a[0] == '-') value = "?";
    else {
      args.push_back(argv[i]);
      continue;
    }
    if (value == "csv") format = Format::Csv;
    else if (value == "addressbook") format = Format::Book;
    else if (value == "labels") format = Format::Labels;
    else if (value == "vcf") format = Format::Vcf;
    else {
      std::fprintf(stderr, "quorbanel-export: unknown format or option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // The output is opened first: a relative OUT names a file where the command was given.
  FILE* f = args.size() == 2 ? std::fopen(args[1], "w") : stdout;
  if (!f) {
    std::fprintf(stderr, "quorbanel-export: cannot write %s: %s\n", args[1], std::strerror(errno));
    return 2;
  }
  std::string problem = openTools(args[0], false);
  if (problem.empty()) problem = recordFileProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "quorbanel-export: %s\n", problem.c_str());
    closeTools();
    if (f != stdout) std::fclose(f);
    return 2;
  }
  Out out{f, {}};
  Exporter e{format, readKeys(), &out};
  std::vector<std::string> header;
  if (format == Format::Csv) {
    header.assign(std::begin(kLineLabel), std::end(kLineLabel));
    for (int k = 0; k < 16; ++k) header.push_back(e.keys.name[k].empty() ? "Key " + std::to_string(k + 1) : e.keys.name[k]);
    for (const char* h : {"SIC", "Selector Code", "First Date", "Second Date", "Diary"}) header.push_back(h);
    for (int d = 0; d < 16; ++d) header.push_back(e.keys.label[d].empty() ? "Data " + std::to_string(d + 1) : e.keys.label[d]);
  } else if (format == Format::Book) {
    header.assign(std::begin(kBookHeader), std::end(kBookHeader));
  } else if (format == Format::Labels) {
    header.assign(std::begin(kLabelHeader), std::end(kLabelHeader));
  }
  if (!header.empty()) putCsvRow(out.buf, header);
  walkSlots(1, RD, "exporting", oneRecord, &e);
  out.drain();
  closeTools();
  bool failed = out.failed || std::fflush(f) != 0;
  if (f != stdout) failed = std::fclose(f) != 0 || failed;
  if (failed) {
    std::fprintf(stderr, "quorbanel-export: cannot write %s\n", args.size() == 2 ? args[1] : "standard output");
    return 2;
  }
  return 0;
}
