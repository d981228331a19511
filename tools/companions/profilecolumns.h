// The columns of the csv format after the fourteen name lines: a record's value words,
// SIC, selector code, dates, diary and data values (slot bytes 448..1791) as text, under
// the key names and DATA-tab labels of the keys file. The export writes them and the
// import reads them back into the same bytes.
#pragma once
#include <string>
#include <vector>

#include "store/layout.h"
#include "store/store.h"

// The names of the keys file as UTF-8. A slot whose length byte is above what the
// program's own reader of that list accepts reads as empty.
struct StoreNames {
  std::string key[16];
  std::string value[16][16];
  std::string label[16];
};
StoreNames readStoreNames(const Store& store);  // from the store's keys file

// The profile columns in their order in the csv format.
enum ProfileColumn {
  kKeyColumn = 0,  // 16 of them: the ticked values of key k
  kSicColumn = 16,
  kSelectorColumn,
  kFirstDateColumn,
  kSecondDateColumn,
  kDiaryColumn,
  kDataColumn,  // 16 of them: data value d
  kProfileColumns = kDataColumn + 16
};
constexpr long kProfileAt = kProfileDateAt,
               kProfileBytes = kNewRecordClearedTo - kProfileDateAt;  // slot bytes the columns hold

// A packed date (4 bytes) as "2021-01-12", "" for none (all zeros).
std::string isoDate(const unsigned char* packed);

// Header names: each key's name ("Key 3" for one without), "SIC", "Selector Code",
// "First Date", "Second Date", "Diary", each label ("Data 7" for one without).
std::vector<std::string> profileHeader(const StoreNames& names);
// The profile columns of a record slot, appended to `fields`.
void putProfileColumns(const unsigned char* slot, const StoreNames& names, std::vector<std::string>& fields);

// The profile column a header name stands for, or -1: a key or label by its name
// (ignoring case and the blanks around it), "Key N" or "Data N" for one that has none,
// and the five fixed names.
int findProfileColumn(const std::string& header, const StoreNames& names);

// What reading one profile cell did. `rest` is the part that has no place in the slot
// (value names the key does not have, a text too long for its field, a date or SIC that
// is none, diary lines beyond the sixteenth), to be kept elsewhere.
struct ProfileRead {
  unsigned changes = 0;              // kCut | kTranslit | kDropped of text.h on a text
  std::string rest;                  // UTF-8
  std::vector<std::string> unknown;  // value names the key does not have
};
// Reads the cell of profile column `column` (UTF-8) into `body`, the kProfileBytes
// bytes from slot offset kProfileAt, which start as zeros.
ProfileRead readProfileColumn(int column, const std::string& cell, const StoreNames& names, unsigned char* body);

// A name the import gives the keys file: the slot's offset, its text (ISO-8859-1; empty
// when it could not be given) and what to report.
struct NamedFromImport {
  long offset = -1;  // -1: nothing named
  std::string text, said;
};
// The key and DATA-label columns of a header that has the csv format's profile columns
// ("SIC", "Selector Code", "First Date", "Second Date", "Diary" in a row, the sixteen key
// columns before them, the sixteen labels after): a column the store has no name for
// names the key (or label) of its place when the store's has none, in `names` and in
// what is returned. A name the store has is never changed.
std::vector<NamedFromImport> nameFromHeader(const std::vector<std::string>& header, StoreNames& names);
// Names the first unnamed value of key k `value`, when it has one free and the name
// fits; offset -1 when it is not named.
NamedFromImport nameValue(StoreNames& names, int k, const std::string& value);
