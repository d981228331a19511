#include "tabs/targets/targets.h"

#include <cstring>

#include "shell/buttons.h"
#include "shell/editor.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "tabs/panels.h"

int targetKey = 0;
int targetOpenField = 0;

namespace {
constexpr int kRowY = 88, kRowPitch = 17;  // baseline of row 0 in both columns, row pitch

constexpr Button kButtons[8] = {rowButton(0, "  LIST  "), rowButton(1, "  SAVE  "), rowButton(2, "TARGET 1"),
                                rowButton(3, "TARGET 2"), rowButton(4, "TARGET 3"), rowButton(5, "TARGET 4"),
                                rowButton(6, " STATIS "), rowButton(7, "  HELP  ")};
constexpr void (*kActions[8])() = {targetsList,
                                   targetsSave,
                                   [] { targetsSelect(1); },
                                   [] { targetsSelect(2); },
                                   [] { targetsSelect(3); },
                                   [] { targetsSelect(4); },
                                   writeKeyStats,
                                   tabHelp};

struct Field {
  char* text;
  short len, x, y;
  short zx1, zx2, zy1, zy2;
};
// profile text, width, closed-text origin, click zone (bounds included)
const Field kFields[4] = {
    {targetSic, 5, 370, 215, 367, 402, 203, 218},
    {targetSelector, 20, 327, 275, 324, 449, 262, 277},
    {targetStart, 11, 380, 326, 377, 448, 312, 327},
    {targetEnd, 11, 380, 343, 377, 448, 329, 344},
};

struct Label {
  short x, y;
  const char* s;
  short n;
  unsigned long rgb;
};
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

void showTargetsButtons() { drawButtons(kButtons, 8, static_cast<unsigned>(targetsLitButtons)); }

void showTargetKeyNames(int k) {
  clearPanel(kKeyNamePanel);
  KeySlots names;
  readKeySlots(*openStore, keyNameAt(0), kKeyNameLengthLimit, names);
  for (int i = 0; i < 16; ++i) {
    int n = names.length[i];
    if (n < 0) break;
    colour(i == k ? kText : kForm);
    text(30, kRowY + kRowPitch * i, names.text[i], n);
  }
}

void showTargetKeyValues(int k) {
  if (k < 0 || k > 15) return;
  clearPanel(kKeyValuePanel);
  KeySlots values;
  readKeySlots(*openStore, keyValueAt(k, 0), kKeyValueLengthLimit, values);
  for (int v = 0; v < 16; ++v) {
    int n = values.length[v];
    if (n < 0) break;
    if (n == 0) continue;
    colour(targetValueSets[k] >> v & 1 ? kText : kLabel);
    text(140, kRowY + kRowPitch * v, values.text[v], n);
  }
}

void showTargetField(int f) {
  if (f < 0 || f > 3) return;
  clearPanel(kTargetSicPanel + f);
  colour(kText);
  text(kFields[f].x, kFields[f].y, kFields[f].text, kFields[f].len);
}

void editTargetField(int f) {
  if (f < 0 || f > 3) return;
  targetOpenField = f;
  openPanel = kTargetSicPanel + f;
  openRow = 0;
  cursorPos = 0;
  setupField();
  std::memcpy(editBuffer, kFields[f].text, kFields[f].len);
  editBuffer[kFields[f].len] = 0;
  editLength = kFields[f].len;
  drawFieldBox();
  drawCursor();
}

void saveTargetField(int f) {
  if (f < 0 || f > 3 || openPanel < kTargetSicPanel || openPanel > kTargetEndPanel || openRow < 0) return;
  std::memcpy(kFields[f].text, editBuffer, kFields[f].len);
  showTargetField(f);
  pendingEdit = -1;
}

void targetsSelect(int t) {
  if (t < 1 || t > 4) return;
  if (targetsLitButtons >> (t + 1) & 1) {
    targetsLitButtons = 0;
    targetProfile = 0;
  } else {
    targetsLitButtons = 1 << (t + 1);
    targetProfile = t;
  }
  targetKey = 0;
  // A field still open was typed against the profile that is being replaced: it is
  // closed without saving, so that its text cannot be stored into the new one.
  if (openPanel >= kTargetSicPanel && openPanel <= kTargetEndPanel) {
    openPanel = -1;
    pendingEdit = -1;
  }
  loadTargetProfile(targetProfile);
  showTargetKeyNames(0);
  showTargetKeyValues(0);
  for (int f = 0; f < 4; ++f) showTargetField(f);
  showTargetsButtons();
}

void clickTargetKeyName() {
  int i = rowAt(clickY);
  if (i < 0 || i == targetKey) return;
  targetKey = i;
  showTargetKeyNames(targetKey);
  showTargetKeyValues(targetKey);
}

void clickTargetKeyValue() {
  targetsLitButtons &= ~(kTargetsListBit | kTargetsSaveBit);
  showTargetsButtons();
  int v = rowAt(clickY);
  if (v < 0 || targetKey < 0 || targetKey > 15) return;
  targetValueSets[targetKey] ^= 1 << v;
  showTargetKeyValues(targetKey);
}

void showTargetsPage() {
  if (targetKey < 0 || targetKey > 15) targetKey = 0;
  for (int i = 0; i < 2; ++i) {
    colour(kLabels[i].rgb);
    text(kLabels[i].x, kLabels[i].y, kLabels[i].s, kLabels[i].n);
  }
  loadTargetProfile(targetProfile);
  showTargetKeyNames(targetKey);
  showTargetKeyValues(targetKey);
  showTargetsButtons();
  for (size_t i = 2; i < sizeof kLabels / sizeof kLabels[0]; ++i) {
    colour(kLabels[i].rgb);
    text(kLabels[i].x, kLabels[i].y, kLabels[i].s, kLabels[i].n);
  }
  for (int f = 0; f < 4; ++f) showTargetField(f);
}

void handleTargetsClick() {
  if (clickY >= 74 && clickY <= 349) {
    if (clickX >= 24 && clickX <= 123) {
      clickTargetKeyName();
    } else if (clickX >= 134 && clickX <= 283) {
      clickTargetKeyValue();
    } else {
      for (int f = 0; f < 4; ++f) {
        const Field& z = kFields[f];
        if (clickX >= z.zx1 && clickX <= z.zx2 && clickY >= z.zy1 && clickY <= z.zy2) {
          editTargetField(f);
          return;
        }
      }
    }
    return;
  }
  int b = rowButtonAt(kButtons, clickX, clickY);
  if (b < 0) return;
  kActions[b]();
  showTargetsButtons();
}
