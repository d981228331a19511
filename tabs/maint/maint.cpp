#include "tabs/maint/maint.h"

#include "shell/shell.h"

void T7show() {}
void MT7() {}
