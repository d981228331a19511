// The PROFILE tab: key columns, SIC, selector code, dates and the document buttons.
#pragma once

void editSI(int action);  // edit function of the SIC field (panel 4)
void editKC(int action);  // edit function of the selector code (panel 5)
