#include "tools/companions/tools.h"
int dupesMain(int, char**) { return 2; }
