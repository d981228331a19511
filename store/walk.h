// Record walks in bulk: slots are read straight from the record file's descriptor in
// blocks that grow as the walk goes on, so a short step costs one small read and a walk
// over a million records a few thousand large ones. Also the extent of a pass.
#pragma once
#include <functional>

#include "store/layout.h"

// What a walk sees of one slot: its first n bytes (n < 2048 when the file ends inside
// the slot, 0 beyond the end). Returning true ends the walk.
using SlotVisit = std::function<bool(int r, const unsigned char* slot, long n)>;

// Visits slots first..last inclusive, upwards or downwards as the two numbers say.
// Returns the slot at which visit returned true, or 0.
int walkSlots(int first, int last, const SlotVisit& visit);

// Visits record slots 1..n as walkSlots does, through a read-only mapping of the record
// file, so that a pass reads only the bytes it looks at; when the file cannot be mapped
// the slots are read in blocks.
void eachSlot(int n, const SlotVisit& visit);

// Whether a slot as read holds a live record: its first byte is there and the deleted
// flag (bit 7) is clear.
inline bool liveSlot(const unsigned char* slot, long n) { return n > 0 && !(slot[0] & kDeletedFlag); }

// The slot as a pass over the record file sees it: a slot that the file ends inside
// (n < 2048 bytes read) is copied into pad with zeros after its bytes.
const unsigned char* wholeSlot(const unsigned char* slot, long n, unsigned char* pad);

// The highest record number whose slot begins inside the record file, at most RD: a
// pass over the records stops there, since slots past the end hold no record.
int lastRecord();

// Slots 1..n of a pass over the record file for the header count n: no further than
// the file and RD reach.
int passEnd(int n);
