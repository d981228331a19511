#include "tabs/maint/maint.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/journal.h"
#include "store/layout.h"
#include "store/rebuild.h"
#include "store/snapshot.h"
#include "tabs/maint/reports.h"

namespace {
// The status area right of the words' own: what the rebuild's count text reaches.
void wipeCountText() {
  colour(kBlack);
  fill(415, 95, 85, 15);
}
}  // namespace

void runIntegrityCheck(AppState& app) {
  settleStore(app);  // a whole-store pass starts from synced indexes
  IntegrityResult found = checkIndexes(*app.store);
  app.formPlace.index = kPhoneIndex;  // the check walks the phone index last: PREV and NEXT step through it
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
  // The order may be sound while a journal waits that could not be put back: that is
  // said too, as the store takes no writes until then.
  if (journalStuck(*app.store)) showMessage(kMsgUndoFailed);
}

void runRebuild(AppState& app) {
  Store& store = *app.store;
  // The program holds the store's lock: it takes the snapshot itself, before any write.
  bool snapshot = snapshotBeforeWork(store.fs, store.dir, "rebuild");
  CountRepair count;
  RebuildResult result = rebuildIndexes(store, &count);
  // The rebuild sorts the phone index last: PREV and NEXT step through it from here.
  if (result != RebuildResult::kNoRoom) app.formPlace.index = kPhoneIndex;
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
    // Nothing was changed (or all was put back): the row says nothing was done, the
    // message line why, "NOT WRITTEN: DISK FULL".
    showNotWritten(result.error);
    return;
  }
  if (!snapshot) showMessageText("NO SNAPSHOT TAKEN", 17, kBad);  // why is on standard error
  if (journalStuck(store)) showMessage(kMsgUndoFailed);           // why the rebuild wrote nothing
}

namespace {
void openInTextEditor(const AppState& app, const char* file) { openWith(app.settings, Program::kTextEditor, file); }

constexpr MaintRow kRows[] = {
    {"INTEGRITY   Test if all indexes are in alphanumeric order. ", runIntegrityCheck},
    {"  ERROR     Open the Integrity Errors file in text editor. ",
     [](AppState& app) { openInTextEditor(app, kIntegrityReport); }},
    {" REBUILD    Invoke the re-building of all three indexes.   ", runRebuild},
    {" TO TEXT    Create readable text versions of the 3 indexes.", [](AppState& app) { writeIndexListings(app); }},
    {"SRCH CODE   Open the Search Code index in the text editor. ",
     [](AppState& app) { openInTextEditor(app, kIndexListing[kNameIndex]); }},
    {"POST CODE   Open the Post Code index in the text editor.   ",
     [](AppState& app) { openInTextEditor(app, kIndexListing[kPostIndex]); }},
    {"PHONE NUM   Open the Phone Number index in the text editor.",
     [](AppState& app) { openInTextEditor(app, kIndexListing[kPhoneIndex]); }},
    {" DELETED    Open the 'Deleteds' file in the text editor.   ",
     [](AppState& app) { openInTextEditor(app, kDeletedListing); }},
    {" RECORDS    Create and open 'Records' file in text editor. ",
     [](AppState& app) { writeRecordsListing(*app.store, app.settings); }},
    {"  HELP      Display the web-based HELP for the MAINT Tab.  ", openTabHelp},
};
constexpr int kX = 24, kY = 55, kPitch = 20, kW = 60, kH = 15;
constexpr size_t kNameChars = 12;  // a row's text begins with its name in this many characters
// The column ends above the message line, which the page has beside its foot.
static_assert(kY + kPitch * (static_cast<int>(std::size(kRows)) - 1) + kH <= kMessageLine.y, "rows fit the page");
}  // namespace

std::span<const MaintRow> maintRows() { return kRows; }

void drawMaintRows(std::span<const MaintRow> rows) {
  int y = kY;
  for (const MaintRow& r : rows) {
    colour(kPanel);
    fill(kX, y, kW, kH);
    colour(kLabel);
    text(27, y + 12, r.text, static_cast<int>(std::strlen(r.text)));
    y += kPitch;
  }
}

void clickMaintRows(AppState& app, std::span<const MaintRow> rows) {
  if (app.clickX < kX || app.clickX > kX + kW - 1) return;
  int y = kY;
  for (const MaintRow& r : rows) {
    if (app.clickY >= y + 1 && app.clickY <= y + kH - 1) {
      r.act(app);
      return;
    }
    y += kPitch;
  }
}

void showMaintPage(AppState&) { drawMaintRows(kRows); }

std::span<const KeyedButton> maintButtons() {
  // A row is named by the words before its description, and pressed at its middle.
  static const std::vector<KeyedButton> keyed = [] {
    std::vector<KeyedButton> k;
    int y = kY;
    for (const MaintRow& r : kRows) {
      std::string_view name(r.text, std::strlen(r.text) < kNameChars ? std::strlen(r.text) : kNameChars);
      k.push_back({name, static_cast<short>(kX + kW / 2), static_cast<short>(y + kH / 2)});
      y += kPitch;
    }
    return k;
  }();
  return keyed;
}

void handleMaintClick(AppState& app) { clickMaintRows(app, kRows); }
