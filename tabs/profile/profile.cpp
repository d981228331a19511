#include "tabs/profile/profile.h"

#include "shell/shell.h"
#include "tabs/profile/dates.h"
#include "tabs/profile/keys.h"

FILE* FK = nullptr;
int KH = -1;

void T1show() {}
void MT1() {}
void editSI(int) {}
void editKC(int) {}
void editKN(int) {}
void editKV(int) {}
void editDT(int) {}
