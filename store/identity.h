// The identity file "db/contacts.id" beside the store: which store this is, the state
// number that a sealed journal must name to be put back onto it, and after them the
// records' identities as the exports give them. Its layout is in store/layout.h:
//
//   bytes 0..31    "QBID", the store's identity (16 random bytes), its state number, crc32
//   entry r (r >= 1) at 32 + 12 (r - 1), all big-endian:
//     +0  generation: how many times slot r was taken for a new record after a deleted one
//     +4  check: CRC-32 of the name lines and notes the vCard export last made record r's card of
//     +8  revised: when that changed, in seconds since 1970 (UTC); 0 never seen
//
// A file shorter than an entry reads as zeros there, so a store whose slots were never
// reused has the 32-byte header only. NEW and the import raise a slot's generation (and
// sync it) before they write a new record into a slot a deleted record held, so that the
// slot's new record never has the old one's UID; DELETE and an undelete leave it, so that
// a record brought back has its own UID again. A record's UID is a version 8 UUID made
// of the store's identity, the record number and the generation. The entries belong to
// the identity before them: a file that is lost or damaged is made again with a new
// identity and no entries, which changes every UID but never repeats one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/layout.h"

class StoreFs;
struct Store;

struct StoreIdentity {
  std::array<unsigned char, kIdentityLength> id{};  // all zero: no identity
  uint64_t state = 0;                               // drawn afresh at each seal of a journal
  bool known() const;
  bool sameStore(const StoreIdentity& other) const { return id == other.id; }
};

enum class IdentityRead {
  kFound,
  kMissing,  // no file: a store made before stores had an identity
  kDamaged,  // too short, or not an identity file's bytes
  kFailed,   // there, but it cannot be read (errno), or it is no regular file
};
// Reads the identity file at path (never through a link, never blocking on a pipe).
IdentityRead readIdentity(StoreFs& fs, const std::string& path, StoreIdentity* identity);

// A new identity: random bytes from the seam (never all zero), state number 0.
StoreIdentity newIdentity(StoreFs& fs);
// The 32 bytes of the file's header.
std::string identityBytes(const StoreIdentity& identity);
// Writes the header whole in place, making the file when it is missing (then its folder
// is synced too), and syncs it; false with errno on a failure. The records' entries after
// it are kept for the same store's identity (a new state number) and cut off for a new
// one, whose records have none yet.
bool writeIdentity(StoreFs& fs, const std::string& path, const StoreIdentity& identity, bool keepEntries);
// The identity as 32 hexadecimal digits, for messages.
std::string identityText(const StoreIdentity& identity);

constexpr long kRecordIdentityEntry = 12;
constexpr long recordIdentityAt(int r) { return kIdentityBytes + kRecordIdentityEntry * (r - 1L); }

// One record's entry.
struct RecordIdentity {
  uint32_t generation = 0, check = 0, revised = 0;
};

// The identity file of a working directory, read with the entries of records 1..records.
struct StoreIdentities {
  StoreIdentity store;
  bool kept = false;                    // the identity is the file's
  std::string problem;                  // why it is not, when it is not
  std::vector<RecordIdentity> entries;  // by record number; entries[0] unused
  RecordIdentity of(int r) const {
    return r >= 1 && r < static_cast<int>(entries.size()) ? entries[r] : RecordIdentity{};
  }
};

// Reads the identity file of `dir` through fs. When it is missing and `make`, it is made
// with a new identity; when it is missing (and not made), damaged or unreadable, `kept`
// is false, `problem` says why and an identity is drawn for this run only, whose UIDs no
// record will have again.
StoreIdentities readIdentities(StoreFs& fs, const std::string& dir, int records, bool make);

// Record r's UID: "urn:uuid:" and a version 8 UUID of the identity, r and the generation.
std::string recordUid(const StoreIdentity& store, int r, uint32_t generation);
// What a UID of any store's records holds: the store's part, the record, the generation.
struct RecordUidParts {
  unsigned char store[10];  // the first ten bytes of the UUID, version and variant set
  int record = 0;
  uint32_t generation = 0;
};
// False for a text that is no such UID.
bool readRecordUid(std::string_view uid, RecordUidParts* parts);
// The record and generation a UID of this identity names; false for any other text.
bool parseRecordUid(std::string_view uid, const StoreIdentity& store, int* r, uint32_t* generation);

// Raises the generation of each slot in `slots` by one and syncs the file: called before
// new records are written into slots deleted ones held. A store without an identity file
// (or with a damaged one) has nothing to raise: the identity it is given next is new, and
// so is every UID under it. False, with errno, when the file is there and could not be
// written; nothing may then be written into those slots.
bool renewRecordIdentities(StoreFs& fs, const std::string& dir, const std::vector<int>& slots);
bool renewRecordIdentity(Store& store, int r);  // the same for one slot of an open store

// Before a restore puts the snapshot's store staged in `staged` in the place of the one
// in `dir`: every slot the current store took for a record the snapshot does not have
// (its generation is higher than the snapshot's, or the record was added since) gets a
// generation above both in the staged identity file, so that neither the snapshot's record
// there nor the next new one is given a UID that a record made since had. A slot whose
// generation is the same keeps it, and so its record's UID. Nothing is done when either
// store has no readable identity file or the two are of different stores (the snapshot's
// identity is then the one that counts). False, with errno, when the staged file could not
// be written.
bool carryRecordIdentities(StoreFs& fs, const std::string& dir, const std::string& staged);

// Writes the check and revised words of the records in `changed` (their entries as in
// `ids`). False when the file could not be written: the export then carries the times
// it found, and the next one finds the same changes again.
bool writeRevisions(StoreFs& fs, const std::string& dir, const StoreIdentities& ids, const std::vector<int>& changed);
