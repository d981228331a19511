// Fuzz targets: each takes one input (a file's bytes, or several files cut at the
// sandbox's marker) and runs a loader or a store operation on it. ./fuzz runs them under
// libFuzzer; the replay test runs the kept inputs through the same functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

using FuzzFn = int (*)(const uint8_t* data, size_t size);

int fuzzMap(const uint8_t* data, size_t size);         // "maps/uk.map", drawn
int fuzzRegions(const uint8_t* data, size_t size);     // "geo/regions.txt", page and LIST
int fuzzSelections(const uint8_t* data, size_t size);  // "geo/geotargs.dat", page and targets
int fuzzStats(const uint8_t* data, size_t size);       // "geo/stats.dat", page
int fuzzKeys(const uint8_t* data, size_t size);        // "db/contacts.keys" | clicks, on every tab that shows it
int fuzzProfile(const uint8_t* data, size_t size);     // a target profile | record file
int fuzzDisplay(const uint8_t* data, size_t size);     // record file: the pages of each record
int fuzzListing(const uint8_t* data, size_t size);     // record file | deleted list | 3 indexes: text reports
int fuzzLetters(const uint8_t* data, size_t size);     // region list | profile list | letter | record file | outputs
int fuzzSearch(const uint8_t* data, size_t size);      // key and mode | index | record file
int fuzzIntegrity(const uint8_t* data, size_t size);   // record file | 3 indexes | deleted list
int fuzzStore(const uint8_t* data, size_t size);       // the five store files | form actions
int fuzzSound(const uint8_t* data, size_t size);       // record file | form actions, on a sound store of it
int fuzzJournal(const uint8_t* data, size_t size);     // what to mend, then a journal, on a store cut in an import

// Makes the journal target's store in the working directory, its import cut short, and
// returns the journal the import sealed: the seeds' journal.
std::string cutImportJournal();

struct FuzzTarget {
  const char* name;  // also the name of its folders in fuzzing/corpus and fuzzing/regressions
  FuzzFn run;
};
inline constexpr FuzzTarget kFuzzTargets[] = {
    {"map", fuzzMap},         {"regions", fuzzRegions}, {"selections", fuzzSelections}, {"stats", fuzzStats},
    {"keys", fuzzKeys},       {"profile", fuzzProfile}, {"display", fuzzDisplay},       {"listing", fuzzListing},
    {"letters", fuzzLetters}, {"search", fuzzSearch},   {"integrity", fuzzIntegrity},   {"store", fuzzStore},
    {"sound", fuzzSound},     {"journal", fuzzJournal},
};
