// The DATA tab: sixteen shared labels (keys-file slots 8704 + 32 r) beside the
// record's sixteen data values (record bytes 1536 + 16 r, length byte and 15 characters).
#pragma once

#include "shell/shell.h"

// The DATA tab's own page state.
struct DataPage {
  int litButtons = 0;  // lit buttons: bits kEditLabelsButton and kEditValuesButton are the two modes
};
constexpr int kEditLabelsButton = 3, kEditValuesButton = 4;  // EDIT META and EDIT DATA in the button row

void showDataPage(AppState& app, DataPage& page);     // draws the page
void handleDataClick(AppState& app, DataPage& page);  // a click on the page, at app.clickX, app.clickY

// Edit function of kDataLabelPanel and kDataValuePanel; the column follows the open panel.
void editDataField(AppState& app, EditAction action);
// The same for column 0 (labels) or 1 (values); kEditRebox redraws without saving.
void editDataField(AppState& app, EditAction action, int column);

void showDataButtons(const DataPage& page);
void clickDataButtons(AppState& app, DataPage& page);  // a click on the button row
void clickDataColumns(AppState& app,
                      DataPage& page);  // a click on the columns: opens the field of the mode that is on
void toggleDataMode(AppState& app, DataPage& page, int b);  // kEditLabelsButton or kEditValuesButton on or off
// Closes the open field of one column, saving it when changed; false when the save failed
// and the field stays open.
bool closeDataField(AppState& app, int column);
std::span<const KeyedButton> dataButtons();  // the DATA buttons as the keyboard presses them
