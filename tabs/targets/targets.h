// The TARGETS tab: five target profiles (key value sets, SIC prefix, selector code,
// date window), the profile target lists, the key statistics report and the page.
#pragma once

#include "shell/shell.h"

constexpr int kTargetProfileBytes = 111;

// One target profile as its file "key/keytargN.dat" holds it.
struct TargetProfile {
  int valueSets[16] = {};  // value set of key k: bit v accepts value v; bits 16..31 stay 0
  char sic[5] = {};        // SIC prefix, compared up to its first blank
  char selector[20] = {};  // selector code; blanks are passed over
  char start[11] = {};     // start date text DD MMM YYYY; a blank second character: none
  char end[11] = {};       // end date text, the same
};

// The TARGETS tab's own page state.
struct TargetsPage {
  int profileNumber = 0;  // profile in use: 0, or 1..4 while TARGET 1..4 is lit
  TargetProfile profile;  // the profile in use, as loaded and edited
  int litButtons = 0;     // lit buttons: bit 0 LIST, bit 1 SAVE, bits 2..5 TARGET 1..4
  int key = 0;            // current key, whose values the page shows
};
constexpr int kTargetsListBit = 1, kTargetsSaveBit = 2;

void showTargetsPage(AppState& app, TargetsPage& page);     // draws the page
void handleTargetsClick(AppState& app, TargetsPage& page);  // a click on the page, at app.clickX, app.clickY

// Profile file n; a missing or short file gives the empty profile, which selects every
// live record.
TargetProfile loadTargetProfile(const Store& store, int n);
// Writes the profile in use to its profile file; 0, or the errno of its failure.
int saveTargetProfile(Store& store, const TargetsPage& page);
void pressTargetsList(Store& store, TargetsPage& page);  // LIST
void pressTargetsSave(Store& store, TargetsPage& page);  // SAVE
// Writes the profile target list of the profile in use; 0, or the errno of its failure.
int writeProfileList(Store& store, const TargetsPage& page);
// Writes the key statistics report of the profile in use; a failure is on the message line.
void writeKeyStats(Store& store, const TargetsPage& page);

// The date window of a profile as packed dates, formed once per list.
struct DateWindow {
  bool hasStart, hasEnd;
  unsigned start, end;
};
DateWindow dateWindowOf(const TargetProfile& profile);

// The four profile tests on a record slot's first 512 bytes: 0 passes, 1 excluded.
int failsKeyValues(const TargetProfile& profile, const unsigned char* slot);  // deleted flag and key value sets
int failsSic(const TargetProfile& profile, const unsigned char* slot);
int failsSelector(const TargetProfile& profile, const unsigned char* slot);
int failsDates(const DateWindow& window, const unsigned char* slot);

void showTargetsButtons(const TargetsPage& page);
void showTargetKeyNames(AppState& app, int k);
void showTargetKeyValues(AppState& app, const TargetsPage& page, int k);
void showTargetField(AppState& app, TargetsPage& page, int f);  // redraws field f from the profile text
void editTargetField(AppState& app, TargetsPage& page, int f);
void saveTargetField(AppState& app, TargetsPage& page, int f);      // stores the edit buffer into field f
void selectTargetProfile(AppState& app, TargetsPage& page, int t);  // TARGET button t, 1..4
void clickTargetKeyName(AppState& app, TargetsPage& page);
void clickTargetKeyValue(AppState& app, TargetsPage& page);
std::span<const KeyedButton> targetsButtons();  // the TARGETS buttons as the keyboard presses them
