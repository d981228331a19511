// The MAINT tab: a column of buttons that check and rebuild the indexes, write the text
// reports and open them in the text editor.
#pragma once

#include <span>

#include "shell/shell.h"

void showMaintPage(AppState& app);     // draws the page
void handleMaintClick(AppState& app);  // a click on the page, at app.clickX, app.clickY

// INTEGRITY: writes "reports/idxerr.txt" and draws OK or ERRORS for each index.
void runIntegrityCheck(AppState& app);
// REBUILD: rebuilds the indexes and the deleted list, then draws DONE or ERRORS.
void runRebuild(AppState& app);

// One row of the column: its button and, label first, its text; what a click on the
// button does.
struct MaintRow {
  const char* text;
  void (*act)(AppState& app);
};
std::span<const MaintRow> maintRows();  // the page's rows, from the top
// Draws each row of the table: row i's button at (24, 55 + 20i), 60 x 15, its text at
// (27, 67 + 20i).
void drawMaintRows(std::span<const MaintRow> rows);
// Acts on the row whose button the click hits, without the button's top line.
void clickMaintRows(AppState& app, std::span<const MaintRow> rows);
std::span<const KeyedButton> maintButtons();  // the MAINT rows as the keyboard presses them
