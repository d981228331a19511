// Fuzz targets over arbitrary record slots: the pages that draw a record, the text
// reports of the records, the indexes and the deleted list, and the LETTERS output.
#include <string>
#include <vector>

#include "fuzzing/fuzz.h"
#include "fuzzing/sandbox.h"
#include "shell/shell.h"
#include "store/record.h"
#include "tabs/letters/letters.h"
#include "tabs/letters/output.h"
#include "tabs/maint/reports.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kShownRecords = 3;  // records drawn per input: the first three, or every one and the next
}  // namespace

// Each of the first records (and the one past the last) on the ADDRESS, PROFILE, DIARY
// and DATA pages, as a click on the tab draws them, and a trawl through them all.
int fuzzDisplay(const uint8_t* data, size_t size) {
  openWith(data, size, {"db/contacts.nad"});
  const int recordCount = shellApp().store->recordCount;
  int last = recordCount < kShownRecords ? recordCount + 1 : kShownRecords;
  for (int r = 1; r <= last; ++r) {
    for (int t : {1, 2, 3, 0}) {
      shellApp().record = r;
      click(30 + 57 * t, 25);
    }
    clearRecorded();
  }
  shellApp().record = 1;
  for (const char* want : {"", "A", "NEW"}) searchRow(4, want);
  fuzzCheck(shellApp().record >= 1 && (shellApp().record <= recordCount || shellApp().record == 1),
            "the current record is a record number");
  return 0;
}

int fuzzListing(const uint8_t* data, size_t size) {
  openWith(data, size,
           {"db/contacts.nad", "db/contacts.del", "db/contacts.name", "db/contacts.post", "db/contacts.fone"});
  writeRecordsListing(*shellApp().store, shellApp().settings);
  writeIndexListings(shellApp());
  return 0;
}

// The LETTERS output over a region list, a profile list and a letter text read as they
// are, and a record file, then after the marker the outputs: each byte picks one list
// or both (b % 3), the medium (b / 3 % 4) and merged or not (b / 12 % 2), at most three
// of them. Without that part, both lists go to the first medium, merged.
int fuzzLetters(const uint8_t* data, size_t size) {
  std::vector<std::string> p =
      openWith(data, size, {"geo/geolst0.dat", "key/keylst0.dat", "letters/Letter0.txt", "db/contacts.nad", nullptr});
  std::string outputs = p[4].empty() ? std::string(1, '\x0e') : p[4].substr(0, 3);
  LettersPage& letters = shellPages().letters;
  for (unsigned char b : outputs) {
    int lists = 1 + b % 3, m = b / 3 % 4, merge = b / 12 % 2;
    letters.choices[0] = 1;  // letter text 0
    letters.choices[1] = lists & 1;
    letters.choices[2] = lists & 2 ? 1 : 0;
    letters.choices[3] = 1 << m;
    letters.litButtons = merge ? 2 : 0;
    generateOutput(*shellApp().store, letters);
  }
  return 0;
}
