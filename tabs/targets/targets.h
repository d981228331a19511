// The TARGETS tab: five target profiles (key value sets, SIC prefix, selector code,
// date window), the profile target lists, the key statistics report and the page.
#pragma once

void T5show();  // draws the page
void MT5();     // a click on the page, at mX, mY

extern int T5T;        // profile in use: 0, or 1..4 while TARGET 1..4 is lit
extern int T5V[16];    // value set of key k: bit v accepts value v; bits 16..31 stay 0
extern char SI[5];     // SIC prefix, compared up to its first blank
extern char SC[20];    // selector code; blanks are passed over
extern char D1[11];    // start date text DD MMM YYYY; a blank second character: none
extern char D2[11];    // end date text, the same
extern int T5B;        // lit buttons: bit 0 LIST, bit 1 SAVE, bits 2..5 TARGET 1..4
constexpr int kTargetsListBit = 1, kTargetsSaveBit = 2;
extern int T5N;        // current key, whose values the page shows
extern int T5F;        // the text field (0..3) open for editing

constexpr int kProfileBytes = 111;

void T5get(int n);  // loads profile file n into T5V, SI, SC, D1, D2
int T5put();        // writes the profile in use to profile file T5T; 0, or the errno of its failure
void T5but0();      // LIST
void T5but1();      // SAVE
int T5list();       // writes the profile target list of profile T5T; 0, or the errno of its failure
void T5stat();      // writes the key statistics report of profile T5T; a failure is on the message line

// The four profile tests on a record slot's first 512 bytes: 0 passes, 1 excluded.
int T5checkKVs(const unsigned char* slot);  // deleted flag and key value sets
int T5checkSIC(const unsigned char* slot);
int T5checkSel(const unsigned char* slot);
int T5checkDat(const unsigned char* slot);

void T5buts();
void T5KNs(int k);
void T5KVs(int k);
void T5showField(int f);  // redraws field f from the profile text
void T5editField(int f);
void T5saveField(int f);  // stores the edit buffer into field f
void T5sel(int t);
void T5selName();
void T5selVal();
