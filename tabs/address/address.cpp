#include "tabs/address/address.h"

#include "shell/shell.h"

void T0show() {}
void MT0() {}
void editSF(int) {}
void editNA(int) {}
