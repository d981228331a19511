// The ADDRESS tab: record form, search field, navigation and name-line editing.
#pragma once

#include "shell/shell.h"
#include "store/layout.h"

void showAddressPage(AppState& app);     // draws the page
void handleAddressClick(AppState& app);  // a click on the page, at app.clickX, app.clickY

void editSearchField(AppState& app, EditAction action);  // edit function of the search field (kSearchPanel)
void editNameLine(AppState& app, EditAction action);     // edit function of the name lines (kNameLinePanel)

void clickSearchField(AppState& app);     // click on the search field
void clickNameLines(AppState& app);       // click on the name lines
void clickAddressButtons(AppState& app);  // click on the button row

// Searches the index for the search text, leaves the form's place there and shows the record.
void searchForEditText(AppState& app, IndexId index);
void trawl(AppState& app);  // finds the first record with a line containing the search text
void goToLiveRecord(
    AppState& app);                // makes the current record, or the next live record after it, current and shows it
void goToPrevious(AppState& app);  // PREV
void goToNext(AppState& app);      // NEXT
void crossRefSearch(AppState& app);  // XREF: searches the search-code index for the Cross Ref. line
// Finds the next (dir > 0) or previous record after the current one with a line
// containing the search text, going round the ends and saying so: the current record
// itself is found last.
void trawlOn(AppState& app, int dir);
std::span<const KeyedButton> addressButtons();  // the ADDRESS buttons as the keyboard presses them
