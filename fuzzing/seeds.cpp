// Writes the seed inputs of every fuzz target into DIR/<target>/ (fuzzing/corpus is made
// with it): small, sound files made by the tests' own fixture writers, and a few with
// the faults that a loader must survive.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzzing/fuzz.h"
#include "fuzzing/sandbox.h"
#include "tests/support/address_fixtures.h"
#include "tests/support/filebytes.h"
#include "tests/support/regions_fixtures.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {
std::string outDir;
const std::string kMark(kSplit, 4);

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(outDir + "/" + target);
  writeFile(outDir + "/" + target + "/" + name, bytes);
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? kMark : "") + parts[i];
  return s;
}

std::string file(const char* path) { return readFile(path); }

// Four records with keys that collide as prefixes, one of them deleted.
std::vector<FixtureRecord> records() {
  std::vector<FixtureRecord> r = {rec("SMITH", "AB12 3CD", "+44 123-456"), rec("SMITHSON", "AB1 2XY", "0123 456"),
                                  rec("GONE", "EH1 1AA", "999"), rec("NEWT", "NEW", "000")};
  r[0].lines[0] = "Smith & Co";
  r[0].lines[4] = "Town";
  r[2].deleted = true;
  return r;
}

std::vector<std::string> storeParts() {
  return {file("db/contacts.nad"), file("db/contacts.name"), file("db/contacts.post"), file("db/contacts.fone"),
          file("db/contacts.del")};
}

void mapSeeds() {
  MapImage blank;
  seed("map", "blank", blank.bytes);
  MapImage m;
  m.area(0, 'A' << 8 | 'B', 0, 4);
  m.area(1, 'E' << 8 | 'H', 4, 6);
  m.area(2, 'Z' << 8 | 'Z', 2370, 10);  // runs past the last outline point
  for (int i = 0; i < 10; ++i) m.point(i, i, -i);
  for (int i = 0; i < 20; ++i) m.coast(i, i % 7 == 6 ? 127 : i, i * 2);
  seed("map", "areas", m.bytes);
  seed("map", "short", m.bytes.substr(0, 7351));
}

void regionSeeds() {
  seed("regions", "plain",
       "# regions of the north\n"
       "SCOTLAND        AB DD EH FK G  IV KA KW KY ML PA PH TD ZE\n"
       "\n"
       "NORTH EAST      DH DL NE SR TS\n"
       "LONDON          E  EC N  NW SE SW W  WC\n"
       "CUT             A\n"
       "LAST WITHOUT LINE FEED  AB");
  seed("regions", "long", std::string(200, 'X') + "\n" + "# x\n" + "SHORT\n");
  std::string many;
  for (int i = 0; i < 25; ++i) many += "REGION " + std::to_string(i) + "        AB CD EF\n";
  seed("regions", "many", many);
}

void selectionSeeds() {
  seed("selections", "target2", be32(2) + be32(1) + be32(6) + be32(0x3FFFF) + be32(0) + be32(5));
  seed("selections", "bad", be32(9) + be32(0xFFFFFFFF) + be32(0x80000000));
  seed("stats", "percent", [] {
    std::string s;
    for (int i = 0; i < 18; ++i) s += be32(static_cast<uint32_t>(i * 5));
    return s;
  }());
  seed("stats", "bad", be32(0x80000000) + be32(1000) + be32(0xFFFFFFFF));
}

void keySeeds() {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> values(16);
  for (int k = 0; k < 16; ++k) {
    names.push_back("KEY " + std::to_string(k));
    for (int v = 0; v < 16; v += 1 + k % 3)
      values[k].push_back("VALUE " + std::to_string(k) + "." + std::to_string(v));
  }
  writeKeys(names, values);
  // The clicks: the first key and the last, and two between, each toggling a value.
  const std::string clicks("\x00\xa5\x5a\xff", 4);
  seed("keys", "named", file("db/contacts.keys") + kMark + clicks);
  std::string odd = file("db/contacts.keys");
  odd[32] = 17;        // key name 1 one longer than a name may be
  odd[512 + 64] = 25;  // value 2 of key 0 one longer than a value may be
  odd[8704] = static_cast<char>(200);
  seed("keys", "lengths", odd + kMark + clicks);
}

void profileSeeds() {
  writeRecords(std::vector<TestRec>{area("AB1"), area("EH1", true), [] {
                                      TestRec t = area("AB2");
                                      t.words = {{0, 3}, {5, 0x8000}};
                                      t.sic = 12345;
                                      t.selector = "ABC";
                                      t.date = packed(2024, 3, 5);
                                      return t;
                                    }()});
  seed("profile", "match",
       joinParts({profileBytes({3, 0, 0, 0, 0, 0x8000}, "123  ", "ABC", "01 JAN 2020", "31 DEC 2025"),
                  file("db/contacts.nad")}));
  seed("profile", "blank", joinParts({profileBytes({}, "", "", "", ""), file("db/contacts.nad")}));
  seed("profile", "short",
       joinParts({profileBytes({1}, "9", "", "xx JAN 2020", "").substr(0, 70), file("db/contacts.nad")}));
}

void storeSeeds() {
  writeStore(records());
  std::vector<std::string> sound = storeParts();
  seed("display", "records", sound[0]);
  std::string diary = sound[0];
  std::string entry = be32(packed(2024, 2, 29)) + lenText("Rang about the order") + std::string(39, 'x');
  diary.replace(2048 + 512, entry.size(), entry);
  diary.replace(2048 + 1536, 6, lenText("VALUE"));
  diary[2 * 2048 + 32] = 40;  // record 2's search code longer than any line
  seed("display", "diary", diary);
  seed("display", "short", sound[0].substr(0, 2048 + 300));

  seed("listing", "sound", joinParts({sound[0], sound[4], sound[1], sound[2], sound[3]}));
  seed("integrity", "sound", joinParts(sound));
  std::vector<std::string> bad = sound;
  std::swap(bad[1][32 + 3], bad[1][64 + 3]);  // two keys of the name index swapped
  bad[4] = be32(7) + be32(2);                 // a count the deleted list cannot hold
  bad[0].replace(0, 4, be32(9));              // more records than the file holds
  seed("integrity", "broken", joinParts(bad));

  std::string ops;
  auto op = [&](int kind, int value) { ops += static_cast<char>(kind), ops += static_cast<char>(value); };
  op(0, 0);            // NEW
  op(2, 1 + 14 * 4);   // search code NEW
  op(2, 7 + 14 * 8);   // phone 000
  op(3, 1 + 14 * 6);   // S Code search NEWTON
  op(5, 0);            // NEXT
  op(1, 0);            // DELETE
  op(0, 0);            // NEW into the freed slot
  op(2, 6 + 14 * 15);  // post code AB1
  op(4, 0);            // PREV
  seed("store", "actions", joinParts({sound[0], sound[1], sound[2], sound[3], sound[4], ops}));
  seed("store", "empty",
       joinParts({be32(0) + std::string(2044, '\0'), be32(0) + std::string(28, '\0'), be32(0) + std::string(28, '\0'),
                  be32(0) + std::string(28, '\0'), be32(0), ops}));
  // Six actions on a sound store: a new record, its key edited, deleted, the slot taken
  // again, a post code edited and a search.
  std::string six;
  for (int k : {0, 1, 5, 6, 7, 3}) six += ops.substr(2 * static_cast<size_t>(k), 2);
  seed("sound", "actions", joinParts({sound[0], six}));
  seed("sound", "empty", joinParts({be32(0) + std::string(2044, '\0'), six}));
  std::string low = sound[0];
  low.replace(0, 4, be32(1));  // a count below the records the file holds: the store is made with the raised one
  seed("sound", "low-count", joinParts({low, six}));

  std::string letter = "Dear customer,\nOur new range is out.\n";
  // The outputs: one list, the other and both, on three media, merged and not.
  const std::string some("\x00\x0d\x17", 3), both("\x02\x0b\x14", 3);
  seed("letters", "both",
       joinParts({be32(4) + be32(1) + be32(2) + be32(4), be32(3) + be32(4) + be32(2), letter, sound[0], some}));
  seed("letters", "bad", joinParts({be32(0x7FFFFFFF) + be32(9) + be32(0xFFFFFFFF), be32(2), "", sound[0], both}));

  std::string query = std::string(1, 0) + std::string(1, 1) + "SMI";
  seed("search", "prefix", joinParts({query, sound[1], sound[0]}));
  seed("search", "phone", joinParts({std::string(1, 5) + std::string(1, 2) + "654", sound[3], sound[0]}));
  seed("search", "empty", joinParts({std::string(1, 1) + std::string(1, 1), be32(0), sound[0]}));
}
// The journal an import sealed before it was cut short, mended by the harness (first
// byte: 3, or 7 with the checksum of the files' first bytes too) or not, cut off, and
// turned into one of a build that knew no identity.
void journalSeeds() {
  std::string sealed = cutImportJournal();
  seed("journal", "sealed", "\x03" + sealed);
  seed("journal", "restated", "\x07" + sealed);
  seed("journal", "unmended", std::string(1, '\0') + sealed);
  seed("journal", "cut-off", "\x03" + sealed.substr(0, sealed.size() - 100));
  std::string old = sealed;
  old.replace(88, 28, std::string(28, '\0'));
  seed("journal", "earlier-build", "\x02" + old);
  seed("journal", "clean", "\x03" + sealed.substr(0, 128));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-seeds DIR\n");
    return 2;
  }
  outDir = fs::absolute(argv[1]).string();
  Workdir w;
  mapSeeds();
  regionSeeds();
  selectionSeeds();
  keySeeds();
  profileSeeds();
  storeSeeds();
  journalSeeds();
  return 0;
}
