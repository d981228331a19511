#include "tabs/targets/targets.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "tabs/panels.h"

namespace {
constexpr int kRowY = 88, kRowPitch = 17;  // baseline of row 0 in both columns, row pitch
constexpr int kFieldCount = 4;             // SIC, selector code, start and end date

constexpr Button kButtons[] = {rowButton(0, "  LIST  "), rowButton(1, "  SAVE  "), rowButton(2, "TARGET 1"),
                               rowButton(3, "TARGET 2"), rowButton(4, "TARGET 3"), rowButton(5, "TARGET 4"),
                               rowButton(6, " STATIS "), rowButton(7, "  HELP  ")};
constexpr void (*kActions[std::size(kButtons)])(AppState&, TargetsPage&) = {
    [](AppState& app, TargetsPage& page) { pressTargetsList(*app.store, page); },
    [](AppState& app, TargetsPage& page) { pressTargetsSave(*app.store, page); },
    [](AppState& app, TargetsPage& page) { selectTargetProfile(app, page, 1); },
    [](AppState& app, TargetsPage& page) { selectTargetProfile(app, page, 2); },
    [](AppState& app, TargetsPage& page) { selectTargetProfile(app, page, 3); },
    [](AppState& app, TargetsPage& page) { selectTargetProfile(app, page, 4); },
    [](AppState& app, TargetsPage& page) { writeKeyStats(*app.store, page); },
    [](AppState& app, TargetsPage&) { openTabHelp(app); }};

// The text fields of the profile: which text of the profile, its width, the closed
// text's origin and the click zone (bounds included).
struct Field {
  char* (*text)(TargetProfile& p);
  short len, x, y;
  short zx1, zx2, zy1, zy2;
};
constexpr Field kFields[] = {
    {[](TargetProfile& p) { return p.sic; }, 5, 370, 215, 367, 402, 203, 218},
    {[](TargetProfile& p) { return p.selector; }, 20, 327, 275, 324, 449, 262, 277},
    {[](TargetProfile& p) { return p.start; }, 11, 380, 326, 377, 448, 312, 327},
    {[](TargetProfile& p) { return p.end; }, 11, 380, 343, 377, 448, 329, 344},
};
static_assert(std::size(kFields) == kFieldCount && kTargetSicPanel + kFieldCount - 1 == kTargetEndPanel,
              "a text field for each of the TARGETS panels");

struct Label {
  short x, y;
  const char* s;
  short n;
  unsigned long rgb;
};
constexpr size_t kColumnHeadings = 2;  // KEY NAMES and KEY VALUES, drawn before the columns
constexpr Label kLabels[] = {
    {30, 70, "KEY NAMES", 9, kBox},
    {140, 70, "KEY VALUES", 10, kBox},
    {297, 70, "Define target profiles as sets", 30, kLabel},
    {297, 87, "of key values, which can then ", 30, kLabel},
    {297, 104, "be used to filter out lists of", 30, kLabel},
    {297, 121, "names and addresses of people ", 30, kLabel},
    {297, 138, "whose keys match the profiles.", 30, kLabel},
    {328, 180, "Standard Industrial", 19, kBox},
    {343, 195, "Classification", 14, kBox},
    {316, 255, "Arbitrary Selector Code", 23, kBox},
    {297, 323, "Start Date:", 10, kBox},
    {297, 340, "End Date:", 8, kBox},
};

// The row of a column under the click: the first i with 74 + 17 i < y <= 90 + 17 i.
int rowAt(int y) {
  for (int i = 0; i < 16; ++i)
    if (y > 74 + kRowPitch * i && y <= 90 + kRowPitch * i) return i;
  return -1;
}
}  // namespace

void showTargetsButtons(const TargetsPage& page) { drawButtons(kButtons, static_cast<unsigned>(page.litButtons)); }

void showTargetKeyNames(AppState& app, int k) {
  clearPanel(app.editor, kKeyNamePanel);
  KeySlots names;
  readKeySlots(*app.store, keyNameAt(0), kKeyNameLengthLimit, names);
  for (int i = 0; i < 16; ++i) {
    int n = names.length[i];
    if (n < 0) break;
    colour(i == k ? kText : kForm);
    text(30, kRowY + kRowPitch * i, names.text[i], n);
  }
}

void showTargetKeyValues(AppState& app, const TargetsPage& page, int k) {
  if (k < 0 || k > 15) return;
  clearPanel(app.editor, kKeyValuePanel);
  KeySlots values;
  readKeySlots(*app.store, keyValueAt(k, 0), kKeyValueLengthLimit, values);
  for (int v = 0; v < 16; ++v) {
    int n = values.length[v];
    if (n < 0) break;
    if (n == 0) continue;
    colour(page.profile.valueSets[k] >> v & 1 ? kText : kLabel);
    text(140, kRowY + kRowPitch * v, values.text[v], n);
  }
}

void showTargetField(AppState& app, TargetsPage& page, int f) {
  if (f < 0 || f >= kFieldCount) return;
  clearPanel(app.editor, kTargetSicPanel + f);
  colour(kText);
  text(kFields[f].x, kFields[f].y, kFields[f].text(page.profile), kFields[f].len);
}

void editTargetField(AppState& app, TargetsPage& page, int f) {
  Editor& ed = app.editor;
  if (f < 0 || f >= kFieldCount) return;
  ed.openPanel = kTargetSicPanel + f;
  ed.openRow = 0;
  ed.cursor = 0;
  setupField(app);
  std::memcpy(ed.buffer, kFields[f].text(page.profile), kFields[f].len);
  ed.buffer[kFields[f].len] = 0;
  ed.length = kFields[f].len;
  drawFieldBox(ed);
  drawCursor(ed);
}

void saveTargetField(AppState& app, TargetsPage& page, int f) {
  Editor& ed = app.editor;
  if (f < 0 || f >= kFieldCount || ed.openPanel < kTargetSicPanel || ed.openPanel > kTargetEndPanel || ed.openRow < 0)
    return;
  std::memcpy(kFields[f].text(page.profile), ed.buffer, kFields[f].len);
  showTargetField(app, page, f);
  ed.pendingEdit = -1;
}

void selectTargetProfile(AppState& app, TargetsPage& page, int t) {
  Editor& ed = app.editor;
  if (t < 1 || t > 4) return;
  if (page.litButtons >> (t + 1) & 1) {
    page.litButtons = 0;
    page.profileNumber = 0;
  } else {
    page.litButtons = 1 << (t + 1);
    page.profileNumber = t;
  }
  page.key = 0;
  // A field still open was typed against the profile that is being replaced: it is
  // closed without saving, so that its text cannot be stored into the new one.
  if (ed.openPanel >= kTargetSicPanel && ed.openPanel <= kTargetEndPanel) {
    ed.openPanel = -1;
    ed.pendingEdit = -1;
  }
  page.profile = loadTargetProfile(*app.store, page.profileNumber);
  showTargetKeyNames(app, 0);
  showTargetKeyValues(app, page, 0);
  for (int f = 0; f < kFieldCount; ++f) showTargetField(app, page, f);
  showTargetsButtons(page);
}

void clickTargetKeyName(AppState& app, TargetsPage& page) {
  int i = rowAt(app.clickY);
  if (i < 0 || i == page.key) return;
  page.key = i;
  showTargetKeyNames(app, page.key);
  showTargetKeyValues(app, page, page.key);
}

void clickTargetKeyValue(AppState& app, TargetsPage& page) {
  page.litButtons &= ~(kTargetsListBit | kTargetsSaveBit);
  showTargetsButtons(page);
  int v = rowAt(app.clickY);
  if (v < 0 || page.key < 0 || page.key > 15) return;
  page.profile.valueSets[page.key] ^= 1 << v;
  showTargetKeyValues(app, page, page.key);
}

void showTargetsPage(AppState& app, TargetsPage& page) {
  if (page.key < 0 || page.key > 15) page.key = 0;
  for (size_t i = 0; i < kColumnHeadings; ++i) {
    colour(kLabels[i].rgb);
    text(kLabels[i].x, kLabels[i].y, kLabels[i].s, kLabels[i].n);
  }
  page.profile = loadTargetProfile(*app.store, page.profileNumber);
  showTargetKeyNames(app, page.key);
  showTargetKeyValues(app, page, page.key);
  showTargetsButtons(page);
  for (size_t i = kColumnHeadings; i < std::size(kLabels); ++i) {
    colour(kLabels[i].rgb);
    text(kLabels[i].x, kLabels[i].y, kLabels[i].s, kLabels[i].n);
  }
  for (int f = 0; f < kFieldCount; ++f) showTargetField(app, page, f);
}

void handleTargetsClick(AppState& app, TargetsPage& page) {
  if (app.clickY >= 74 && app.clickY <= 349) {
    if (app.clickX >= 24 && app.clickX <= 123) {
      clickTargetKeyName(app, page);
    } else if (app.clickX >= 134 && app.clickX <= 283) {
      clickTargetKeyValue(app, page);
    } else {
      for (int f = 0; f < kFieldCount; ++f) {
        const Field& z = kFields[f];
        if (app.clickX >= z.zx1 && app.clickX <= z.zx2 && app.clickY >= z.zy1 && app.clickY <= z.zy2) {
          editTargetField(app, page, f);
          return;
        }
      }
    }
    return;
  }
  int b = rowButtonAt(kButtons, app.clickX, app.clickY);
  if (b < 0) return;
  kActions[b](app, page);
  showTargetsButtons(page);
}

std::span<const KeyedButton> targetsButtons() {
  static const std::vector<KeyedButton> keyed = keyedButtons(kButtons);
  return keyed;
}
