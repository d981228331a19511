#include "tabs/maint/reports.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/walk.h"
#include "store/wholefiles.h"

namespace {
constexpr int kTooBig = 4999;   // records from which the listing is not opened in the text editor
constexpr long kBlock = 32768;  // entries per read: 1 MiB

void putSixDigits(TextOut& out, int v) { out.put(zeroPadded(v, 6).text, 6); }

// The last six decimal digits of v at `at` (0 or less gives zeros), as zeroPadded(v, 6)
// gives them, two at a time: an index listing puts a number on each of millions of lines.
void sixDigitsAt(char* at, int v) {
  static constexpr auto kPairs = [] {
    std::array<char, 200> p{};
    for (int i = 0; i < 100; ++i) {
      p[2 * i] = static_cast<char>('0' + i / 10);
      p[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return p;
  }();
  unsigned u = v > 0 ? static_cast<unsigned>(v) % 1000000 : 0;
  for (int i = 4; i >= 0; i -= 2, u /= 100) std::memcpy(at + i, &kPairs[2 * (u % 100)], 2);
}

bool indexListing(Store& store, int i) {
  TextOut out(store.fs, store.path(kIndexListing[i]));
  int c = readHeaderCount(store, indexFile(i));
  putSixDigits(out, c);
  out.put('\n');
  long n = std::min<long>(c, fileLength(store, indexFile(i)) / kEntry - 1);
  std::vector<unsigned char> buf(static_cast<size_t>(std::clamp(n, 0L, kBlock)) * kEntry);
  for (long first = 1; first <= n; first += kBlock) {
    long got =
        storeRead(store, indexFile(i), buf.data(), std::min(kBlock, n - first + 1) * kEntry, first * kEntry) / kEntry;
    for (long k = 0; k < got; ++k) {
      const unsigned char* e = buf.data() + k * kEntry;
      char line[kKey + 7];  // the key with blanks for zeros, putSixDigits digits, a line end
      for (int b = 0; b < kKey; ++b) line[b] = e[b] ? static_cast<char>(e[b]) : ' ';
      sixDigitsAt(line + kKey, static_cast<int>(getBE32(e + kEntryRec)));
      line[kKey + 6] = '\n';
      out.put(line, sizeof line);
    }
  }
  return out.close();
}

bool deletedListing(Store& store) {
  TextOut out(store.fs, store.path(kDeletedListing));
  int c = readHeaderCount(store, StoreFile::kDeleted);
  readDeletedCapacity(store);
  int& deletedCount = store.deletedCount;
  deletedCount = std::clamp(c, 0, store.deletedCapacity > 0 ? store.deletedCapacity : 0);  // never more than it holds
  out.put("Deleteds: ");
  out.num(c);
  out.put('\n');
  std::vector<unsigned char> buf(4L * deletedCount);
  long got = storeRead(store, StoreFile::kDeleted, buf.data(), static_cast<long>(buf.size()), 4) / 4;
  for (long k = 0; k < got; ++k) {
    const unsigned char* e = buf.data() + 4 * k;
    out.put(' ');
    out.num(static_cast<int>(getBE32(e)));
    out.put('\n');
  }
  return out.close();
}

// A row's status word: DONE in green, or ERRORS in red when a file was not written.
void drawStatusWord(int y, bool written) {
  colour(kBlack);
  fill(390, y - 11, 36, 14);
  colour(written ? kGood : kBad);
  text(390, y, written ? "DONE" : "ERRORS", written ? 4 : 6);
}

void separator(TextOut& out) {
  static const std::string dashes = std::string(52, '-') + "\n";
  out.put(dashes.data(), dashes.size());
}

void dateLine(TextOut& out, const unsigned char* d) {
  int day = d[3] <= 31 ? d[3] : 0;
  int month = d[2] <= 12 ? d[2] : 0;
  out.num(day, 2);
  out.put(' ');
  out.put(kMonthNames[month], 3);
  out.put(' ');
  out.num(d[0] << 8 | d[1], 4);
  out.put('\n');
}

// One slot of the records listing. A deleted slot's line 0 keeps the deleted flag in its
// length byte; without that bit the length is what the record held.
void recordEntry(TextOut& out, const unsigned char* slot) {
  for (int n = 0; n < kNameLines; ++n) {
    const unsigned char* line = slot + nameLineAt(n);
    int len = n == 0 ? line[0] & ~kDeletedFlag : line[0];
    out.put(reinterpret_cast<const char*>(line + 1), std::min(len, kLineLimits[n]));
    out.put('\n');
  }
  dateLine(out, slot + kProfileDateAt);
  dateLine(out, slot + kProfileDateAt + kDateBytes);
  separator(out);
}
}  // namespace

void writeIndexListings(AppState& app) {
  settleStore(app);  // a whole-store pass starts from synced indexes
  Store& store = *app.store;
  bool written = true;
  for (int i = 0; i < kIndexes; ++i) written = indexListing(store, i) && written;
  app.formPlace.index = kPhoneIndex;  // the listings read the phone index last: PREV and NEXT step through it
  written = deletedListing(store) && written;
  drawStatusWord(127, written);
}

void writeRecordsListing(Store& store, const Settings& settings) {
  int count = readHeaderCount(store, StoreFile::kRecords);
  bool written;
  {
    TextOut out(store.fs, store.path(kRecordsListing));
    out.put("Number of Records: ");
    out.num(count);
    out.put("\n\n");
    separator(out);
    int n = walkEnd(store, count);
    unsigned char pad[kSlot];
    if (n > 0)
      visitSlots(
          store, 1, n,
          [&](int, const unsigned char* slot, long got) {
            recordEntry(out, wholeSlot(slot, got, pad));
            return false;
          },
          SlotReading::kInPlace, kNameLineParts | kFlagAndProfile);
    written = out.close();
  }
  drawStatusWord(227, written);
  if (!written) return;  // the text editor would show an older listing as this one
  if (count >= kTooBig) {
    static constexpr char kBig[] = "RECORDS FILE CREATED BUT TOO BIG TO DISPLAY IN TEXT EDITOR";
    colour(kBad);
    text(33, 247, kBig, sizeof kBig - 1);
    return;
  }
  openWith(settings, Program::kTextEditor, kRecordsListing);
}
