// One companion's program: QB_TOOL names its entry in tools.h.
#include "tools/companions/tools.h"

int main(int argc, char** argv) { return QB_TOOL(argc, argv); }
