// Packed dates (year 16 bits, month 8, day 8) and their DD MMM YYYY texts.
#pragma once

void editDT(int action);  // edit function of the two profile dates (panel 6)
