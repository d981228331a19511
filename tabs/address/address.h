// The ADDRESS tab: record form, search field, navigation and name-line editing.
#pragma once

void T0show();  // draws the page
void MT0();     // a click on the page, at clickX, clickY

void editSF(int action);  // edit function of the search field (panel 0)
void editNA(int action);  // edit function of the name lines (panel 1)

void MET0SF();  // click on the search field
void MET0NA();  // click on the name lines
void MET0CB();  // click on the button row

void srchED();   // searches the current index for the search text and shows the record
void trawl();    // finds the first record with a line containing the search text
void nextRec();  // makes currentRecord, or the next live record after it, current and shows it
void prvRec();   // PREV
void nxtRec();   // NEXT
void xref();     // XREF: searches the search-code index for the Cross Ref. line
