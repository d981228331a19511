// The record display of the ADDRESS tab: status line, fourteen name lines and the map
// with the record's post area, drawn from the record file each time.
#pragma once

void clearNA();  // clears panel 1 and draws the status line "rd of RD [IX+DL]"
void showNA();   // status line, name lines of currentRecord, map with currentRecord's post area outlined
