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

namespace {
constexpr int kNameX = 30, kValueX = 140, kCountX = 275, kRowY = 88, kRowPitch = 17;
constexpr int kRows = 16;

int rowY(int i) { return kRowY + kRowPitch * i; }
}  // namespace

void showKeyNames(AppState& app, int s) {
  clearPanel(app.editor, kKeyNamePanel);
  KeySlots names;
  readKeySlots(*app.store, keyNameAt(0), kKeyNameLengthLimit, names);
  for (int k = 0; k < kRows; ++k) {
    int n = names.length[k];
    if (n < 0) break;
    colour(k == s ? kText : kForm);
    text(kNameX, rowY(k), names.text[k], n);
  }
}

void showKeyValues(AppState& app, int k, int flippedValue) {
  Editor& ed = app.editor;
  if (k < 0 || k > 15) return;
  showKeyNames(app, k);
  clearPanel(ed, kKeyValuePanel);
  unsigned w[16];
  bool record = readValueWords(*app.store, app.record, w);
  unsigned word = w[k];
  if (flippedValue >= 0 && flippedValue <= 15) word ^= 1u << flippedValue;
  KeySlots values;
  readKeySlots(*app.store, keyValueAt(k, 0), kKeyValueLengthLimit, values);
  for (int i = 0; i < kRows && values.length[i] >= 0; ++i)  // the bits after the last slot are left as they are
    if (values.length[i] == 0) word &= ~(1u << i);          // a vacant value can never be set
  // The word is written before the values are drawn, so that a failed write shows what
  // the file still holds.
  if (record && showIfFailed(writeValueWord(*app.store, app.record, k, word))) word = w[k];
  for (int i = 0; i < kRows; ++i) {
    int n = values.length[i];
    if (n < 0) break;
    if (n == 0) continue;
    colour(word >> i & 1 ? kText : kLabel);
    text(kValueX, rowY(i), values.text[i], n);
  }
  ed.pendingEdit = -1;
}

void showKeySummary(AppState& app) {
  showKeyNames(app, -1);
  clearPanel(app.editor, kKeyValuePanel);
  unsigned w[16];
  readValueWords(*app.store, app.record, w);
  char s[kKeySlot];
  for (int k = 0; k < kRows; ++k) {
    int j = std::popcount(w[k]);
    if (j == 0) continue;
    int n = readKeySlot(*app.store, keyValueAt(k, std::countr_zero(w[k])), kSummaryLengthLimit, s);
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
static void editKey(AppState& app, int panel, EditAction action, unsigned long saved) {
  Editor& ed = app.editor;
  if (ed.openRow < 0) return;
  ed.openPanel = panel;
  setupField(app);
  editTextField(ed, *app.store, StoreFile::kKeys, action, true, true, saved);
}

void editKeyName(AppState& app, EditAction action) { editKey(app, kKeyNamePanel, action, kForm); }

void editKeyValue(AppState& app, ProfilePage& page, EditAction action) {
  if (page.selectedKey < 0 || page.selectedKey > 15) return;  // no key: no value slot to edit
  editKey(app, kKeyValuePanel, action, kLabel);
}

void toggleEditNames(AppState& app, ProfilePage& page) {
  Editor& ed = app.editor;
  if (page.keyEditMode == kKeyNamePanel) {
    if (ed.openPanel == kKeyNamePanel) {
      editKeyName(app, kEditSave);
      if (saveFailed(ed)) return;  // the mode stays on, the name open with what was typed
    }
    showKeyNames(app, -1);
    ed.pendingEdit = ed.openPanel = page.selectedKey = page.keyEditMode = -1;
    ed.openRow = -1;
    showProfileButtons(page);
    return;
  }
  if (ed.openPanel > kKeyNamePanel) return;
  page.keyEditMode = kKeyNamePanel;
  ed.openRow = -1;
  showProfileButtons(page);
}

void toggleEditValues(AppState& app, ProfilePage& page) {
  Editor& ed = app.editor;
  if (page.keyEditMode == kKeyValuePanel) {
    if (ed.pendingEdit == kKeyValuePanel) {
      editKeyValue(app, page, kEditSave);
      if (saveFailed(ed)) return;  // the mode stays on, the value open with what was typed
    }
    showKeyValues(app, page.selectedKey);
    ed.pendingEdit = ed.openPanel = page.keyEditMode = -1;
    ed.openRow = -1;
    showProfileButtons(page);
    return;
  }
  if (ed.openPanel > kKeyValuePanel) return;
  if (ed.openPanel == kKeyNamePanel) {  // leaving name-edit mode saves its open field
    editKeyName(app, kEditSave);
    if (saveFailed(ed)) return;
    ed.pendingEdit = ed.openPanel = -1;
  }
  page.keyEditMode = kKeyValuePanel;
  ed.openRow = -1;
  showProfileButtons(page);
}

// Opens row r of a key column in its edit mode, or moves the cursor when r is open.
static void openKeyRow(AppState& app, ProfilePage& page, int panel, int r) {
  Editor& ed = app.editor;
  auto edit = [&](EditAction action) {
    if (panel == kKeyNamePanel) editKeyName(app, action);
    else editKeyValue(app, page, action);
  };
  if (ed.openPanel == panel) {
    if (r == ed.lastOpenedRow) {
      edit(kEditRebox);
      return;
    }
    ed.openRow = ed.lastOpenedRow;
    edit(kEditSave);
    if (saveFailed(ed)) return;  // the row that could not be saved stays open
  } else if (ed.openPanel > kKeyValuePanel) {
    if (closeProfileField(app, page) == FieldClose::kNotWritten) return;
  }
  ed.openPanel = panel;
  ed.openRow = r;
  edit(kEditOpen);
  ed.lastOpenedRow = r;
}

void clickKeyName(AppState& app, ProfilePage& page, int r) {
  Editor& ed = app.editor;
  if (page.keyEditMode == kKeyNamePanel) {
    ed.cursor = (app.clickX - 29) / 6;
    openKeyRow(app, page, kKeyNamePanel, r);
    return;
  }
  if (ed.openPanel == kKeyValuePanel) {  // a value field belongs to selectedKey: save it there before it changes
    editKeyValue(app, page, kEditSave);
    if (saveFailed(ed)) return;
    ed.pendingEdit = ed.openPanel = ed.openRow = -1;
  }
  if (closeProfileField(app, page) == FieldClose::kNotWritten) return;
  if (r == page.selectedKey) {
    page.selectedKey = -1;
    showKeySummary(app);
  } else {
    page.selectedKey = r;
    showKeyValues(app, r);
  }
}

void clickKeyValue(AppState& app, ProfilePage& page, int r) {
  Editor& ed = app.editor;
  if (ed.openPanel > kKeyValuePanel) {
    closeProfileField(app, page);
    return;
  }
  if (page.selectedKey < 0) return;
  if (page.keyEditMode != kKeyValuePanel) {
    showKeyValues(app, page.selectedKey, r);
    return;
  }
  ed.cursor = (app.clickX - 140) / 6;
  openKeyRow(app, page, kKeyValuePanel, r);
}

void clickKeyColumns(AppState& app, ProfilePage& page) {
  for (int i = 0; i < kRows; ++i) {
    if (app.clickY > 79 + kRowPitch * i && app.clickY <= 93 + kRowPitch * i) {
      if (app.clickX >= 29 && app.clickX <= 119) clickKeyName(app, page, i);
      else if (app.clickX >= 139 && app.clickX <= 279) clickKeyValue(app, page, i);
      return;
    }
  }
}
