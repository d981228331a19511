#include "tabs/address/address.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/message.h"
#include "shell/opendocument.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/create.h"
#include "store/index.h"
#include "store/postcode.h"
#include "store/record.h"
#include "store/walk.h"
#include "tabs/address/display.h"
#include "tabs/panels.h"

namespace {
void pressDelete(AppState& app);
void pressNew(AppState& app);
void pressCopy(AppState& app);
void pressClear(AppState& app);

// The form's button row: button i in grid place i at y 340, 21 high; its label 14 in,
// moved by its offset. A click hits a button one pixel inside its rectangle.
struct FormButton {
  const char* label;
  short labelOffset;
  void (*act)(AppState& app);
};
constexpr short kFormButtonY = 340, kFormButtonH = 21, kFormLabelX = 14, kFormBaseline = 355;
constexpr FormButton kFormButtons[] = {
    // label  offset  action
    {"DELETE", -5, pressDelete}, {"HELP", 0, openTabHelp},  {"NEW", 3, pressNew},  {"COPY", 0, pressCopy},
    {"XREF", 0, crossRefSearch}, {"PREV", 0, goToPrevious}, {"NEXT", 0, goToNext}, {"CLEAR", -3, pressClear},
};
static_assert(std::size(kFormButtons) <= kGridPlaces, "the button row has a grid place for every button");

constexpr const char* kLabels[] = {
    "Record Number", "Company Name", "SEARCH CODE",  "Premises Name", "Street",
    "Town",          "County",       "POSTAL CODE",  "PHONE NUMBER",  "Mobile Phone",
    "Email Addr.",   "Web Site",     "Contact Name", "Job Title",     "Cross Ref.",
};
constexpr const char* kSelectors[] = {"RecNum", "S Code", "P Code", "Phone", "Trawl"};
static_assert(std::size(kLabels) == kNameLines + 1, "a label for the record number and each name line");

constexpr int kSearchRow = 1;  // the S Code row, opened when the page is drawn
constexpr int kTrawlRow = 4;
constexpr int kHelpChars = 50;        // the help address line stops short of the message line
constexpr int kProgressEvery = 4096;  // trawl progress is redrawn this often, and at the end

// Index number of a name line that is indexed (search code, post code, phone), or -1.
int indexOfLine(int line) {
  for (int i = 0; i < kIndexes; ++i)
    if (kIndexedLines[i] == line) return i;
  return -1;
}

int textLen(const char* s) { return static_cast<int>(std::strlen(s)); }

// A UK postcode typed on the POSTAL CODE line is saved in its standard form ("ls11aa" as
// "LS1 1AA"), the form the post-area map and the post index expect; anything else as typed.
void putPostcodeInStandardForm(Editor& ed) {
  std::string standard = postcodeStandardForm(std::string_view(ed.buffer, static_cast<size_t>(ed.length)));
  if (standard.empty()) return;
  std::memcpy(ed.buffer, standard.c_str(), standard.size() + 1);
  ed.length = static_cast<int>(standard.size());
  if (ed.cursor > ed.length) ed.cursor = ed.length;
}

// Shows the current record after it changed. An open name line belongs to the record
// it was read from, so it is closed without saving, as Escape closes it: openRow keeps the
// line's number, so further PREV and NEXT go on stepping by the same rule.
void showCurrentRecord(AppState& app) {
  Editor& ed = app.editor;
  if (ed.openPanel == kNameLinePanel) {
    ed.pendingEdit = -1;
    ed.openPanel = -1;
  }
  showRecord(app);
}

// The first live record from `start` in direction dir (+1 or -1), wrapping round the
// ends, at most recordCount tries; 0 when every record is deleted. Slots past the end of the
// record file hold no record, so a count larger than the file never walks through them.
int findLiveRecord(const Store& store, int start, int dir) {
  int top = lastRecord(store);
  if (top < 1) return 0;
  if (start < 1 || start > top) start = dir > 0 ? 1 : top;
  auto live = [](int, const unsigned char* s, long n) { return liveSlot(s, n); };
  constexpr SlotParts kFlag = slotParts(0, 1);
  int r = visitSlots(store, start, dir > 0 ? top : 1, live, SlotReading::kInPlace, kFlag);
  if (!r && start != (dir > 0 ? 1 : top))
    r = visitSlots(store, dir > 0 ? 1 : top, start - dir, live, SlotReading::kInPlace, kFlag);
  return r;
}

// Makes the record of the form's index entry current; a record number outside 1..recordCount
// is a corrupt index and never becomes an offset.
void goToEntry(AppState& app) {
  int r = readEntryRecord(*app.store, app.formPlace.index, app.formPlace.entry);
  if (r < 1) {
    showMessage(kMsgCorrupt);
    showCurrentRecord(app);
    return;
  }
  app.record = r;
  showCurrentRecord(app);
}

// The RecNum row's number: digits only, capped just above recordCount so that it cannot
// overflow and still counts as beyond the last record.
int typedNumber(AppState& app) {
  Editor& ed = app.editor;
  long v = 0;
  for (int i = 0; i < ed.length && ed.buffer[i] >= '0' && ed.buffer[i] <= '9'; ++i) {
    v = v * 10 + (ed.buffer[i] - '0');
    if (v > app.store->recordCount) return app.store->recordCount + 1;
  }
  return static_cast<int>(v);
}

#ifdef __SSE2__
// Whether a line's text of len bytes (at least want's, at most kNameLineLongest) holds want,
// with 64 bytes from `text` readable: each place where want's first and last characters
// both stand is found by comparing 16 places at once, and only those are compared whole.
bool lineHoldsText(const unsigned char* text, long len, std::string_view want) {
  const long m = static_cast<long>(want.size());
  const __m128i first = _mm_set1_epi8(want[0]), last = _mm_set1_epi8(want[static_cast<size_t>(m - 1)]);
  unsigned places = 0;
  for (int half = 0; half < 2; ++half) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * half));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + m - 1 + 16 * half));
    places |=
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))))
        << (16 * half);
  }
  places &= (1U << (len - m + 1)) - 1;  // want begins at most len - m bytes in
  for (; places; places &= places - 1) {
    int at = __builtin_ctz(places);
    if (m <= 2 || std::memcmp(text + at + 1, want.data() + 1, static_cast<size_t>(m - 2)) == 0) return true;
  }
  return false;
}
#endif

// Whether one of the name lines in a slot as read contains the text; the reading ends
// at a length above 30 or at the end of the file, so deleted records never match. Only
// the bytes of each line's text are searched.
bool slotHasText(const unsigned char* s, long n, std::string_view want) {
  constexpr long kLinesBytes = nameLineAt(kNameLines);
  static_assert(kNameLineLongest < 32, "a line's places fit one 32-bit mask");
  // The comparisons read up to 63 bytes from a line's text, so the last line's reach
  // inside the slot: a slot the file ends inside is searched a byte at a time.
  [[maybe_unused]] const bool wide = n >= kLinesBytes + kNameLineBytes;
  const long m = static_cast<long>(want.size());
  for (long at = 0; at < kLinesBytes; at += kNameLineBytes) {
    if (at >= n) return false;
    long len = s[at];
    if (len > kNameLineLongest || at + 1 + len > n) return false;
    if (len < m) continue;
    if (m == 0) return true;
    const unsigned char* text = s + at + 1;
#ifdef __SSE2__
    if (wide) {
      if (lineHoldsText(text, len, want)) return true;
      continue;
    }
#endif
    std::string_view line(reinterpret_cast<const char*>(text), static_cast<size_t>(len));
    if (line.find(want) != std::string_view::npos) return true;
  }
  return false;
}

void showProgress(int r, int count) {
  char s[64];
  int n = std::snprintf(s, sizeof s, "Trawled %i of %i recs.", r, count);
  showMessageText(s, n, kText);  // cut at the line's edge when the counts are long
  flushScreen();                 // the trawl holds the loop: send the progress now, not at the next poll
}

// Trawls for the search text from record `from` in direction dir (+1 or -1), going
// round the ends; the record found becomes current.
void trawlFrom(AppState& app, int from, int dir) {
  Editor& ed = app.editor;
  std::string_view want(ed.buffer, static_cast<size_t>(ed.length < 0 ? 0 : ed.length));
  auto has = [&](int r, const unsigned char* s, long n) {
    if (r % kProgressEvery == 0) showProgress(r, app.store->recordCount);
    return slotHasText(s, n, want);
  };
  int top = lastRecord(*app.store);
  int first = dir > 0 ? 1 : top, last = dir > 0 ? top : 1;
  // A start beyond either end goes round to the other: that is a wrap too.
  bool wrapped = from < 1 || from > top;
  if (wrapped) from = first;
  int found = top < 1 ? 0 : visitSlots(*app.store, from, last, has, SlotReading::kInPlace, kNameLineParts);
  if (!found && top >= 1 && from != first) {
    found = visitSlots(*app.store, first, from - dir, has, SlotReading::kInPlace, kNameLineParts);
    wrapped = true;
  }
  if (!found) {  // the last progress text stays and the current record with it
    if (app.store->recordCount > 0) showProgress(app.store->recordCount, app.store->recordCount);
    return;
  }
  showProgress(found, app.store->recordCount);
  app.record = found;
  showCurrentRecord(app);
  if (wrapped) showMessage(kMsgTrawlWrapped);
}

void pressDelete(AppState& app) {
  Store& store = *app.store;
  if (!recordIsLive(store, app.record)) return;  // nothing to delete: the store stays as it is
  Deletion done = storeDeleteRecord(store, app.record);
  if (done.left) app.formPlace = *done.left;
  if (!recordIsLive(store, app.record))
    app.editor.pendingEdit = -1;                      // flagged: an open line of the record is never saved into it
  if (done.result.outcome == WriteResult::kFailed) {  // the record as the files hold it, and why
    showCurrentRecord(app);
    showIfFailed(done.result);
  } else if (done.unindexed) {
    goToLiveRecord(app);
    showMessage(kMsgDeleted);
  } else {
    showCurrentRecord(app);     // a lookup failed: the current record stays, now deleted, with kMsgCorrupt shown
    showIfFailed(done.result);  // or the deleted list could not grow on a full disk: nothing was written
  }
}

void pressNew(AppState& app) {
  Editor& ed = app.editor;
  bool lineOpen = ed.openPanel == kNameLinePanel && ed.openRow >= 0;
  ed.openPanel = kSearchPanel;
  clearPanel(ed, kSearchPanel);  // the search field closes without acting on it
  ed.openPanel = kNameLinePanel;
  NewRecord made = storeNewRecord(*app.store);
  bool failed = made.result.outcome == WriteResult::kFailed;
  if (made.record && !failed) app.record = made.record;
  if (made.left && !failed) app.formPlace = *made.left;
  if (!made.left || failed) {
    // Refused, or a write failed: the record is not made and the current one stays. A
    // search row that was open is closed now, and its row number must not go on as a
    // name line of the current record.
    if (!lineOpen) {
      ed.openPanel = kSearchPanel;
      ed.openRow = -1;
      ed.pendingEdit = -1;
    }
    if (failed) showRecord(app);  // the counts as the files hold them
    // A write that failed, or a disk that would not let a file grow: "NOT WRITTEN: DISK
    // FULL". A store at its limit or a corrupt one was noted already.
    showIfFailed(made.result);
    return;
  }
  ed.pendingEdit = -1;  // an open name line of the old record is not saved into the new one
  ed.openRow = -1;
  showRecord(app);
  ed.openRow = 0;
  ed.lastOpenedRow = 0;
  // The cursor goes to the start whatever it was before, so that typing overwrites
  // the placeholder rather than adding to it ("NEWAcme" after a search for ACME).
  ed.cursor = 0;
  editNameLine(app, kEditOpen);
}

void pressCopy(AppState& app) { openDocument(app, kClipDocument); }

void pressClear(AppState& app) {
  Editor& ed = app.editor;
  ed.pendingEdit = -1;
  ed.openPanel = kSearchPanel;
  ed.openRow = -1;
  showRecord(app);
  ed.openRow = kSearchRow;
  editSearchField(app, kEditOpen);
}
}  // namespace

void showAddressPage(AppState& app) {
  Editor& ed = app.editor;
  colour(kForm);
  int y = 70;
  for (const char* label : kLabels) {
    char s[16];
    std::snprintf(s, sizeof s, "%-13s", label);
    text(24, y, s, 13);
    y += 18;
  }
  colour(kPanel);
  for (size_t i = 0; i < std::size(kFormButtons); ++i)
    fill(gridX(static_cast<int>(i)), kFormButtonY, kGridWidth, kFormButtonH);
  colour(kLabel);
  for (size_t i = 0; i < std::size(kFormButtons); ++i) {
    const FormButton& b = kFormButtons[i];
    text(gridX(static_cast<int>(i)) + kFormLabelX + b.labelOffset, kFormBaseline, b.label, textLen(b.label));
  }
  colour(kForm);
  y = 250;
  for (const char* selector : kSelectors) {
    text(327, y, selector, textLen(selector));
    y += 20;
  }
  showRecord(app);
  ed.openPanel = kSearchPanel;
  ed.openRow = kSearchRow;
  editSearchField(app, kEditOpen);
  std::string help = app.settings.helpBase + kHelpPage;
  colour(kForm);
  text(24, 378, help.data(), help.size() < kHelpChars ? static_cast<int>(help.size()) : kHelpChars);
}

void handleAddressClick(AppState& app) {
  showInsertMode(app.editor, false);
  if (app.clickY >= 341 && app.clickY <= 359) {
    clickAddressButtons(app);
  } else if (app.clickX >= 375 && app.clickX <= 474) {
    if (app.clickY >= 230 && app.clickY <= 330) clickSearchField(app);
  } else if (app.clickX >= 24 && app.clickX <= 286 && app.clickY >= 369 && app.clickY <= 378) {
    // Tried before the name lines, whose columns it crosses, so that all of it answers.
    helpPage(app.settings, kHelpPage);
  } else if (app.clickX >= 119 && app.clickX <= 316) {
    clickNameLines(app);
  }
}

void clickAddressButtons(AppState& app) {
  for (size_t i = 0; i < std::size(kFormButtons); ++i) {
    int x = gridX(static_cast<int>(i));
    if (app.clickX >= x + 1 && app.clickX <= x + kGridWidth - 2) {
      kFormButtons[i].act(app);
      return;
    }
  }
}

void clickSearchField(AppState& app) {
  Editor& ed = app.editor;
  ed.openPanel = kSearchPanel;
  ed.openRow = -1;
  ed.pendingEdit = -1;
  showRecord(app);
  ed.openRow = app.clickY < 254 ? 0 : app.clickY < 274 ? 1 : app.clickY < 294 ? 2 : app.clickY < 314 ? 3 : 4;
  editSearchField(app, kEditOpen);
}

void clickNameLines(AppState& app) {
  Editor& ed = app.editor;
  int line = -1;
  for (int i = 0; i < kNameLines; ++i)
    if (app.clickY >= 77 + 18 * i && app.clickY <= 91 + 18 * i) line = i;
  bool open = ed.openPanel == kNameLinePanel && ed.openRow >= 0;
  // Only a live record's lines can be edited: writing into a deleted or spare slot
  // would bring it back without index entries.
  if (line < 0 || !recordIsLive(*app.store, app.record)) {
    if (open) editNameLine(app, kEditShow);  // the stored text again, no box: closed without saving
    clearPanel(ed, kSearchPanel);
    ed.pendingEdit = -1;
    ed.openRow = -1;
    return;
  }
  int cp = (app.clickX - 124) / 6;  // truncated towards zero: a click left of the text gives 0
  if (open && line == ed.openRow) {
    ed.cursor = cp;
    editNameLine(app, kEditRebox);
  } else {
    if (open) {
      editNameLine(app, kEditSave);
      if (saveFailed(ed)) return;  // the line that could not be saved stays open
    } else {
      clearPanel(ed, kSearchPanel);
    }
    ed.openPanel = kNameLinePanel;
    ed.openRow = line;
    ed.cursor = cp;
    editNameLine(app, kEditOpen);
  }
  ed.lastOpenedRow = line;
}

void editSearchField(AppState& app, EditAction action) {
  Editor& ed = app.editor;
  if (ed.openRow < 0) return;
  ed.openPanel = kSearchPanel;
  setupField(app);
  switch (action) {
    case kEditOpen:
      drawFieldBox(ed);
      std::memset(ed.buffer, 0, static_cast<size_t>(ed.limit) + 1);
      ed.length = 0;
      ed.cursor = 0;
      drawCursor(ed);
      break;
    case kEditSave:
      showInsertMode(ed, false);
      drawFieldBox(ed);
      if (ed.openRow == 0) {
        app.record = typedNumber(app);
        goToLiveRecord(app);
      } else if (ed.openRow <= 3) {
        searchForEditText(app, static_cast<IndexId>(ed.openRow - 1));  // rows 1..3 search the three indexes
      } else if (ed.pendingEdit != kSearchPanel && ed.length > 0) {
        trawlOn(app, 1);  // the text that was trawled for, unchanged: its next match
      } else {
        trawl(app);
      }
      ed.pendingEdit = -1;
      showFieldText(ed, kForm);
      break;
    case kEditRebox:
      drawFieldBox(ed);
      showFieldText(ed, kText);
      drawCursor(ed);
      break;
    default: break;
  }
}

void editNameLine(AppState& app, EditAction action) {
  Editor& ed = app.editor;
  if (ed.openRow < 0) return;
  ed.openPanel = kNameLinePanel;
  setupField(app);
  clearField(ed);
  switch (action) {
    case kEditShow:
      loadOpenField(ed, *app.store, StoreFile::kRecords, 1);
      showFieldText(ed, kText);
      break;
    case kEditOpen:
      drawFieldBox(ed);
      loadOpenField(ed, *app.store, StoreFile::kRecords, 1);
      offerPlaceholder(ed, newLinePlaceholder(ed.openRow));
      showFieldText(ed, kText);
      drawCursor(ed);
      break;
    case kEditSave:
      if (ed.pendingEdit == kNameLinePanel && recordIsLive(*app.store, app.record)) {
        std::string asTyped(ed.buffer, static_cast<size_t>(ed.length < 0 ? 0 : ed.length));
        if (ed.openRow == kPostCodeLine) putPostcodeInStandardForm(ed);
        int i = indexOfLine(ed.openRow);
        WriteResult done;
        if (i >= 0) {
          // The index moves first: moveRecordEntry finds the old entry through the old text.
          std::string_view typed(ed.buffer, static_cast<size_t>(ed.length < 0 ? 0 : ed.length));
          EntryMove move = moveRecordEntry(*app.store, i, app.record, typed);
          if (move.left) app.formPlace = *move.left;
          done = move.result;
        }
        // A failed index move writes no line; a failed line keeps the field as it was typed.
        if (done.outcome != WriteResult::kFailed) done = saveOpenField(ed, *app.store, StoreFile::kRecords, 1);
        if (done.outcome == WriteResult::kFailed) {
          std::memcpy(ed.buffer, asTyped.c_str(), asTyped.size() + 1);
          ed.length = static_cast<int>(asTyped.size());
          if (ed.cursor > ed.length) ed.cursor = ed.length;
          keepOpenIfFailed(ed, done);
          return;
        }
        // The map follows the postal code as saved.
        if (ed.openRow == kPostCodeLine)
          drawRecordMap(app, std::string_view(ed.buffer, static_cast<size_t>(ed.length)));
      }
      ed.pendingEdit = -1;
      showFieldText(ed, kText);
      break;
    case kEditRebox:
      drawFieldBox(ed);
      showFieldText(ed, kText);
      drawCursor(ed);
      break;
    default: break;
  }
}

void searchForEditText(AppState& app, IndexId index) {
  Editor& ed = app.editor;
  std::string_view typed(ed.buffer, static_cast<size_t>(ed.length < 0 ? 0 : ed.length));
  std::string key = ed.openRow == 3 ? makePhoneKey(typed) : searchText(typed);
  const Store& store = *app.store;
  app.formPlace = {index, indexSearch(store, index, key).position};
  if (store.indexCount < 1) {  // nothing to find: the form keeps the current record
    showCurrentRecord(app);
    return;
  }
  int& entry = app.formPlace.entry;
  if (entry > store.indexCount) entry = store.indexCount;  // beyond the last entry: its record is the nearest
  if (entry < 1) entry = 1;
  goToEntry(app);
}

void trawl(AppState& app) {
  settleStore(app);  // a whole-store pass starts from synced indexes
  trawlFrom(app, 1, 1);
}

void trawlOn(AppState& app, int dir) { trawlFrom(app, app.record + (dir < 0 ? -1 : 1), dir < 0 ? -1 : 1); }

void goToLiveRecord(AppState& app) {
  int r = findLiveRecord(*app.store, app.record, 1);
  if (r) {
    app.record = r;
  } else {
    showMessage(kMsgNoRecords);
    app.record = 1;
  }
  showCurrentRecord(app);
}

void goToPrevious(AppState& app) {
  Editor& ed = app.editor;
  if (ed.openRow == 0) {
    int r = findLiveRecord(*app.store, app.record - 1, -1);
    if (r) {
      app.record = r;
    } else {
      showMessage(kMsgNoRecords);
      app.record = 1;
    }
    showCurrentRecord(app);
  } else if (ed.openRow >= 1 && ed.openRow <= 3) {
    int count = app.store->indexCount;
    int& entry = app.formPlace.entry;
    if (count < 1) return;
    if (entry > count) entry = count + 1;
    entry = entry <= 1 ? count : entry - 1;
    goToEntry(app);
  } else if (ed.openRow == kTrawlRow) {
    trawlOn(app, -1);
  }
}

void goToNext(AppState& app) {
  Editor& ed = app.editor;
  if (ed.openRow == 0) {
    ++app.record;
    goToLiveRecord(app);
  } else if (ed.openRow >= 1 && ed.openRow <= 3) {
    int count = app.store->indexCount;
    int& entry = app.formPlace.entry;
    if (count < 1) return;
    entry = entry < 1 || entry >= count ? 1 : entry + 1;
    goToEntry(app);
  } else if (ed.openRow == kTrawlRow) {
    trawlOn(app, 1);
  }
}

void crossRefSearch(AppState& app) {
  Editor& ed = app.editor;
  unsigned char line[1 + kKey] = {};  // length byte and the characters a key holds
  int n = 0;
  if (isRecord(*app.store, app.record)) {
    long got = storeRead(*app.store, StoreFile::kRecords, line, sizeof line,
                         recordAt(app.record) + nameLineAt(kCrossRefLine));
    for (; n < line[0] && n < kKey && n + 1 < got; ++n) {
      int c = line[n + 1];
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) break;
    }
  }
  std::memset(ed.buffer, 0, sizeof ed.buffer);
  std::memcpy(ed.buffer, line + 1, static_cast<size_t>(n));
  ed.length = n;  // the cursor stays where it was: typing goes on from there
  ed.pendingEdit = -1;
  ed.openPanel = kSearchPanel;
  ed.openRow = kSearchRow;
  editSearchField(app, kEditSave);
}

std::span<const KeyedButton> addressButtons() {
  static const std::vector<KeyedButton> keyed = [] {
    std::vector<KeyedButton> k;
    for (size_t i = 0; i < std::size(kFormButtons); ++i)
      k.push_back({kFormButtons[i].label, static_cast<short>(gridX(static_cast<int>(i)) + kGridWidth / 2),
                   static_cast<short>(kFormButtonY + kFormButtonH / 2)});
    return k;
  }();
  return keyed;
}
