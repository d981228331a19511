#include "tabs/letters/letters.h"

#include "shell/shell.h"

void T6show() {}
void MT6() {}
