#include "tabs/diary/diary.h"

#include "shell/shell.h"

void T2show() {}
void MT2() {}
void editDY(int, int) {}
