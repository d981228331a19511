#include "tools/companions/tools.h"
int undeleteMain(int, char**) { return 2; }
