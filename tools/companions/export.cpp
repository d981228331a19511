#include "tools/companions/tools.h"
int exportMain(int, char**) { return 2; }
