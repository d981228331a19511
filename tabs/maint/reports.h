// The MAINT tab's text reports: listings of the three indexes, of the deleted list and of
// every record slot, written into "reports/".
#pragma once

#include "store/layout.h"

struct AppState;
struct Settings;
struct Store;

constexpr const char* kIndexListing[kIndexes] = {"reports/namecode.txt", "reports/postcode.txt",
                                                 "reports/phonenum.txt"};
constexpr const char* kDeletedListing = "reports/deleteds.txt";
constexpr const char* kRecordsListing = "reports/records.txt";

// Writes "reports/namecode.txt", "reports/postcode.txt", "reports/phonenum.txt" and
// "reports/deleteds.txt", takes deletedCount from the deleted list, and draws DONE on row 3.
void writeIndexListings(AppState& app);

// Writes "reports/records.txt", draws DONE on row 8 and opens the file in the text
// editor, or says it is too big to open.
void writeRecordsListing(Store& store, const Settings& settings);
