// The DATA tab: sixteen shared labels beside the record's sixteen data values.
#pragma once
#include <cstdio>

extern FILE* FY;  // file of the field being edited: the keys file or the record file

void editMD(int action);  // edit function of panels 9 (labels) and 10 (values)
