// The DIARY tab: sixteen dated entries inside each record.
#pragma once

// Edit function of panels 7 and 8: sel 0 is the date of row LN, 1 its text.
void editDY(int action, int sel);
