// The DATA tab: sixteen shared labels (keys-file slots 8704 + 32 r) beside the
// record's sixteen data values (record bytes 1536 + 16 r, length byte and 15 characters).
#pragma once
#include "shell/editor.h"
#include "store/store.h"

void showDataPage();     // draws the page
void handleDataClick();  // a click on the page, at clickX, clickY

extern StoreFile dataFieldFile;  // file of the field being edited: the keys file or the record file
extern int dataLitButtons;       // lit buttons: bits kEditMetaButton and kEditDataButton are the two modes
constexpr int kEditMetaButton = 3, kEditDataButton = 4;  // EDIT META and EDIT DATA in the button row

// Edit function of kDataLabelPanel and kDataValuePanel; the column follows openPanel.
void editDataField(EditAction action);
// The same for column 0 (labels) or 1 (values); kEditRebox redraws without saving.
void editDataField(EditAction action, int column);

void showDataButtons();
void clickDataButtons();          // a click on the button row
void clickDataColumns();          // a click on the columns: opens the field of the mode that is on
void toggleDataMode(int b);       // kEditMetaButton or kEditDataButton on or off
void closeDataField(int column);  // closes the open field of one column, saving it when changed
void pressSpare0();               // the SPARE buttons: nothing
void pressSpare1();
void pressSpare2();
