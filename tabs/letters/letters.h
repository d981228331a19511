// The LETTERS tab: the choice of letter text, lists, merge and medium, generation on
// lighting a medium, and opening the output and the letter texts in the text editor.
#pragma once

void T6show();  // draws the page
void MT6();     // a click on the page, at mX, mY

// Choice columns: 0 letter text, 1 region list, 2 profile list, 3 medium; bit j set when
// button j is lit, at most one bit each. Element 4 follows the OUTPUT FILE column.
extern int T6S[5];
extern int T6B;  // lit bottom buttons: bit 0 EDIT, bit 1 MERGE
extern const char T6O[5][6];  // output name stems by medium row
// The errno of the last generation's failure, 0 when its file was written: the result
// message shows the file name in red with the reason.
extern int generationFailure;

int T6bitpos(int set);  // the highest lit bit among bits 0..4, or -1
void T6buts();
void T6logic(int c, int j);
void T6msg(int k);  // 0 clears the output column, 1 shows progress, 2 the result
void T6edit();
void T6merge();
