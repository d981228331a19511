// The ADDRESS tab: record form, search field, navigation and name-line editing.
#pragma once

#include "shell/editor.h"
#include "store/layout.h"

void showAddressPage();     // draws the page
void handleAddressClick();  // a click on the page, at clickX, clickY

void editSearchField(EditAction action);  // edit function of the search field (kSearchPanel)
void editNameLine(EditAction action);     // edit function of the name lines (kNameLinePanel)

void clickSearchField();     // click on the search field
void clickNameLines();       // click on the name lines
void clickAddressButtons();  // click on the button row

// Searches the index for the search text, leaves the form's place there and shows the record.
void searchForEditText(IndexId index);
void trawl();           // finds the first record with a line containing the search text
void goToLiveRecord();  // makes currentRecord, or the next live record after it, current and shows it
void prevButton();      // PREV
void nextButton();      // NEXT
void crossRefSearch();  // XREF: searches the search-code index for the Cross Ref. line
