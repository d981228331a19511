#include "tabs/profile/keycolumns.h"

#include <bit>

#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "store/record.h"
#include "tabs/panels.h"
#include "tabs/profile/profile.h"

int selectedKey = -1;

namespace {
constexpr int kNameX = 30, kValueX = 140, kCountX = 275, kRowY = 88, kRowPitch = 17;
constexpr int kRows = 16;

int rowY(int i) { return kRowY + kRowPitch * i; }
}  // namespace

void showKeyNames(int s) {
  clearPanel(kKeyNamePanel);
  KeySlots names;
  readKeySlots(*openStore, keyNameAt(0), kKeyNameLengthLimit, names);
  for (int k = 0; k < kRows; ++k) {
    int n = names.length[k];
    if (n < 0) break;
    colour(k == s ? kText : kForm);
    text(kNameX, rowY(k), names.text[k], n);
  }
}

void showKeyValues(int k, int v, int t) {
  if (k < 0 || k > 15) return;
  showKeyNames(k);
  clearPanel(kKeyValuePanel);
  unsigned w[16];
  bool record = readValueWords(*openStore, currentRecord, w);
  unsigned word = w[k];
  if (t == 1 && v >= 0 && v <= 15) word ^= 1u << v;
  KeySlots values;
  readKeySlots(*openStore, keyValueAt(k, 0), kKeyValueLengthLimit, values);
  for (int i = 0; i < kRows; ++i) {
    int n = values.length[i];
    if (n < 0) break;  // the remaining bits are left as they are
    if (n == 0) {
      word &= ~(1u << i);  // a vacant value can never be set
      continue;
    }
    colour(word >> i & 1 ? kText : kLabel);
    text(kValueX, rowY(i), values.text[i], n);
  }
  if (record) writeValueWord(*openStore, currentRecord, k, word);
  pendingEdit = -1;
}

void showKeySummary() {
  showKeyNames(-1);
  clearPanel(kKeyValuePanel);
  unsigned w[16];
  readValueWords(*openStore, currentRecord, w);
  char s[kKeySlot];
  for (int k = 0; k < kRows; ++k) {
    int j = std::popcount(w[k]);
    if (j == 0) continue;
    int n = readKeySlot(*openStore, keyValueAt(k, std::countr_zero(w[k])), kSummaryLengthLimit, s);
    if (n < 0) break;  // the whole summary ends here
    colour(kLabel);
    text(kValueX, rowY(k), s, n);
    if (j > 1) {
      char mark = j > 9 ? '+' : static_cast<char>('0' + j);
      text(kCountX, rowY(k), &mark, 1);
    }
  }
}

// The key fields: kKeyNamePanel and kKeyValuePanel (values of selectedKey), both length-byte slots.
static void editKey(int panel, EditAction action, unsigned long saved) {
  if (openRow < 0) return;
  openPanel = panel;
  setupField();
  editTextField(StoreFile::kKeys, action, true, true, saved);
}

void editKeyName(EditAction action) { editKey(kKeyNamePanel, action, kForm); }

void editKeyValue(EditAction action) {
  if (selectedKey < 0 || selectedKey > 15) return;  // no key: no value slot to edit
  editKey(kKeyValuePanel, action, kLabel);
}

void toggleEditNames() {
  if (keyEditMode == kKeyNamePanel) {
    if (openPanel == kKeyNamePanel) editKeyName(kEditSave);
    showKeyNames(-1);
    pendingEdit = openPanel = selectedKey = keyEditMode = -1;
    openRow = -1;
    showProfileButtons();
    return;
  }
  if (openPanel > kKeyNamePanel) return;
  keyEditMode = kKeyNamePanel;
  openRow = -1;
  showProfileButtons();
}

void toggleEditValues() {
  if (keyEditMode == kKeyValuePanel) {
    if (pendingEdit == kKeyValuePanel) editKeyValue(kEditSave);
    showKeyValues(selectedKey, 0, 0);
    pendingEdit = openPanel = keyEditMode = -1;
    openRow = -1;
    showProfileButtons();
    return;
  }
  if (openPanel > kKeyValuePanel) return;
  if (openPanel == kKeyNamePanel) {  // leaving name-edit mode saves its open field
    editKeyName(kEditSave);
    pendingEdit = openPanel = -1;
  }
  keyEditMode = kKeyValuePanel;
  openRow = -1;
  showProfileButtons();
}

// Opens row r of a key column in its edit mode, or moves the cursor when r is open.
static void openKeyRow(int panel, int r, void (*edit)(EditAction)) {
  if (openPanel == panel) {
    if (r == lastOpenedRow) {
      edit(kEditRebox);
      return;
    }
    openRow = lastOpenedRow;
    edit(kEditSave);
  } else if (openPanel > kKeyValuePanel) {
    closeProfileField();
  }
  openPanel = panel;
  openRow = r;
  edit(kEditOpen);
  lastOpenedRow = r;
}

void clickKeyName(int r) {
  if (keyEditMode == kKeyNamePanel) {
    cursorPos = (clickX - 29) / 6;
    openKeyRow(kKeyNamePanel, r, editKeyName);
    return;
  }
  if (openPanel ==
      kKeyValuePanel) {  // a value field belongs to selectedKey: save it there before selectedKey changes
    editKeyValue(kEditSave);
    pendingEdit = openPanel = openRow = -1;
  }
  closeProfileField();
  if (r == selectedKey) {
    selectedKey = -1;
    showKeySummary();
  } else {
    selectedKey = r;
    showKeyValues(r, 0, 0);
  }
}

void clickKeyValue(int r) {
  if (openPanel > kKeyValuePanel) {
    closeProfileField();
    return;
  }
  if (selectedKey < 0) return;
  if (keyEditMode != kKeyValuePanel) {
    showKeyValues(selectedKey, r, 1);
    return;
  }
  cursorPos = (clickX - 140) / 6;
  openKeyRow(kKeyValuePanel, r, editKeyValue);
}

void clickKeyColumns() {
  for (int i = 0; i < kRows; ++i) {
    if (clickY > 79 + kRowPitch * i && clickY <= 93 + kRowPitch * i) {
      if (clickX >= 29 && clickX <= 119) clickKeyName(i);
      else if (clickX >= 139 && clickX <= 279) clickKeyValue(i);
      return;
    }
  }
}
