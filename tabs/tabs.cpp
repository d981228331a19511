#include "tabs/tabs.h"

#include <iterator>

#include "shell/editor.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "store/record.h"
#include "tabs/address/address.h"
#include "tabs/data/data.h"
#include "tabs/diary/diary.h"
#include "tabs/letters/letters.h"
#include "tabs/maint/maint.h"
#include "tabs/panels.h"
#include "tabs/profile/keycolumns.h"
#include "tabs/profile/profile.h"
#include "tabs/profile/profiledates.h"
#include "tabs/regions/regions.h"
#include "tabs/targets/targets.h"

namespace {
// A tab's page or click handler, given the tab's own page state.
template <auto state, auto handler> void withPage(AppState& app) { handler(app, app.pages->*state); }

void loadRegions(AppState& app) {
  readRegionsFile(*app.store, app.pages->regions);
  readRegionTargets(*app.store, app.pages->regions);
}

constexpr Tab kTabs[] = {
    // label   len offset page, clicks, load, search notes, help anchor, buttons along the foot, keyed buttons
    {"ADDRESS", 7, 0, showAddressPage, handleAddressClick, nullptr, true, "nad", false, addressButtons},
    {"PROFILE", 7, 0, withPage<&TabPages::profile, showProfilePage>, withPage<&TabPages::profile, handleProfileClick>,
     nullptr, false, "profile", true, profileButtons},
    {"DIARY", 5, 5, withPage<&TabPages::diary, showDiaryPage>, withPage<&TabPages::diary, handleDiaryClick>, nullptr,
     false, "diary", true, diaryButtons},
    {"DATA", 4, 8, withPage<&TabPages::data, showDataPage>, withPage<&TabPages::data, handleDataClick>, nullptr,
     false, "data", true, dataButtons},
    {"REGIONS", 7, 0, withPage<&TabPages::regions, showRegionsPage>, withPage<&TabPages::regions, handleRegionsClick>,
     loadRegions, false, "regions", true, regionsButtons},
    {"TARGETS", 7, 0, withPage<&TabPages::targets, showTargetsPage>, withPage<&TabPages::targets, handleTargetsClick>,
     nullptr, false, "targets", true, targetsButtons},
    {"LETTERS", 7, 0, withPage<&TabPages::letters, showLettersPage>, withPage<&TabPages::letters, handleLettersClick>,
     nullptr, false, "letters", true, lettersButtons},
    {"MAINT", 5, 5, showMaintPage, handleMaintClick, nullptr, false, "maint", false, maintButtons},
};
static_assert(std::size(kTabs) <= kMaxTabs, "every tab has room in the bar");

// Edit functions of the panels that share one of a tab, or need its page state.
void editDiaryDate(AppState& app, EditAction action) { editDiaryField(app, action, kDiaryDate); }
void editDiaryText(AppState& app, EditAction action) { editDiaryField(app, action, kDiaryText); }
void editSelectedKeyValue(AppState& app, EditAction action) { editKeyValue(app, app.pages->profile, action); }
// The TARGETS fields live in the profile in memory: Escape redraws one, Return stores it.
template <int F> void editTargetPanel(AppState& app, EditAction action) {
  if (action == kEditShow) showTargetField(app, app.pages->targets, F);
  if (action == kEditSave) saveTargetField(app, app.pages->targets, F);
}

// The key whose values the PROFILE tab shows, kept inside the keys file's value slots.
int selectedKeySlot(const AppState& app) {
  int k = app.pages->profile.selectedKey;
  return k < 0 ? 0 : k >= kKeyCount ? kKeyCount - 1 : k;
}
long recordSlot(const AppState& app) { return recordAt(app.record); }

using enum CharRule;
using enum ReturnRule;
using enum MoveRule;
constexpr CharRule kSearchRowChars[5] = {kDigits, kCode, kCode, kPhone, kAny};  // RecNum .. Trawl
constexpr CharRule kNameLineChars[kNameLines] = {kAny,   kCode,  kAny, kAny, kAny, kAny, kCode,
                                                 kPhone, kPhone, kAny, kAny, kAny, kAny, kCode};

constexpr unsigned long kNoIns = 0;

// clang-format off
constexpr Panel kPanels[] = {
  // lastRow x  y  step  len preset   clear x, y, w, h     insertX erase
  //   offset of a row in its file                       row lengths  characters  per row
  //   Return        Up, Down       clears  edit function
  {  4,   377, 250, 20,  16, -1,   374, 238, 102,  96,    -1, kNoIns,   // 0 ADDRESS search
     nullptr,                                              nullptr, kAny, kSearchRowChars,
     kAct,         kShowMoveOpen, true,  editSearchField},
  { 13,   124,  88, 18,  30, -1,   119,  55, 198, 275,   276, kPanel,   // 1 ADDRESS name lines
     [](const AppState& a, int row) { return recordSlot(a) + nameLineAt(row); }, kLineLimits,      kAny, kNameLineChars,
     kLikeDown,    kSaveMoveOpen, false, editNameLine},
  { 15,    30,  88, 17,  15, -1,    24,  74, 100, 276,    88, kBlack,   // 2 PROFILE key names
     [](const AppState&, int row) { return keyNameAt(row); },               nullptr, kAny, nullptr,
     kLikeDown,    kSaveMoveOpen, false, editKeyName},
  { 15,   140,  88, 17,  23, -1,   134,  74, 150, 276,   245, kBlack,   // 3 PROFILE key values
     [](const AppState& a, int row) { return keyValueAt(selectedKeySlot(a), row); }, nullptr, kAny, nullptr,
     kLikeDown,    kSaveMoveOpen, false, editSelectedKeyValue},
  {  0,   370, 215,  0,   5,  5,   367, 203,  36,  16,    -1, kNoIns,   // 4 PROFILE SIC
     [](const AppState& a, int) { return recordSlot(a) + kSicAt; },            nullptr, kDigits, nullptr,
     kLikeDown,    kSaveStay,     false, editSic},
  {  0,   327, 275,  0,  kSelectorBytes, kSelectorBytes, 324, 263, 126, 16, -1, kNoIns,  // 5 PROFILE selector
     [](const AppState& a, int) { return recordSlot(a) + kSelectorAt; },       nullptr, kCode, nullptr,
     kLikeDown,    kSaveStay,     false, editSelector},
  {  1,   297, 326, 17,  11, 11,   294, 314, 182,  32,    -1, kNoIns,   // 6 PROFILE dates
     [](const AppState& a, int row) { return recordSlot(a) + kProfileDateAt + kDateBytes * row; }, nullptr, kCode, nullptr,
     kLikeDown,    kSaveMoveOpen, false, editProfileDate},
  { 15,    30,  90, 17,  11, -1,    24,  76,  78, 274,    -1, kNoIns,   // 7 DIARY dates
     [](const AppState& a, int row) { return recordSlot(a) + kDiaryAt + kDiaryEntryBytes * row; }, nullptr, kCode, nullptr,
     kCursorHome,  kStay,         false, editDiaryDate},
  { 15,   118,  90, 17,  kDiaryTextMax, -1, 112, 76, 364, 274, 434, kBlack,  // 8 DIARY texts
     [](const AppState& a, int row) { return recordSlot(a) + kDiaryAt + kDiaryTextAt + kDiaryEntryBytes * row; }, nullptr, kAny, nullptr,
     kCursorHome,  kStay,         false, editDiaryText},
  { 15,   212,  87, 17,  25, -1,   206,  76, 158, 274,   325, kBlack,   // 9 DATA names
     [](const AppState&, int row) { return dataLabelAt(row); },             nullptr, kAny, nullptr,
     kLikeDown,    kSaveMoveOpen, false, editDataField},
  { 15,   380,  87, 17,  kDataValueMax, -1, 374, 76, 102, 274, 434, kBlack,  // 10 DATA values
     [](const AppState& a, int row) { return recordSlot(a) + kDataAt + kDataValueBytes * row; }, nullptr, kAny, nullptr,
     kLikeDown,    kSaveMoveOpen, false, editDataField},
  {  0,   370, 215,  0,   5,  5,   367, 203,  36,  16,    -1, kNoIns,   // 11 TARGETS SIC
     nullptr,                                              nullptr, kAny, nullptr,
     kAct,         kMoveOnly,     false, editTargetPanel<0>},
  {  0,   327, 275,  0,  20, 20,   324, 263, 126,  16,    -1, kNoIns,   // 12 TARGETS selector
     nullptr,                                              nullptr, kAny, nullptr,
     kAct,         kMoveOnly,     false, editTargetPanel<1>},
  {  0,   380, 326,  0,  11, 11,   377, 314,  72,  16,    -1, kNoIns,   // 13 TARGETS start
     nullptr,                                              nullptr, kAny, nullptr,
     kAct,         kMoveOnly,     false, editTargetPanel<2>},
  {  0,   380, 342,  0,  11, 11,   377, 330,  72,  16,    -1, kNoIns,   // 14 TARGETS end
     nullptr,                                              nullptr, kAny, nullptr,
     kAct,         kMoveOnly,     false, editTargetPanel<3>},
};
// clang-format on
static_assert(std::size(kPanels) == kPanelCount, "one row for each panel id, in its order");
}  // namespace

void registerTabs(AppState& app) {
  app.tabs = kTabs;
  app.editor.panels = kPanels;
}
