#include "tabs/maint/maint.h"

#include <cstdio>

#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/layout.h"
#include "store/rebuild.h"
#include "tabs/maint/reports.h"

namespace {
// The status area right of the words' own: what the rebuild's count text reaches.
void wipeCountText() {
  colour(kBlack);
  fill(415, 95, 85, 15);
}
}  // namespace

void maintIntegrity() {
  IntegrityResult found = checkIndexes(*openStore);
  formPlace.index = kPhoneIndex;  // the check walks the phone index last: PREV and NEXT step through it
  for (bool inOrder : found.indexOk) {
    if (inOrder) {
      colour(kGood);
      text(390, 67, "OK", 2);
    } else {
      colour(kBad);
      text(390, 67, "ERRORS", 6);
    }
    colour(kBlack);
    fill(390, 75, 36, 60);  // as wide as "ERRORS", the widest word the rows show
  }
  wipeCountText();
  // The record count is damaged, whatever the indexes say; or the report the ERROR row
  // opens is not this check's.
  if (!found.recordsOk || !found.reportWritten) {
    colour(kBlack);
    fill(390, 56, 36, 14);
    colour(kBad);
    text(390, 67, "ERRORS", 6);
  }
}

void maintRebuild() {
  CountRepair count;
  RebuildResult result = rebuildIndexes(*openStore, &count);
  // The rebuild sorts the phone index last: PREV and NEXT step through it from here.
  if (result != RebuildResult::kNoRoom) formPlace.index = kPhoneIndex;
  colour(kBlack);
  fill(390, 55, 36, 80);  // as wide as "ERRORS"
  wipeCountText();
  if (result == RebuildResult::kDone && count.after != count.before) {
    // The record count was damaged and is now the last slot holding a record.
    char s[24];
    int n = std::snprintf(s, sizeof s, "COUNT NOW %d", count.after);
    colour(kGood);
    text(390, 107, s, n);
  } else if (result == RebuildResult::kDone) {
    colour(kGood);
    text(390, 107, "DONE", 4);
  } else {
    colour(kBad);
    text(390, 107, "ERRORS", 6);
  }
}

namespace {
void openIdxErr() { openWith(Program::kEditor, kIntegrityReport); }
void openNameCode() { openWith(Program::kEditor, kIndexListing[kNameIndex]); }
void openPostCode() { openWith(Program::kEditor, kIndexListing[kPostIndex]); }
void openPhoneNum() { openWith(Program::kEditor, kIndexListing[kPhoneIndex]); }
void openDeleteds() { openWith(Program::kEditor, kDeletedListing); }

// Row i: button at (24, 55 + 20i), 60 x 15; its text, label first, at (27, 67 + 20i).
struct Row {
  const char* text;
  void (*act)();
};
constexpr Row kRows[] = {
    {"INTEGRITY   Test if all indexes are in alphanumeric order. ", maintIntegrity},
    {"  ERROR     Open the Integrity Errors file in text editor. ", openIdxErr},
    {" REBUILD    Invoke the re-building of all three indexes.   ", maintRebuild},
    {" TO TEXT    Create readable text versions of the 3 indexes.", writeIndexListings},
    {"SRCH CODE   Open the Search Code index in the text editor. ", openNameCode},
    {"POST CODE   Open the Post Code index in the text editor.   ", openPostCode},
    {"PHONE NUM   Open the Phone Number index in the text editor.", openPhoneNum},
    {" DELETED    Open the 'Deleteds' file in the text editor.   ", openDeleteds},
    {" RECORDS    Create and open 'Records' file in text editor. ", writeRecordsListing},
    {"  HELP      Display the web-based HELP for the MAINT Tab.  ", tabHelp},
};
constexpr int kRowText = 59;
constexpr int kX = 24, kY = 55, kPitch = 20, kW = 60, kH = 15;
static_assert(sizeof kRows[0].text > 0 && kY + 9 * kPitch + kH < 400, "rows fit the page");
}  // namespace

void showMaintPage() {
  for (int i = 0; i < 10; ++i) {
    colour(kPanel);
    fill(kX, kY + kPitch * i, kW, kH);
    colour(kLabel);
    text(27, 67 + kPitch * i, kRows[i].text, kRowText);
  }
}

// A row is hit on its button without the button's top line.
void handleMaintClick() {
  if (clickX < kX || clickX > kX + kW - 1) return;
  for (int i = 0; i < 10; ++i) {
    if (clickY >= kY + 1 + kPitch * i && clickY <= kY + kH - 1 + kPitch * i) {
      kRows[i].act();
      return;
    }
  }
}
