// The record display of the ADDRESS tab: status line, fourteen name lines and the map
// with the record's post area, drawn from the record file each time.
#pragma once
#include <string>

// The name lines of record r as the form reads them: each line's length byte, then its
// text, stopping at a length above 30 (a deleted record's first byte) or at the end of
// the file. Returns how many lines were read; the rest are left empty. A number
// outside 1..RD reads no lines.
int readNames(int r, std::string (&lines)[14]);

void clearNA();  // clears panel 1 and draws the status line "rd of RD [IX+DL]"
void showNA();   // status line, name lines of rd, map with rd's post area outlined
