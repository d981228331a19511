// Rows of an import matched to the records already in the store, and a record updated
// from the row it matched (quorbanel-import --update and --skip-existing).
//
// A row matches a live record (never record 1, the sender) by the record identity the
// store's own csv export carries (its UID, while the slot holds the same record), else by
// the rules quorbanel-dupes groups records by (likeness.h): the same phone number, the
// same e-mail address, the same postal code with a similar company or contact name.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/identity.h"
#include "tools/companions/likeness.h"
#include "tools/companions/profilecolumns.h"
#include "tools/companions/source.h"

struct Store;

// The rules a row is matched by, in the order they are tried: the UID, then likeness.h's.
constexpr int kByUid = kLikenesses;
constexpr int kMatchRules = kLikenesses + 1;
const char* matchRuleText(int rule);  // "same UID", "same phone number" ...

// The live records of the store by the keys of the rules, read once from every slot.
class StoreMatcher {
 public:
  StoreMatcher(const Store& store, const StoreIdentities& ids);
  struct Match {
    int record = 0;  // 0: none
    int rule = -1;
  };
  // The name lines (nameLineAt(kNameLines) bytes) of record r as they are now, or false
  // when it is no longer live.
  using Current = std::function<bool(int r, unsigned char* lines)>;
  // The record a row (its converted slot and UID) matches: by UID first, then by the
  // first rule of likeness.h, the lowest record number among those the best rule finds.
  // A UID that names record 1 of this store gives {1, kByUid}.
  Match find(const unsigned char* row, const std::string& uid, const Current& current) const;

 private:
  const StoreIdentities& ids_;
  std::vector<bool> live_;      // by record number: live when the store was read (a UID names no other)
  std::vector<uint64_t> keys_;  // a key's hash in the upper 44 bits, the record in the lower 20, sorted
};

// What updating a record from a row did.
struct SlotUpdate {
  int filled = 0;                // empty name lines filled
  int ticked = 0;                // key values ticked
  int diary = 0;                 // diary entries added
  int data = 0;                  // empty data values filled
  int profile = 0;               // empty SIC, selector code or dates filled
  std::vector<Note> differs;     // the row's lines and profile values that differ from the record's, for its notes
  std::vector<std::string> had;  // what the record holds in their place (UTF-8)
  bool changed() const { return filled || ticked || diary || data || profile; }
};
// Updates `stored` (a slot) from `row` (the row's converted slot): an empty line takes
// the row's, the row's key values are ticked, its diary entries the record lacks are
// added while there is room, an empty data value, SIC, selector code or date takes the
// row's; whatever differs from what the record holds is left as it is and returned in
// `differs` (a diary entry with no room too). `rowCode`: the row gave its search code
// (one derived from the name is no value of its own); `rowProfile`: it gave profile columns.
SlotUpdate updateSlot(unsigned char* stored, const unsigned char* row, bool rowCode, bool rowProfile,
                      const StoreNames& names);
