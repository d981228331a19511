// The DATA tab: sixteen shared labels (keys-file slots 8704 + 32 r) beside the
// record's sixteen data values (record bytes 1536 + 16 r, length byte and 15 characters).
#pragma once
#include <cstdio>

void showDataPage();     // draws the page
void handleDataClick();  // a click on the page, at clickX, clickY

extern FILE* dataFieldFile;  // file of the field being edited: the keys file or the record file
extern int dataLitButtons;   // lit buttons: bit 3 EDIT META mode, bit 4 EDIT DATA mode

// Edit function of panels 9 (labels) and 10 (values); the column follows openPanel.
void editDataField(int action);
// The same for column 0 (labels) or 1 (values); action 3 redraws without saving.
void editDataField(int action, int column);

void showDataButtons();
void clickDataButtons();          // a click on the button row
void clickDataColumns();          // a click on the columns: opens the field of the mode that is on
void toggleDataMode(int b);       // 3: EDIT META, 4: EDIT DATA on or off
void closeDataField(int column);  // closes the open field of one column, saving it when changed
void pressSpare0();               // the SPARE buttons: nothing
void pressSpare1();
void pressSpare2();
