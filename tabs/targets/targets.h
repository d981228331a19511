// The TARGETS tab: five target profiles (key value sets, SIC prefix, selector code,
// date window), the profile target lists, the key statistics report and the page.
#pragma once

void showTargetsPage();     // draws the page
void handleTargetsClick();  // a click on the page, at clickX, clickY

extern int targetProfile;        // profile in use: 0, or 1..4 while TARGET 1..4 is lit
extern int targetValueSets[16];  // value set of key k: bit v accepts value v; bits 16..31 stay 0
extern char targetSic[5];        // SIC prefix, compared up to its first blank
extern char targetSelector[20];  // selector code; blanks are passed over
extern char targetStart[11];     // start date text DD MMM YYYY; a blank second character: none
extern char targetEnd[11];       // end date text, the same
extern int targetsLitButtons;    // lit buttons: bit 0 LIST, bit 1 SAVE, bits 2..5 TARGET 1..4
constexpr int kTargetsListBit = 1, kTargetsSaveBit = 2;
extern int targetKey;        // current key, whose values the page shows
extern int targetOpenField;  // the text field (0..3) open for editing

constexpr int kTargetProfileBytes = 111;

// Loads profile file n into targetValueSets, targetSic, targetSelector, targetStart, targetEnd.
void loadTargetProfile(int n);
int saveTargetProfile();  // writes the profile in use to profile file targetProfile; 0, or the errno of its failure
void targetsList();       // LIST
void targetsSave();       // SAVE
int writeProfileList();   // writes the profile target list of profile targetProfile; 0, or the errno of its failure
void writeKeyStats();  // writes the key statistics report of profile targetProfile; a failure is on the message line

// The four profile tests on a record slot's first 512 bytes: 0 passes, 1 excluded.
int failsKeyValues(const unsigned char* slot);  // deleted flag and key value sets
int failsSic(const unsigned char* slot);
int failsSelector(const unsigned char* slot);
int failsDates(const unsigned char* slot);

void showTargetsButtons();
void showTargetKeyNames(int k);
void showTargetKeyValues(int k);
void showTargetField(int f);  // redraws field f from the profile text
void editTargetField(int f);
void saveTargetField(int f);  // stores the edit buffer into field f
void targetsSelect(int t);
void clickTargetKeyName();
void clickTargetKeyValue();
