// The LETTERS tab: the choice of letter text, lists, merge and medium, generation on
// lighting a medium, and opening the output and the letter texts in the text editor.
#pragma once

void showLettersPage();     // draws the page
void handleLettersClick();  // a click on the page, at clickX, clickY

// Choice columns: bit j set when button j is lit, at most one bit each. Element
// kOutputChoice follows the OUTPUT FILE column.
enum LetterChoice { kLetterChoice = 0, kRegionChoice = 1, kProfileChoice = 2, kMediumChoice = 3, kOutputChoice = 4 };
extern int letterChoices[5];
extern int lettersLitButtons;  // lit bottom buttons: kLettersEditBit, kLettersMergeBit
constexpr int kLettersEditBit = 1, kLettersMergeBit = 2;
extern const char kOutputStems[5][6];  // output name stems by medium row
// The errno of the last generation's failure, 0 when its file was written: the result
// message shows the file name in red with the reason; a negative reason of output.h
// when nothing was to be written, shown in red alone.
extern int generationFailure;

int highestLitBit(int set);  // the highest lit bit among bits 0..4, or -1
void showLettersButtons();
void pressChoice(int c, int j);
// What the OUTPUT FILE column shows: nothing, progress, or the file written.
enum OutputStatus { kOutputClear = 0, kOutputBusy = 1, kOutputDone = 2 };
void showOutputStatus(OutputStatus k);
void lettersEdit();
void lettersMerge();
