#include "tabs/targets/targets.h"

#include "shell/shell.h"

int T5F = 0;

void T5show() {}
void MT5() {}
void T5showField(int) {}
void T5saveField(int) {}
