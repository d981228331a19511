// quorbanel-export: every live record of a store, or those of one or two target lists,
// as CSV for spreadsheets, as a mail client's address book, as label rows for mail
// merge, or as vCard 4.0.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/targetlist.h"
#include "store/walk.h"
#include "store/wholefiles.h"
#include "tools/companions/contactname.h"
#include "tools/companions/csv.h"
#include "tools/companions/listed.h"
#include "tools/companions/profilecolumns.h"
#include "tools/companions/progress.h"
#include "tools/companions/report.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/vcard.h"

namespace {
constexpr const char* kUsage =
    "usage: quorbanel-export [--format csv|addressbook|labels|vcf] [--list FILE [--list FILE2]] DIR [OUT]\n";
constexpr const char* kHelp =
    "Writes every live record of the store in the working directory DIR, or those of\n"
    "--list (below), to OUT (standard output when none is given), in UTF-8:\n"
    "  csv          the fourteen name lines as stored, the profile, the diary and the data\n"
    "               values: the store's own full export, for quorbanel-import to read back\n"
    "  addressbook  the columns a mail client's address-book import takes as they are\n"
    "  labels       name, job title, company, address and phone for mail merge and labels\n"
    "  vcf          vCard 4.0\n"
    "Except in csv, the contact name leaves its marks behind: it ends before its first \"(\"\n"
    "or \"#\", what the parentheses hold becomes the nickname, and the name is split into\n"
    "a title (Mr, Mrs, Ms, Miss, Mx, Dr, Prof, Rev, Revd, Sir, Dame), given names and the\n"
    "family name: \"Dr S Hughes (Siobhan) #R\" gives N:Hughes;S;;Dr; FN:Dr S Hughes and\n"
    "NICKNAME:Siobhan, and the label name \"Dr S Hughes\".\n"
    "--list FILE writes only the records of a target list's number file (geo/geolstN.dat\n"
    "or key/keylstN.dat), in its order, a record listed twice written twice. A second\n"
    "--list keeps the records both lists hold, as the LETTERS tab does with a regional\n"
    "and a profile list: in the order of the first, each as often as the second lists it.\n"
    "A relative FILE, like OUT, names a file where the command is given. Numbers that\n"
    "name no record or a deleted one, and a damaged count word, are skipped with a note.\n"
    "The store is opened and checked before OUT is touched, and OUT takes its name only\n"
    "when the export is complete: a failure leaves the file that was there as it was. OUT\n"
    "is never one of the store's own files or a file in its db/ folder.\n"
    "Exit status: 0 written, 2 the store or a list could not be read or OUT not written.\n";

// The columns a mail client's address-book import maps without asking.
constexpr const char* kBookHeader[] = {
    "First Name",   "Last Name",      "Display Name", "Nickname",   "Primary Email", "Secondary Email",
    "Screen Name",  "Work Phone",     "Home Phone",   "Fax Number", "Pager Number",  "Mobile Number",
    "Home Address", "Home Address 2", "Home City",    "Home State", "Home ZipCode",  "Home Country",
    "Work Address", "Work Address 2", "Work City",    "Work State", "Work ZipCode",  "Work Country",
    "Job Title",    "Department",     "Organization", "Web Page 1", "Web Page 2",    "Birth Year",
    "Birth Month",  "Birth Day",      "Custom 1",     "Custom 2",   "Custom 3",      "Custom 4",
    "Notes"};
constexpr const char* kLabelHeader[] = {"Name", "Job Title", "Company",     "Premises", "Street",
                                        "Town", "County",    "Postal Code", "Phone"};

enum class Format { Csv, Book, Labels, Vcf };
constexpr size_t kMostLists = 2;

struct Out {
  FILE* f;
  std::string buf;
  bool failed = false;
  int error = 0;  // errno of the write that failed
  void drain() {
    if (!failed && !buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) {
      failed = true;
      error = errno ? errno : EIO;
    }
    buf.clear();
  }
};

// A length-byte text of a slot, cut to `limit`, as UTF-8.
std::string field(const unsigned char* p, int limit) {
  int n = std::min<int>(p[0], limit);
  return latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

std::vector<std::string> lines(const unsigned char* slot) {
  std::vector<std::string> l(kNameLines);
  for (int n = 0; n < kNameLines; ++n) l[n] = field(slot + nameLineAt(n), kLineLimits[n]);
  return l;
}

struct Exporter {
  Format format;
  StoreNames names;
  Out* out;
};

void csvRow(const Exporter& e, const unsigned char* slot, std::string& o) {
  std::vector<std::string> f = lines(slot);
  putProfileColumns(slot, e.names, f);
  putCsvRow(o, f);
}

void bookRow(const unsigned char* slot, std::string& o) {
  std::vector<std::string> l = lines(slot);
  std::vector<std::string> f(std::size(kBookHeader));
  ContactName n = splitContactName(l[11]);
  f[0] = n.given;
  f[1] = n.family;
  f[2] = n.display.empty() ? l[0] : n.display;
  f[3] = n.nickname;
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
  putCsvRow(o, {splitContactName(l[11]).display, l[12], l[0], l[2], l[3], l[4], l[5], l[6], l[7]});
}

void vcardRow(const unsigned char* slot, std::string& o) {
  std::vector<std::string> l = lines(slot);
  auto put = [&](const char* name, const std::string& v) {
    if (!v.empty()) putVcardLine(o, name, vcardEscape(v));
  };
  o += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
  ContactName n = splitContactName(l[11]);
  if (n.display.empty()) {  // no contact, or only marks: the card is the company's
    o += "KIND:org\r\n";
    putVcardLine(o, "FN", vcardEscape(l[0]));
  } else {
    putVcardLine(o, "FN", vcardEscape(n.display));
    if (!n.family.empty())
      putVcardLine(o, "N", vcardEscape(n.family) + ";" + vcardEscape(n.given) + ";;" + vcardEscape(n.prefix) + ";");
    put("NICKNAME", n.nickname);
  }
  put("ORG", l[0]);
  put("TITLE", l[12]);
  if (!(l[2] + l[3] + l[4] + l[5] + l[6]).empty())
    putVcardLine(o, "ADR;TYPE=work",
                 ';' + vcardEscape(l[2]) + ";" + vcardEscape(l[3]) + ";" + vcardEscape(l[4]) + ";" +
                     vcardEscape(l[5]) + ";" + vcardEscape(l[6]) + ";");
  put("TEL;TYPE=work,voice;VALUE=text", l[7]);
  put("TEL;TYPE=cell;VALUE=text", l[8]);
  put("EMAIL;TYPE=work", l[9]);
  put("URL;TYPE=work", l[10]);
  // Written also when empty, so that an import keeps it empty rather than making one.
  putVcardLine(o, "X-QUORBANEL-SEARCH-CODE", vcardEscape(l[1]));
  put("X-QUORBANEL-CROSS-REF", l[13]);
  o += "END:VCARD\r\n";
}

void oneRecord(Exporter* e, const unsigned char* slot, long n) {
  if (!liveSlot(slot, n)) return;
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

int exportMain(int argc, char** argv, StoreFs& fs) {
  Format format = Format::Csv;
  std::vector<const char*> args, listPaths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], value;
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (a == "--list" || a.rfind("--list=", 0) == 0) {
      const char* path = a == "--list" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 7;
      if (!path || !*path || listPaths.size() == kMostLists) {
        reportLine(stderr, "quorbanel-export: %s\n",
                   path && *path ? "at most two --list, whose common records are written" : "--list needs a FILE");
        std::fprintf(stderr, "%s", kUsage);
        return 2;
      }
      listPaths.push_back(path);
      continue;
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
      reportLine(stderr, "quorbanel-export: unknown format or option %s\n", argv[i]);
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::vector<Listed> lists;
  if (std::string problem = readLists(fs, "quorbanel-export", listPaths, lists); !problem.empty()) {
    reportLine(stderr, "quorbanel-export: %s\n", problem.c_str());
    return 2;
  }
  // A relative OUT names a file where the command was given: the tool never leaves it.
  std::string outPath = args.size() == 2 ? args[1] : "";
  std::string problem;
  std::unique_ptr<Store> store = openTools(fs, args[0], StoreAccess::kReadOnly, &problem);
  if (store) problem = recordFileProblem(*store);
  if (problem.empty() && !outPath.empty()) problem = outputProblem(*store, outPath, args[1]);
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-export: %s\n", problem.c_str());
    return 2;
  }
  // OUT takes its name only when the whole export is written: a failure leaves the file
  // that was there as it was.
  OutputFile file;
  FILE* f = stdout;
  if (!outPath.empty()) {
    file = createFile(fs, outPath, FailureLine::kLeftToCaller);
    if (!file.f) {
      reportLine(stderr, "quorbanel-export: cannot write %s: %s\n", args[1], std::strerror(file.error));
      return 2;
    }
    f = file.f;
  }
  Out out{f, {}};
  Exporter e{format, readStoreNames(*store), &out};
  std::vector<std::string> header;
  if (format == Format::Csv) {
    header.assign(std::begin(kLineLabel), std::end(kLineLabel));
    for (const std::string& h : profileHeader(e.names)) header.push_back(h);
  } else if (format == Format::Book) {
    header.assign(std::begin(kBookHeader), std::end(kBookHeader));
  } else if (format == Format::Labels) {
    header.assign(std::begin(kLabelHeader), std::end(kLabelHeader));
  }
  if (!header.empty()) putCsvRow(out.buf, header);
  if (lists.empty()) {
    visitAllSlots(*store, "exporting", [&](int, const unsigned char* slot, long n) {
      oneRecord(&e, slot, n);
      return false;
    });
  } else {
    keepRecords(*store, "quorbanel-export", lists);
    visitListed(*store, "quorbanel-export", "exporting", lists,
                [&](int, const unsigned char* slot) { oneRecord(&e, slot, kSlot); });
  }
  out.drain();
  store.reset();
  if (outPath.empty()) {
    if (out.failed || std::fflush(stdout) != 0) {
      reportLine(stderr, "quorbanel-export: cannot write standard output\n");
      return 2;
    }
    return 0;
  }
  if (out.failed) file.error = out.error;
  if (out.failed || !closeFile(file)) {
    if (out.failed) discardFile(file);
    reportLine(stderr, "quorbanel-export: cannot write %s: %s\n", args[1], std::strerror(file.error));
    return 2;
  }
  return 0;
}
