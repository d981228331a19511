// The byte layout of the store, each fact written once: the file names, every size,
// offset and limit of the record file, the three index files, the deleted list, the keys
// file and the map, and the growth blocks. Every integer in these files is big-endian.
#pragma once

// The store files, relative to the working directory.
constexpr const char* kStoreDir = "db";  // the folder of the six store files
constexpr const char* kRecordFile = "db/contacts.nad";
constexpr const char* kNameIndexFile = "db/contacts.name";
constexpr const char* kPostIndexFile = "db/contacts.post";
constexpr const char* kPhoneIndexFile = "db/contacts.fone";
constexpr const char* kDeletedFile = "db/contacts.del";
constexpr const char* kKeysFile = "db/contacts.keys";
constexpr const char* kMapFile = "maps/uk.map";
constexpr const char* kIntegrityReport = "reports/idxerr.txt";  // written by the integrity check
constexpr const char* kJournalFile = "db/contacts.jnl";         // beside the store: store/journal.h

// The record file: slot 0 holds the record count in its first 4 bytes, record r lives in
// slot r. Every slot offset stays below 2^31.
constexpr int kSlot = 2048;
constexpr int kMaxRecords = 1048575;
constexpr long kRecordGrowth = 16L * kSlot + 1;  // bytes a full record file grows by
constexpr long recordAt(int r) { return static_cast<long>(r) * kSlot; }

// A slot: fourteen name lines of 32 bytes, each a length byte and its text.
constexpr int kNameLines = 14;
constexpr int kNameLineBytes = 32;
constexpr int kNameLineLongest = 30;  // no line is longer: a larger length byte is no line's
// The limit of each line.
constexpr int kLineLimits[kNameLines] = {30, 16, 30, 30, 30, 30, 16, 16, 30, 30, 30, 30, 30, 16};
constexpr long nameLineAt(int n) { return static_cast<long>(kNameLineBytes) * n; }
// The lines by what they hold.
constexpr int kCompanyLine = 0, kSearchCodeLine = 1, kPremisesLine = 2, kStreetLine = 3, kTownLine = 4,
              kCountyLine = 5, kPostCodeLine = 6, kPhoneLine = 7, kMobileLine = 8, kEmailLine = 9, kWebLine = 10,
              kContactLine = 11, kJobTitleLine = 12, kCrossRefLine = 13;
// Bit 7 of byte 0 (the length byte of line 0, which is never above 30) marks a deleted record.
constexpr unsigned char kDeletedFlag = 0x80;

// After the name lines: two packed dates, the value words, SIC, selector code, the diary
// and the data values; bytes 1792 on are unused.
constexpr int kProfileDateAt = 448;  // packed date n at 448 + 4 n, n = 0, 1
constexpr int kDateBytes = 4;
constexpr int kValueWords = 456;  // value word of key k at 456 + 2 k, k = 0..15
constexpr int kSicAt = 488;       // a 4-byte integer
constexpr int kSelectorAt = 492;  // 20 characters, no length byte
constexpr int kSelectorBytes = 20;
constexpr int kDiaryAt = 512;  // entry e at 512 + 64 e: packed date, length byte, text
constexpr int kDiaryEntryBytes = 64;
constexpr int kDiaryEntries = 16;
constexpr int kDiaryTextAt = 4;  // the length byte of an entry's text, within the entry
constexpr int kDiaryTextMax = 59;
constexpr int kDataAt = 1536;  // data value d at 1536 + 16 d: length byte and text
constexpr int kDataValueBytes = 16;
constexpr int kDataValues = 16;
constexpr int kDataValueMax = 15;
constexpr int kNewRecordClearedTo = 1792;  // a new record clears bytes 448 up to here

// The index files: 32-byte entries, entry 0 holding the entry count, entry i a 16-byte
// key padded with zeros and the record number at byte 28.
constexpr int kEntry = 32;
constexpr int kKey = 16;
constexpr int kEntryRec = 28;
// The three indexes by number, and the name line each of them keys.
enum IndexId { kNameIndex = 0, kPostIndex = 1, kPhoneIndex = 2 };
constexpr int kIndexes = 3;
constexpr int kIndexedLines[kIndexes] = {kSearchCodeLine, kPostCodeLine, kPhoneLine};
constexpr long kIndexGrowth = 16L * kEntry;

// The deleted list: the count, then the 4-byte record numbers of the listed slots.
constexpr int kDeletedEntry = 4;
constexpr long kDeletedGrowth = 16L * kDeletedEntry;

// The keys file: 288 slots of 32 bytes, each a length byte and its text: 16 key names,
// 16 values of each key, 16 DATA-tab labels.
constexpr long kKeysBytes = 9216;
constexpr int kKeySlot = 32;
constexpr int kKeyCount = 16;      // keys
constexpr int kValuesPerKey = 16;  // values of each key
constexpr long kDataLabelsAt = 8704;
constexpr long keyNameAt(int k) { return 32L * k; }
constexpr long keyValueAt(int k, int v) { return 32L * (v + 16 * k + 16); }
constexpr long dataLabelAt(int r) { return kDataLabelsAt + 32L * r; }  // the DATA tab's label of row r
// Largest length byte each reader accepts; a larger one ends the list being read.
constexpr int kKeyNameLengthLimit = 16;   // key-name list
constexpr int kKeyValueLengthLimit = 24;  // value list of one key
constexpr int kSummaryLengthLimit = 30;   // summary view of all keys

// The map file: each area's code (2 bytes), first outline point (2 bytes) and number of
// outline points (1 byte), then the coastline and the outline points as (x, y) bytes.
constexpr long kMapBytes = 7352;
constexpr int kAreas = 120;
constexpr int kCoast = 1000;
constexpr int kAreaPoints = 2376;
constexpr int kAreaFirstAt = 240, kAreaCountAt = 480, kCoastAt = 600, kAreaPointsAt = 2600;

// The journal: a 128-byte header, then the kept ranges. Header fields (offsets):
//   0 "QBJL"; 4 format 1; 8 holder (1 while the store is held for writing, 0 after a
//   clean close); 12 pending (0 nothing, 1 an index update in progress, 2 a sealed
//   rollback); 16 the work pending; 20 1 when the rollback belongs to a rebuild that
//   finishes a cut-off index update; 24 body bytes (8); 32 crc32 of the body; 40 the
//   lengths (8 bytes each, -1 for none) of the record file, the three indexes, the
//   deleted list and the keys file when the work began; 88 the identity of the store it
//   was written for (16 bytes, all zero in a journal of a build that knew none); 104 the
//   state number of the store when it was sealed (8); 112 crc32 of the first
//   kJournalStateBytes of each of the six files (or all of a shorter one) in that order,
//   as they were when the work began; 116..123 zero; 124 crc32 of bytes 0..123.
// A kept range: file number (0..5 in that order, 4 bytes), 4 zero bytes, offset (8),
// length (8), then the bytes it held.
constexpr long kJournalHeader = 128;
constexpr int kJournalHolderAt = 8, kJournalPendingAt = 12, kJournalWorkAt = 16, kJournalAfterUpdateAt = 20;
constexpr int kJournalBodyAt = 24, kJournalBodyCrcAt = 32, kJournalLengthsAt = 40, kJournalCrcAt = 124;
constexpr int kJournalIdentityAt = 88, kJournalStateAt = 104, kJournalStateCrcAt = 112;
constexpr int kJournalRangeHead = 24;
constexpr int kPendingNone = 0, kPendingIndexUpdate = 1, kPendingRollback = 2;
constexpr long kJournalStateBytes = 65536;
// A journal set aside is renamed to this name with the local date and time after it:
// "db/contacts.jnl.set-aside-2025-03-14_093000".
constexpr const char* kJournalSetAside = "db/contacts.jnl.set-aside-";

// The identity file beside the store: a 32-byte header, "QBID", the store's identity (16
// random bytes, never all zero, made once with the store), its state number (8 bytes,
// drawn afresh whenever a journalled operation seals its journal), crc32 of bytes 0..27;
// then 12 bytes for each record whose slot was reused or whose card was exported
// (store/identity.h), which a file of a build without them simply does not have.
constexpr const char* kIdentityFile = "db/contacts.id";
constexpr long kIdentityBytes = 32;
constexpr int kIdentityAt = 4, kIdentityStateAt = 20, kIdentityCrcAt = 28, kIdentityLength = 16;
