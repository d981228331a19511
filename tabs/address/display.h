// The record display of the ADDRESS tab: status line, fourteen name lines and the map
// with the record's post area, drawn from the record file each time.
#pragma once
#include <string_view>

struct AppState;

// Clears kNameLinePanel and draws the status line "record of recordCount [indexCount+deletedCount]".
void clearRecordPanel(AppState& app);
// Status line, name lines of the current record, map with its post area outlined.
void showRecord(AppState& app);
// The map with the post area of a postal code outlined (none for a code without one).
void drawRecordMap(const AppState& app, std::string_view postalCode);
