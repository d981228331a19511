// The identity of the records as the exports give it: a UID per record that stays the
// same for as long as the record lives and is never given to another record, and the
// time its exported content was last seen to change. Kept in a side file beside the
// store, "db/contacts.uid", so that the record layout stays as it is:
//
//   bytes 0..15    the store's own identity, 16 random bytes drawn when the file is made
//   bytes 16..31   zero
//   entry r (r >= 1) at 32 + 12 (r - 1), all big-endian:
//     +0  generation: how many times slot r was taken for a new record after a deleted one
//     +4  check: CRC-32 of the name lines and notes the vCard export last made record r's card of
//     +8  revised: when that changed, in seconds since 1970 (UTC); 0 never seen
//
// A file shorter than an entry reads as zeros there, so a store whose slots were never
// reused has the 32-byte header only. NEW and the import raise a slot's generation (and
// sync it) before they write a new record into a slot a deleted record held, so that
// the slot's new record never has the old one's UID; DELETE and an undelete leave it, so
// that a record brought back has its own UID again. The UID is a version 8 UUID made of
// the store's identity, the record number and the generation: a side file that is lost
// is made again with a new identity, which changes every UID but never repeats one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/storefs.h"

struct Store;

constexpr long kIdentityHeader = 32;
constexpr long kIdentityEntry = 12;
constexpr long identityAt(int r) { return kIdentityHeader + kIdentityEntry * (r - 1L); }

// One record's entry.
struct RecordIdentity {
  uint32_t generation = 0, check = 0, revised = 0;
};

// The identity file of a working directory, read for the records 1..records.
struct StoreIdentities {
  unsigned char id[16] = {};
  bool kept = false;                    // id is the file's: the file was there or could be made
  std::string problem;                  // why it is not, when it is not
  std::vector<RecordIdentity> entries;  // by record number; entries[0] unused
  RecordIdentity of(int r) const {
    return r >= 1 && r < static_cast<int>(entries.size()) ? entries[r] : RecordIdentity{};
  }
};

// Reads the identity file of `dir` through fs, making it with a new identity when it is
// missing or too short for its header (through a temporary that takes its name, so that
// a reader never sees half of it). When it can be neither read nor made, `kept` is false,
// `problem` says why and the identity is drawn for this run only. Without `make` a file
// that is missing or short is not made, and is read as such a failure.
StoreIdentities readIdentities(StoreFs& fs, const std::string& dir, int records, bool make = true);

// Record r's UID: "urn:uuid:" and a version 8 UUID of the identity, r and the generation.
std::string recordUid(const unsigned char id[16], int r, uint32_t generation);
// What a UID of any store's records holds: the store's part, the record, the generation.
struct RecordUidParts {
  unsigned char store[10];  // the first ten bytes of the UUID, version and variant set
  int record = 0;
  uint32_t generation = 0;
};
// False for a text that is no such UID.
bool readRecordUid(std::string_view uid, RecordUidParts* parts);
// The record and generation a UID of this identity names; false for any other text.
bool parseRecordUid(std::string_view uid, const unsigned char id[16], int* r, uint32_t* generation);

// Raises the generation of each slot in `slots` by one, making the file when it is
// missing, and syncs it: called before new records are written into slots deleted ones
// held. False, with errno, when it could not be written; nothing may then be written
// into those slots.
bool renewRecordIdentities(StoreFs& fs, const std::string& dir, const std::vector<int>& slots);
bool renewRecordIdentity(Store& store, int r);  // the same for one slot of an open store

// Writes the check and revised words of the records in `changed` (their entries as in
// `ids`). False when the file could not be written: the export then carries the times
// it found, and the next one finds the same changes again.
bool writeRevisions(StoreFs& fs, const std::string& dir, const StoreIdentities& ids, const std::vector<int>& changed);
