// The LETTERS tab: the choice of letter text, lists, merge and medium, generation on
// lighting a medium, and opening the output and the letter texts in the text editor.
#pragma once

void showLettersPage();     // draws the page
void handleLettersClick();  // a click on the page, at clickX, clickY

// Choice columns: 0 letter text, 1 region list, 2 profile list, 3 medium; bit j set when
// button j is lit, at most one bit each. Element 4 follows the OUTPUT FILE column.
extern int letterChoices[5];
extern int lettersLitButtons;  // lit bottom buttons: bit 0 EDIT, bit 1 MERGE
extern const char kOutputStems[5][6];  // output name stems by medium row
// The errno of the last generation's failure, 0 when its file was written: the result
// message shows the file name in red with the reason.
extern int generationFailure;

int highestLitBit(int set);  // the highest lit bit among bits 0..4, or -1
void showLettersButtons();
void pressChoice(int c, int j);
void showOutputStatus(int k);  // 0 clears the output column, 1 shows progress, 2 the result
void lettersEdit();
void lettersMerge();
