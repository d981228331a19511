// The ADDRESS tab: record form, search field, navigation and name-line editing.
#pragma once

void editSF(int action);  // edit function of the search field (panel 0)
void editNA(int action);  // edit function of the name lines (panel 1)
