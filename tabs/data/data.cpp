#include "tabs/data/data.h"

#include "shell/shell.h"

FILE* FY = nullptr;

void T3show() {}
void MT3() {}
void editMD(int) {}
