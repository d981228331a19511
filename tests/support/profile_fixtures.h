// Fixture writers for the PROFILE, DIARY and DATA tabs: record slot fields and keys-file
// slots written straight in their byte layout, without the production code.
#pragma once
#include <string>

// A store of `records` empty records (writeStore), listed in the indexes. Call before
// startShell.
void writeStoreWithRecords(int records);

// Sets today in the tests' page state as start-up would have taken it.
void setTodayTo(int year, int month, int day);

// Writes bytes into record r's slot at the given offset of "db/contacts.nad".
void writeRecordBytes(int r, long offset, const std::string& bytes);
// Reads n bytes of record r's slot at the given offset.
std::string recordBytes(int r, long offset, long n);

// A 32-byte keys-file slot: length byte, text, the rest `pad`.
std::string keySlot(const std::string& text, char pad = '\0');
void writeKeysBytes(long offset, const std::string& bytes);
std::string keysBytes(long offset, long n);

// A packed date: year (2 bytes), month, day, most significant first.
std::string packed(int year, int month, int day);
// A 64-byte diary entry: packed date, length byte, text, zeros up to 64 bytes.
std::string diaryEntry(int year, int month, int day, const std::string& text);
