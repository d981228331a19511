// Fixture writers for the contact store: record slots, index entries and whole stores
// written byte by byte in the documented layouts, without the store code.
#pragma once
#include <string>
#include <vector>

// The five store files other than the keys.
inline constexpr const char* kRecordPath = "db/contacts.nad";
inline constexpr const char* kNameIndexPath = "db/contacts.name";
inline constexpr const char* kPostIndexPath = "db/contacts.post";
inline constexpr const char* kPhoneIndexPath = "db/contacts.fone";
inline constexpr const char* kDeletedPath = "db/contacts.del";
inline constexpr const char* kIndexPaths[3] = {kNameIndexPath, kPostIndexPath, kPhoneIndexPath};

// One record: up to fourteen name lines (missing ones empty) and the deleted flag.
struct FixtureRecord {
  std::vector<std::string> lines;
  bool deleted = false;
};

// A record with only the three indexed lines set: search code, postal code, phone.
FixtureRecord rec(const std::string& code, const std::string& post = "", const std::string& phone = "");

// Record 1 as quorbanel-init makes it without options, and as the import makes it in an
// empty store: the sender, with its placeholders to fill in.
FixtureRecord senderPlaceholder();

std::string slotBytes(const FixtureRecord& r);    // the 2048 bytes of a slot (unused bytes zero)
void writeSlot(int r, const FixtureRecord& rec);  // into slot r of the record file, extending it
std::string phoneKey(const std::string& phone);   // digits and '+' in reverse order
// The key of index i (0 code, 1 post, 2 phone) of a record, at most 16 characters.
std::string keyOf(const FixtureRecord& r, int i);
std::string entryBytes(const std::string& key, int rec);  // 32 bytes: key, zeros, number
void writeEntry(const std::string& file, int i, const std::string& key, int rec);

// Writes the five store files for records 1..n: recordCount = n and exactly n + 1 slots; each
// index with indexCount = the live records, sorted by key (equal keys in record order) and
// `spare` empty entries after them; the deleted list with the deleted records in
// ascending order and no spare room. Calls writeEmptyStore first for the other files.
void writeStore(const std::vector<FixtureRecord>& records, int spare = 0);

// The bytes of index i that writeStore would write for these records.
std::string indexBytes(const std::vector<FixtureRecord>& records, int i, int spare = 0);

// All five store files, to compare a store before and after an operation.
std::string storeSnapshot();
