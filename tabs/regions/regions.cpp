#include "tabs/regions/regions.h"

#include "shell/shell.h"

void T4show() {}
void MT4() {}
void T4load() {}
void T4get() {}
