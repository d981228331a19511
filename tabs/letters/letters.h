// The LETTERS tab: the choice of letter text, lists, merge and medium, generation on
// lighting a medium, and opening the output and the letter texts in the text editor.
#pragma once

#include "shell/shell.h"

// Choice columns: bit j set when button j is lit, at most one bit each. Element
// kOutputChoice follows the OUTPUT FILE column.
enum LetterChoice { kLetterChoice = 0, kRegionChoice = 1, kProfileChoice = 2, kMediumChoice = 3, kOutputChoice = 4 };

// The LETTERS tab's own page state.
struct LettersPage {
  int choices[5] = {};  // the lit button of each choice column, as a bit
  int litButtons = 0;   // lit bottom buttons: kLettersEditBit, kLettersMergeBit
  // The errno of the last generation's failure, 0 when its file was written: the result
  // message shows the file name in red with the reason; a negative reason of output.h
  // when nothing was to be written, shown in red alone.
  int generationFailure = 0;
};
constexpr int kLettersEditBit = 1, kLettersMergeBit = 2;
constexpr char kOutputStems[5][6] = {"bmail", "pmail", "email", "phone", "     "};  // output name stems by medium row

void showLettersPage(AppState& app, LettersPage& page);     // draws the page
void handleLettersClick(AppState& app, LettersPage& page);  // a click on the page, at app.clickX, app.clickY

int highestLitBit(int set);  // the highest lit bit among bits 0..4, or -1
void showLettersButtons(const LettersPage& page);
void pressChoice(AppState& app, LettersPage& page, int c, int j);
// What the OUTPUT FILE column shows: nothing, progress, or the file written.
enum OutputStatus { kOutputClear = 0, kOutputBusy = 1, kOutputDone = 2 };
void showOutputStatus(const LettersPage& page, OutputStatus k);
void editLetterText(AppState& app, LettersPage& page);
void toggleMerge(LettersPage& page);
std::span<const KeyedButton> lettersButtons();  // the LETTERS buttons as the keyboard presses them
