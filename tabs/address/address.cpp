#include "tabs/address/address.h"

#include <cstdio>
#include <cstring>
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

namespace {
void delBtn();
void newBtn();
void copyBtn();
void clearBtn();

struct Button { short x; const char* label; short offset; void (*act)(); };
constexpr short kButtonY = 340, kButtonW = 53, kButtonH = 21;
constexpr Button kButtons[] = {  // x   label     offset  action
    {24, "DELETE", -5, delBtn}, {81, "HELP", 0, tabHelp},   {138, "NEW", 3, newBtn},
    {195, "COPY", 0, copyBtn},  {252, "XREF", 0, xref},     {309, "PREV", 0, prvRec},
    {366, "NEXT", 0, nxtRec},   {423, "CLEAR", -3, clearBtn},
};
static_assert(kButtons[7].x + kButtonW <= 500, "button row fits the window");

constexpr const char* kLabels[] = {
    "Record Number", "Company Name", "SEARCH CODE", "Premises Name", "Street",
    "Town",          "County",       "POSTAL CODE", "PHONE NUMBER",  "Mobile Phone",
    "Email Addr.",   "Web Site",     "Contact Name", "Job Title",    "Cross Ref.",
};
constexpr const char* kSelectors[] = {"RecNum", "S Code", "P Code", "Phone", "Trawl"};

constexpr int kSearchRow = 1;   // the S Code row, opened when the page is drawn
constexpr int kTrawlRow = 4;
constexpr int kHelpChars = 50;  // the help address line stops short of the message line
constexpr int kProgressEvery = 4096;  // trawl progress is redrawn this often, and at the end

// Index number of a name line that is indexed (search code, post code, phone), or -1.
int indexOfLine(int line) {
  for (int i = 0; i < 3; ++i)
    if (XF[i] == line) return i;
  return -1;
}

int textLen(const char* s) { return static_cast<int>(std::strlen(s)); }

// Shows the current record after it changed. An open name line belongs to the record
// it was read from, so it is closed without saving, as Escape closes it: LN keeps the
// line's number, so further PREV and NEXT go on stepping by the same rule.
void showCurrent() {
  if (PN == 1) {
    PE = -1;
    PN = -1;
  }
  showNA();
}

// The first live record from `start` in direction dir (+1 or -1), wrapping round the
// ends, at most RD tries; 0 when every record is deleted. Slots past the end of the
// record file hold no record, so a count larger than the file never walks through them.
int findLive(int start, int dir) {
  int top = lastRecord();
  if (top < 1) return 0;
  if (start < 1 || start > top) start = dir > 0 ? 1 : top;
  auto live = [](int, const unsigned char* s, long n) { return liveSlot(s, n); };
  int r = visitSlots(start, dir > 0 ? top : 1, live);
  if (!r && start != (dir > 0 ? 1 : top)) r = visitSlots(dir > 0 ? 1 : top, start - dir, live);
  return r;
}

// Makes the record of index entry ix current; a record number outside 1..RD is a
// corrupt index and never becomes an offset.
void goEntry() {
  int r = getRecNum();
  if (r < 1) {
    showMsg(kMsgCorrupt);
    showCurrent();
    return;
  }
  rd = r;
  showCurrent();
}

// The RecNum row's number: digits only, capped just above RD so that it cannot
// overflow and still counts as beyond the last record.
int typedNumber() {
  long v = 0;
  for (int i = 0; i < lE && ED[i] >= '0' && ED[i] <= '9'; ++i) {
    v = v * 10 + (ED[i] - '0');
    if (v > RD) return RD + 1;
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
    if (line.find(want) != std::string_view::npos)
      return true;
  }
  return false;
}

void showProgress(int r) {
  char s[64];
  int n = std::snprintf(s, sizeof s, "Trawled %i of %i recs.", r, RD);
  showMsgText(s, n, kText);  // cut at the line's edge when the counts are long
  flushScreen();  // the trawl holds the loop: send the progress now, not at the next poll
}

void delBtn() {
  if (!liveRec(rd)) return;  // nothing to delete: the store stays as it is
  int deleted = delRec();
  if (!liveRec(rd)) PE = -1;  // flagged: an open line of the record is never saved into it
  if (deleted) {
    nextRec();
    showMsg(kMsgDeleted);
  } else {
    showCurrent();  // a lookup failed: rd stays, now deleted, with message 7 shown
  }
}

void newBtn() {
  bool lineOpen = PN == 1 && LN >= 0;
  PN = 0;
  clearPanel(0);  // the search field closes without acting on it
  PN = 1;
  if (!newRec()) {
    // Refused: the store stays as it was. A search row that was open is closed now, and
    // its row number must not go on as a name line of the current record.
    if (!lineOpen) {
      PN = 0;
      LN = -1;
      PE = -1;
    }
    return;
  }
  PE = -1;  // an open name line of the old record is not saved into the new one
  LN = -1;
  showNA();
  LN = 0;
  ln = 0;
  // The cursor goes to the start whatever it was before, so that typing overwrites
  // the placeholder rather than adding to it ("NEWAcme" after a search for ACME).
  CP = 0;
  editNA(1);
}

void copyBtn() { openDoc(0); }

void clearBtn() {
  PE = -1;
  PN = 0;
  LN = -1;
  showNA();
  LN = kSearchRow;
  editSF(1);
}
}  // namespace

void T0show() {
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
  showNA();
  PN = 0;
  LN = kSearchRow;
  editSF(1);
  std::string help = helpBase + kHelpPage;
  colour(kForm);
  text(24, 378, help.data(), help.size() < kHelpChars ? static_cast<int>(help.size()) : kHelpChars);
}

void MT0() {
  insMsg(0);
  if (mY >= 341 && mY <= 359) {
    MET0CB();
  } else if (mX >= 375 && mX <= 474) {
    if (mY >= 230 && mY <= 330) MET0SF();
  } else if (mX >= 24 && mX <= 286 && mY >= 369 && mY <= 378) {
    // Tried before the name lines, whose columns it crosses, so that all of it answers.
    helpPage(kHelpPage);
  } else if (mX >= 119 && mX <= 316) {
    MET0NA();
  }
}

void MET0CB() {
  for (const Button& b : kButtons) {
    if (mX >= b.x + 1 && mX <= b.x + kButtonW - 2) {
      b.act();
      return;
    }
  }
}

void MET0SF() {
  PN = 0;
  LN = -1;
  PE = -1;
  showNA();
  LN = mY < 254 ? 0 : mY < 274 ? 1 : mY < 294 ? 2 : mY < 314 ? 3 : 4;
  editSF(1);
}

void MET0NA() {
  int line = -1;
  for (int i = 0; i < 14; ++i)
    if (mY >= 77 + 18 * i && mY <= 91 + 18 * i) line = i;
  bool open = PN == 1 && LN >= 0;
  // Only a live record's lines can be edited: writing into a deleted or spare slot
  // would bring it back without index entries.
  if (line < 0 || !liveRec(rd)) {
    if (open) editNA(0);  // the stored text again, no box: closed without saving
    clearPanel(0);
    PE = -1;
    LN = -1;
    return;
  }
  int cp = (mX - 124) / 6;  // truncated towards zero: a click left of the text gives 0
  if (open && line == LN) {
    CP = cp;
    editNA(3);
  } else {
    if (open) editNA(2);
    else clearPanel(0);
    PN = 1;
    LN = line;
    CP = cp;
    editNA(1);
  }
  ln = line;
}

void editSF(int action) {
  if (LN < 0) return;
  PN = 0;
  setupField();
  switch (action) {
    case 1:
      drawBox();
      std::memset(ED, 0, static_cast<size_t>(LE) + 1);
      lE = 0;
      CP = 0;
      drawCur();
      break;
    case 2:
      insMsg(0);
      drawBox();
      if (LN == 0) {
        rd = typedNumber();
        nextRec();
      } else if (LN <= 3) {
        FX = FI[LN - 1];
        srchED();
      } else {
        trawl();
      }
      PE = -1;
      showLine(kForm);
      break;
    case 3:
      drawBox();
      showLine(kText);
      drawCur();
      break;
    default: break;
  }
}

void editNA(int action) {
  if (LN < 0) return;
  PN = 1;
  setupField();
  drawFld();
  switch (action) {
    case 0:
      getField(FR, 1);
      showLine(kText);
      break;
    case 1:
      drawBox();
      getField(FR, 1);
      showLine(kText);
      drawCur();
      break;
    case 2:
      if (PE == 1 && liveRec(rd)) {
        int i = indexOfLine(LN);
        if (i >= 0) {
          // The index moves first: shiftIX finds the old entry through the old text.
          FX = FI[i];
          shiftIX(static_cast<int>(SB), ED, lE);
        }
        putField(FR, 1);
      }
      PE = -1;
      showLine(kText);
      break;
    case 3:
      drawBox();
      showLine(kText);
      drawCur();
      break;
    default: break;
  }
}

void srchED() {
  EDtoSF();
  if (LN == 3) prFone();
  HL = 0;
  search();
  if (IX < 1) {  // nothing to find: the form keeps the current record
    showCurrent();
    return;
  }
  if (ix > IX) ix = IX;  // beyond the last entry: its record is the nearest
  if (ix < 1) ix = 1;
  goEntry();
}

void trawl() {
  std::string_view want(ED, static_cast<size_t>(lE < 0 ? 0 : lE));
  auto has = [&](int r, const unsigned char* s, long n) {
    if (r % kProgressEvery == 0) showProgress(r);
    return slotHas(s, n, want);
  };
  int found = visitSlots(1, lastRecord(), has, SlotReading::kCopied);
  if (!found) {  // the last progress text stays and the current record with it
    if (RD > 0) showProgress(RD);
    return;
  }
  showProgress(found);
  rd = found;
  showCurrent();
}

void nextRec() {
  int r = findLive(rd, 1);
  if (r) {
    rd = r;
  } else {
    showMsg(kMsgNoRecords);
    rd = 1;
  }
  showCurrent();
}

void prvRec() {
  if (LN == 0) {
    int r = findLive(rd - 1, -1);
    if (r) {
      rd = r;
    } else {
      showMsg(kMsgNoRecords);
      rd = 1;
    }
    showCurrent();
  } else if (LN >= 1 && LN <= 3) {
    if (IX < 1) return;
    if (ix > IX) ix = IX + 1;
    ix = ix <= 1 ? IX : ix - 1;
    goEntry();
  }
}

void nxtRec() {
  if (LN == 0) {
    ++rd;
    nextRec();
  } else if (LN >= 1 && LN <= 3) {
    if (IX < 1) return;
    ix = ix < 1 || ix >= IX ? 1 : ix + 1;
    goEntry();
  } else if (LN == kTrawlRow) {
    trawl();
  }
}

void xref() {
  unsigned char line[1 + kKey] = {};  // length byte and the characters a key holds
  int n = 0;
  if (rd >= 1 && rd <= RD) {
    long got = preadStore(FR, line, sizeof line, recordAt(rd) + nameLineAt(kCrossRefLine));
    for (; n < line[0] && n < kKey && n + 1 < got; ++n) {
      int c = line[n + 1];
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) break;
    }
  }
  std::memset(ED, 0, sizeof ED);
  std::memcpy(ED, line + 1, static_cast<size_t>(n));
  lE = n;  // the cursor stays where it was: typing goes on from there
  PE = -1;
  PN = 0;
  LN = kSearchRow;
  editSF(2);
}
