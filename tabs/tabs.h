// The one place that names every tab: the tab table and the panel table.
#pragma once

// Gives the shell the tab table and the editor the panel table; main calls it before
// start-up loading.
void registerTabs();
