#include "tabs/address/address.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/documents.h"
#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/create.h"
#include "store/index.h"
#include "store/record.h"
#include "store/walk.h"
#include "tabs/address/display.h"
#include "tabs/panels.h"

namespace {
void delBtn();
void newBtn();
void copyBtn();
void clearBtn();

struct Button {
  short x;
  const char* label;
  short offset;
  void (*act)();
};
constexpr short kButtonY = 340, kButtonW = 53, kButtonH = 21;
constexpr Button kButtons[] = {
    // x   label     offset  action
    {24, "DELETE", -5, delBtn},   {81, "HELP", 0, tabHelp},         {138, "NEW", 3, newBtn},
    {195, "COPY", 0, copyBtn},    {252, "XREF", 0, crossRefSearch}, {309, "PREV", 0, prevButton},
    {366, "NEXT", 0, nextButton}, {423, "CLEAR", -3, clearBtn},
};
static_assert(kButtons[7].x + kButtonW <= 500, "button row fits the window");

constexpr const char* kLabels[] = {
    "Record Number", "Company Name", "SEARCH CODE",  "Premises Name", "Street",
    "Town",          "County",       "POSTAL CODE",  "PHONE NUMBER",  "Mobile Phone",
    "Email Addr.",   "Web Site",     "Contact Name", "Job Title",     "Cross Ref.",
};
constexpr const char* kSelectors[] = {"RecNum", "S Code", "P Code", "Phone", "Trawl"};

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

// Shows the current record after it changed. An open name line belongs to the record
// it was read from, so it is closed without saving, as Escape closes it: openRow keeps the
// line's number, so further PREV and NEXT go on stepping by the same rule.
void showCurrent() {
  if (openPanel == kNameLinePanel) {
    pendingEdit = -1;
    openPanel = -1;
  }
  showRecord();
}

// The first live record from `start` in direction dir (+1 or -1), wrapping round the
// ends, at most recordCount tries; 0 when every record is deleted. Slots past the end of the
// record file hold no record, so a count larger than the file never walks through them.
int findLive(int start, int dir) {
  const Store& store = *openStore;
  int top = lastRecord(store);
  if (top < 1) return 0;
  if (start < 1 || start > top) start = dir > 0 ? 1 : top;
  auto live = [](int, const unsigned char* s, long n) { return liveSlot(s, n); };
  int r = visitSlots(store, start, dir > 0 ? top : 1, live);
  if (!r && start != (dir > 0 ? 1 : top)) r = visitSlots(store, dir > 0 ? 1 : top, start - dir, live);
  return r;
}

// Makes the record of the form's index entry current; a record number outside 1..recordCount
// is a corrupt index and never becomes an offset.
void goEntry() {
  int r = readEntryRecord(*openStore, formPlace.index, formPlace.entry);
  if (r < 1) {
    showMessage(kMsgCorrupt);
    showCurrent();
    return;
  }
  currentRecord = r;
  showCurrent();
}

// The RecNum row's number: digits only, capped just above recordCount so that it cannot
// overflow and still counts as beyond the last record.
int typedNumber() {
  long v = 0;
  for (int i = 0; i < editLength && editBuffer[i] >= '0' && editBuffer[i] <= '9'; ++i) {
    v = v * 10 + (editBuffer[i] - '0');
    if (v > openStore->recordCount) return openStore->recordCount + 1;
  }
  return static_cast<int>(v);
}

// Whether one of the name lines in a slot as read contains the text; the reading ends
// at a length above 30 or at the end of the file, so deleted records never match.
bool slotHas(const unsigned char* s, long n, std::string_view want) {
  // Every line's text lies inside the 448 bytes of name lines, so a text found nowhere
  // there is in no line; one pass over the block is much cheaper than fourteen searches.
  constexpr long kLinesBytes = nameLineAt(kNameLines);
  long area = n < kLinesBytes ? n : kLinesBytes;
  if (!want.empty() && !memmem(s, static_cast<size_t>(area), want.data(), want.size())) return false;
  for (long at = 0; at < kLinesBytes; at += kNameLineBytes) {
    if (at >= n) return false;
    long len = s[at];
    if (len > kNameLineLongest || at + 1 + len > n) return false;
    if (len < static_cast<long>(want.size())) continue;
    std::string_view line(reinterpret_cast<const char*>(s + at + 1), static_cast<size_t>(len));
    if (line.find(want) != std::string_view::npos) return true;
  }
  return false;
}

void showProgress(int r) {
  char s[64];
  int n = std::snprintf(s, sizeof s, "Trawled %i of %i recs.", r, openStore->recordCount);
  showMessageText(s, n, kText);  // cut at the line's edge when the counts are long
  flushScreen();                 // the trawl holds the loop: send the progress now, not at the next poll
}

void delBtn() {
  Store& store = *openStore;
  if (!recordIsLive(store, currentRecord)) return;  // nothing to delete: the store stays as it is
  Deletion done = storeDeleteRecord(store, currentRecord);
  if (done.left) formPlace = *done.left;
  // Flagged: an open line of the record is never saved into it.
  if (!recordIsLive(store, currentRecord)) pendingEdit = -1;
  if (done.unindexed) {
    goToLiveRecord();
    showMessage(kMsgDeleted);
  } else {
    showCurrent();  // a lookup failed: currentRecord stays, now deleted, with kMsgCorrupt shown
  }
}

void newBtn() {
  bool lineOpen = openPanel == kNameLinePanel && openRow >= 0;
  openPanel = kSearchPanel;
  clearPanel(kSearchPanel);  // the search field closes without acting on it
  openPanel = kNameLinePanel;
  NewRecord made = storeNewRecord(*openStore);
  if (made.record) currentRecord = made.record;
  if (made.left) formPlace = *made.left;
  if (!made.left) {
    // Refused: the store stays as it was. A search row that was open is closed now, and
    // its row number must not go on as a name line of the current record.
    if (!lineOpen) {
      openPanel = kSearchPanel;
      openRow = -1;
      pendingEdit = -1;
    }
    return;
  }
  pendingEdit = -1;  // an open name line of the old record is not saved into the new one
  openRow = -1;
  showRecord();
  openRow = 0;
  lastOpenedRow = 0;
  // The cursor goes to the start whatever it was before, so that typing overwrites
  // the placeholder rather than adding to it ("NEWAcme" after a search for ACME).
  cursorPos = 0;
  editNameLine(kEditOpen);
}

void copyBtn() { openDocument(kClipDocument); }

void clearBtn() {
  pendingEdit = -1;
  openPanel = kSearchPanel;
  openRow = -1;
  showRecord();
  openRow = kSearchRow;
  editSearchField(kEditOpen);
}
}  // namespace

void showAddressPage() {
  colour(kForm);
  for (int k = 0; k < 15; ++k) {
    char s[16];
    std::snprintf(s, sizeof s, "%-13s", kLabels[k]);
    text(24, 70 + 18 * k, s, 13);
  }
  colour(kPanel);
  for (const Button& b : kButtons) fill(b.x, kButtonY, kButtonW, kButtonH);
  colour(kLabel);
  for (const Button& b : kButtons) text(b.x + 14 + b.offset, 355, b.label, textLen(b.label));
  colour(kForm);
  for (int r = 0; r < 5; ++r) text(327, 250 + 20 * r, kSelectors[r], textLen(kSelectors[r]));
  showRecord();
  openPanel = kSearchPanel;
  openRow = kSearchRow;
  editSearchField(kEditOpen);
  std::string help = helpBase + kHelpPage;
  colour(kForm);
  text(24, 378, help.data(), help.size() < kHelpChars ? static_cast<int>(help.size()) : kHelpChars);
}

void handleAddressClick() {
  showInsertMode(0);
  if (clickY >= 341 && clickY <= 359) {
    clickAddressButtons();
  } else if (clickX >= 375 && clickX <= 474) {
    if (clickY >= 230 && clickY <= 330) clickSearchField();
  } else if (clickX >= 24 && clickX <= 286 && clickY >= 369 && clickY <= 378) {
    // Tried before the name lines, whose columns it crosses, so that all of it answers.
    helpPage(kHelpPage);
  } else if (clickX >= 119 && clickX <= 316) {
    clickNameLines();
  }
}

void clickAddressButtons() {
  for (const Button& b : kButtons) {
    if (clickX >= b.x + 1 && clickX <= b.x + kButtonW - 2) {
      b.act();
      return;
    }
  }
}

void clickSearchField() {
  openPanel = kSearchPanel;
  openRow = -1;
  pendingEdit = -1;
  showRecord();
  openRow = clickY < 254 ? 0 : clickY < 274 ? 1 : clickY < 294 ? 2 : clickY < 314 ? 3 : 4;
  editSearchField(kEditOpen);
}

void clickNameLines() {
  int line = -1;
  for (int i = 0; i < 14; ++i)
    if (clickY >= 77 + 18 * i && clickY <= 91 + 18 * i) line = i;
  bool open = openPanel == kNameLinePanel && openRow >= 0;
  // Only a live record's lines can be edited: writing into a deleted or spare slot
  // would bring it back without index entries.
  if (line < 0 || !recordIsLive(*openStore, currentRecord)) {
    if (open) editNameLine(kEditShow);  // the stored text again, no box: closed without saving
    clearPanel(kSearchPanel);
    pendingEdit = -1;
    openRow = -1;
    return;
  }
  int cp = (clickX - 124) / 6;  // truncated towards zero: a click left of the text gives 0
  if (open && line == openRow) {
    cursorPos = cp;
    editNameLine(kEditRebox);
  } else {
    if (open) editNameLine(kEditSave);
    else clearPanel(kSearchPanel);
    openPanel = kNameLinePanel;
    openRow = line;
    cursorPos = cp;
    editNameLine(kEditOpen);
  }
  lastOpenedRow = line;
}

void editSearchField(EditAction action) {
  if (openRow < 0) return;
  openPanel = kSearchPanel;
  setupField();
  switch (action) {
    case kEditOpen:
      drawFieldBox();
      std::memset(editBuffer, 0, static_cast<size_t>(fieldLimit) + 1);
      editLength = 0;
      cursorPos = 0;
      drawCursor();
      break;
    case kEditSave:
      showInsertMode(0);
      drawFieldBox();
      if (openRow == 0) {
        currentRecord = typedNumber();
        goToLiveRecord();
      } else if (openRow <= 3) {
        searchForEditText(static_cast<IndexId>(openRow - 1));  // rows 1..3 search the three indexes in order
      } else {
        trawl();
      }
      pendingEdit = -1;
      showFieldText(kForm);
      break;
    case kEditRebox:
      drawFieldBox();
      showFieldText(kText);
      drawCursor();
      break;
    default: break;
  }
}

void editNameLine(EditAction action) {
  if (openRow < 0) return;
  openPanel = kNameLinePanel;
  setupField();
  clearField();
  switch (action) {
    case kEditShow:
      loadOpenField(StoreFile::kRecords, 1);
      showFieldText(kText);
      break;
    case kEditOpen:
      drawFieldBox();
      loadOpenField(StoreFile::kRecords, 1);
      showFieldText(kText);
      drawCursor();
      break;
    case kEditSave:
      if (pendingEdit == kNameLinePanel && recordIsLive(*openStore, currentRecord)) {
        int i = indexOfLine(openRow);
        if (i >= 0) {
          // The index moves first: moveRecordEntry finds the old entry through the old text.
          std::string_view typed(editBuffer, static_cast<size_t>(editLength < 0 ? 0 : editLength));
          EntryMove move = moveRecordEntry(*openStore, i, currentRecord, typed);
          if (move.left) formPlace = *move.left;
        }
        saveOpenField(StoreFile::kRecords, 1);
      }
      pendingEdit = -1;
      showFieldText(kText);
      break;
    case kEditRebox:
      drawFieldBox();
      showFieldText(kText);
      drawCursor();
      break;
    default: break;
  }
}

void searchForEditText(IndexId index) {
  std::string_view typed(editBuffer, static_cast<size_t>(editLength < 0 ? 0 : editLength));
  std::string key = openRow == 3 ? makePhoneKey(typed) : searchText(typed);
  const Store& store = *openStore;
  formPlace = {index, indexSearch(store, index, key).position};
  if (store.indexCount < 1) {  // nothing to find: the form keeps the current record
    showCurrent();
    return;
  }
  int& entry = formPlace.entry;
  if (entry > store.indexCount) entry = store.indexCount;  // beyond the last entry: its record is the nearest
  if (entry < 1) entry = 1;
  goEntry();
}

void trawl() {
  std::string_view want(editBuffer, static_cast<size_t>(editLength < 0 ? 0 : editLength));
  auto has = [&](int r, const unsigned char* s, long n) {
    if (r % kProgressEvery == 0) showProgress(r);
    return slotHas(s, n, want);
  };
  int found = visitSlots(*openStore, 1, lastRecord(*openStore), has, SlotReading::kCopied);
  if (!found) {  // the last progress text stays and the current record with it
    if (openStore->recordCount > 0) showProgress(openStore->recordCount);
    return;
  }
  showProgress(found);
  currentRecord = found;
  showCurrent();
}

void goToLiveRecord() {
  int r = findLive(currentRecord, 1);
  if (r) {
    currentRecord = r;
  } else {
    showMessage(kMsgNoRecords);
    currentRecord = 1;
  }
  showCurrent();
}

void prevButton() {
  if (openRow == 0) {
    int r = findLive(currentRecord - 1, -1);
    if (r) {
      currentRecord = r;
    } else {
      showMessage(kMsgNoRecords);
      currentRecord = 1;
    }
    showCurrent();
  } else if (openRow >= 1 && openRow <= 3) {
    int count = openStore->indexCount;
    int& entry = formPlace.entry;
    if (count < 1) return;
    if (entry > count) entry = count + 1;
    entry = entry <= 1 ? count : entry - 1;
    goEntry();
  }
}

void nextButton() {
  if (openRow == 0) {
    ++currentRecord;
    goToLiveRecord();
  } else if (openRow >= 1 && openRow <= 3) {
    int count = openStore->indexCount;
    int& entry = formPlace.entry;
    if (count < 1) return;
    entry = entry < 1 || entry >= count ? 1 : entry + 1;
    goEntry();
  } else if (openRow == kTrawlRow) {
    trawl();
  }
}

void crossRefSearch() {
  unsigned char line[1 + kKey] = {};  // length byte and the characters a key holds
  int n = 0;
  if (isRecord(*openStore, currentRecord)) {
    long got = storeRead(*openStore, StoreFile::kRecords, line, sizeof line,
                         recordAt(currentRecord) + nameLineAt(kCrossRefLine));
    for (; n < line[0] && n < kKey && n + 1 < got; ++n) {
      int c = line[n + 1];
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) break;
    }
  }
  std::memset(editBuffer, 0, sizeof editBuffer);
  std::memcpy(editBuffer, line + 1, static_cast<size_t>(n));
  editLength = n;  // the cursor stays where it was: typing goes on from there
  pendingEdit = -1;
  openPanel = kSearchPanel;
  openRow = kSearchRow;
  editSearchField(kEditSave);
}
