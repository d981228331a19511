#include "tabs/profile/keycolumns.h"

#include <bit>

#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/keys.h"
#include "store/record.h"
#include "tabs/profile/profile.h"

int selectedKey = -1;

namespace {
constexpr int kNameX = 30, kValueX = 140, kCountX = 275, kRowY = 88, kRowPitch = 17;
constexpr int kRows = 16;

int rowY(int i) { return kRowY + kRowPitch * i; }
}  // namespace

void showKeyNames(int s) {
  clearPanel(2);
  char t[kKeySlot];
  for (int k = 0; k < kRows; ++k) {
    int n = readKeySlot(keyNameAt(k), kNameLimit, t);
    if (n < 0) break;
    colour(k == s ? kText : kForm);
    text(kNameX, rowY(k), t, n);
  }
}

void showKeyValues(int k, int v, int t) {
  if (k < 0 || k > 15) return;
  showKeyNames(k);
  clearPanel(3);
  unsigned w[16];
  bool record = readValueWords(currentRecord, w);
  unsigned word = w[k];
  if (t == 1 && v >= 0 && v <= 15) word ^= 1u << v;
  char s[kKeySlot];
  for (int i = 0; i < kRows; ++i) {
    int n = readKeySlot(keyValueAt(k, i), kValueLimit, s);
    if (n < 0) break;  // the remaining bits are left as they are
    if (n == 0) {
      word &= ~(1u << i);  // a vacant value can never be set
      continue;
    }
    colour(word >> i & 1 ? kText : kLabel);
    text(kValueX, rowY(i), s, n);
  }
  if (record) writeValueWord(currentRecord, k, word);
  pendingEdit = -1;
}

void showKeySummary() {
  showKeyNames(-1);
  clearPanel(3);
  unsigned w[16];
  readValueWords(currentRecord, w);
  char s[kKeySlot];
  for (int k = 0; k < kRows; ++k) {
    int j = std::popcount(w[k]);
    if (j == 0) continue;
    int n = readKeySlot(keyValueAt(k, std::countr_zero(w[k])), kSummaryLimit, s);
    if (n < 0) break;  // the whole summary ends here
    colour(kLabel);
    text(kValueX, rowY(k), s, n);
    if (j > 1) {
      char mark = j > 9 ? '+' : static_cast<char>('0' + j);
      text(kCountX, rowY(k), &mark, 1);
    }
  }
}

// The key fields: panel 2 (names) and 3 (values of selectedKey), both length-byte slots.
static void editKey(int panel, int action, unsigned long saved) {
  if (openRow < 0) return;
  openPanel = panel;
  setupField();
  editTextField(keysFile, action, true, true, saved);
}

void editKeyName(int action) { editKey(2, action, kForm); }

void editKeyValue(int action) {
  if (selectedKey < 0 || selectedKey > 15) return;  // no key: no value slot to edit
  editKey(3, action, kLabel);
}

void toggleEditNames() {
  if (keyEditMode == 2) {
    if (openPanel == 2) editKeyName(2);
    showKeyNames(-1);
    pendingEdit = openPanel = selectedKey = keyEditMode = -1;
    openRow = -1;
    showProfileButtons();
    return;
  }
  if (openPanel > 2) return;
  keyEditMode = 2;
  openRow = -1;
  showProfileButtons();
}

void toggleEditValues() {
  if (keyEditMode == 3) {
    if (pendingEdit == 3) editKeyValue(2);
    showKeyValues(selectedKey, 0, 0);
    pendingEdit = openPanel = keyEditMode = -1;
    openRow = -1;
    showProfileButtons();
    return;
  }
  if (openPanel > 3) return;
  if (openPanel == 2) {  // leaving name-edit mode saves its open field
    editKeyName(2);
    pendingEdit = openPanel = -1;
  }
  keyEditMode = 3;
  openRow = -1;
  showProfileButtons();
}

// Opens row r of a key column in its edit mode, or moves the cursor when r is open.
static void openKeyRow(int panel, int r, void (*edit)(int)) {
  if (openPanel == panel) {
    if (r == lastOpenedRow) {
      edit(3);
      return;
    }
    openRow = lastOpenedRow;
    edit(2);
  } else if (openPanel > 3) {
    closeProfileField();
  }
  openPanel = panel;
  openRow = r;
  edit(1);
  lastOpenedRow = r;
}

void clickKeyName(int r) {
  if (keyEditMode == 2) {
    cursorPos = (clickX - 29) / 6;
    openKeyRow(2, r, editKeyName);
    return;
  }
  if (openPanel == 3) {  // a value field belongs to selectedKey: save it there before selectedKey changes
    editKeyValue(2);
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
  if (openPanel > 3) {
    closeProfileField();
    return;
  }
  if (selectedKey < 0) return;
  if (keyEditMode != 3) {
    showKeyValues(selectedKey, r, 1);
    return;
  }
  cursorPos = (clickX - 140) / 6;
  openKeyRow(3, r, editKeyValue);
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
