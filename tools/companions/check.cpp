#include "tools/companions/tools.h"
int checkMain(int, char**) { return 2; }
