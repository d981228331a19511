// Drawing the post-area map: a coastline with one post area outlined (ADDRESS) or
// several (REGIONS).
#pragma once

struct UkMap;

// Clears the map rectangle, draws the coastline in green and the inset frame in grey.
void drawCoastline(const UkMap& map);
// Outlines in yellow the first area whose code is `code` (16 bits), or for a letter and a
// digit without an area of their own the letter's district 1; nothing when none has it.
void drawPostArea(const UkMap& map, int code);
