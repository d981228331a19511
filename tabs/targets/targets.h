// The TARGETS tab: five target profiles, profile target lists and key statistics.
#pragma once

extern int T5F;  // the text field (0..3) open for editing

void T5showField(int f);  // redraws field f from the profile text
void T5saveField(int f);  // stores the edit buffer into field f
