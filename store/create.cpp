#include "store/create.h"

int newRec() { return 0; }
int delRec() { return 0; }
bool liveRec(int) { return false; }
