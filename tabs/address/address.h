// The ADDRESS tab: record form, search field, navigation and name-line editing.
#pragma once

void showAddressPage();     // draws the page
void handleAddressClick();  // a click on the page, at clickX, clickY

void editSearchField(int action);  // edit function of the search field (panel 0)
void editNameLine(int action);     // edit function of the name lines (panel 1)

void clickSearchField();     // click on the search field
void clickNameLines();       // click on the name lines
void clickAddressButtons();  // click on the button row

void searchForEditText();  // searches the current index for the search text and shows the record
void trawl();              // finds the first record with a line containing the search text
void goToLiveRecord();     // makes currentRecord, or the next live record after it, current and shows it
void prevButton();         // PREV
void nextButton();         // NEXT
void crossRefSearch();     // XREF: searches the search-code index for the Cross Ref. line
