// Record walks in bulk: slots are seen straight from the record file, so a short step
// costs one small read and a walk over a million records a few thousand large ones.
// Also the extent of a pass over the records.
#pragma once
#include <cstdint>
#include <functional>

#include "store/layout.h"

struct Store;

// What a walk sees of one slot: its first n bytes (n < 2048 when the file ends inside
// the slot, 0 beyond the end). Returning true ends the walk.
using SlotVisit = std::function<bool(int r, const unsigned char* slot, long n)>;

// How an upward walk reads the slots: in place through a read-only mapping of the record
// file, nothing copied and only the parts a visit looks at read (a trawl through the name
// lines is a quarter of each slot), or copied in blocks that grow as the walk goes on,
// fastest when a visit looks at most of each slot (the offline check). A downward walk,
// and one whose file cannot be mapped, copies.
enum class SlotReading { kInPlace, kCopied };

// The parts of a slot a visit looks at, a bit for each 64 bytes: an upward walk in place
// asks the processor for them a few slots ahead of the visit, which it does not do by itself
// across pages (each holds two slots). Asking for more than is looked at costs memory
// bandwidth, which a whole-store pass is bound by.
using SlotParts = uint32_t;
constexpr SlotParts slotParts(long from, long to) {  // the parts holding bytes from..to-1
  SlotParts p = 0;
  for (long b = from / 64; b * 64 < to && b < kSlot / 64; ++b) p |= SlotParts{1} << b;
  return p;
}
// The deleted flag and the profile (dates, key values, SIC, selector): most walks look
// at these alone.
constexpr SlotParts kFlagAndProfile = slotParts(0, 1) | slotParts(kProfileDateAt, kSelectorAt + kSelectorBytes);
constexpr SlotParts kNameLineParts = slotParts(0, nameLineAt(kNameLines));  // the fourteen name lines

// Visits slots first..last inclusive, upwards or downwards as the two numbers say.
// Returns the slot at which visit returned true, or 0.
int visitSlots(const Store& store, int first, int last, const SlotVisit& visit,
               SlotReading how = SlotReading::kInPlace, SlotParts looked = kFlagAndProfile);

// Whether a slot as read holds a live record: its first byte is there and the deleted
// flag (bit 7) is clear.
inline bool liveSlot(const unsigned char* slot, long n) { return n > 0 && !(slot[0] & kDeletedFlag); }

// The slot as a pass over the record file sees it: a slot that the file ends inside
// (n < 2048 bytes read) is copied into pad with zeros after its bytes.
const unsigned char* wholeSlot(const unsigned char* slot, long n, unsigned char* pad);

// The highest record number whose slot begins inside the record file, at most recordCount: a
// pass over the records stops there, since slots past the end hold no record.
int lastRecord(const Store& store);

// Slots 1..n of a pass over the record file for the header count n: no further than
// the file and recordCount reach.
int walkEnd(const Store& store, int n);

// The record count the file itself shows: the last slot, at most kMaxRecords, whose
// bytes the file holds (whole or in part) and which are not all zero, a live or a
// deleted record. Only slots after `above` are looked at, from the end of the file
// down; 0 when none of them holds a record.
int lastSlotWithRecord(const Store& store, int above = 0);
// Whether slot r holds nothing but zeros (or lies past the end of the file): the only
// kind of slot at or beyond the count that creation may write.
bool slotAllZeros(const Store& store, int r);
// The count a rebuild gives the store for the header's count: the count itself when it
// is one a store can have (0..kMaxRecords, its slot begun inside the file) and no slot
// after it holds a record; otherwise the last slot that holds a record.
int repairedRecordCount(const Store& store, int count);
