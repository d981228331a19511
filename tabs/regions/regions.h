// The REGIONS tab: named groups of post areas, four target selections, statistics.
#pragma once

void T4load();  // reads "geo/regions.txt"
void T4get();   // reads the current region selection "geo/geotargs.dat"
