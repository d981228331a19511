// The keys file "db/contacts.keys": key names, key-value names and meta-data labels.
#pragma once
#include <cstdio>

extern FILE* FK;  // the keys file, open in update mode for the whole run
extern int KH;    // the PROFILE tab's current key, -1 for none

constexpr long kKeysBytes = 9216;  // 288 slots of 32 bytes

void editKN(int action);  // edit function of the key names (panel 2)
void editKV(int action);  // edit function of the values of key KH (panel 3)
