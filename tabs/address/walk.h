// Record walks in bulk: slots are read straight from the record file's descriptor in
// blocks that grow as the walk goes on, so a short step costs one small read and a walk
// over a million records a few thousand large ones.
#pragma once
#include <functional>

// What a walk sees of one slot: its first n bytes (n < 2048 when the file ends inside
// the slot, 0 beyond the end). Returning true ends the walk.
using SlotVisit = std::function<bool(int r, const unsigned char* slot, long n)>;

// Visits slots first..last inclusive, upwards or downwards as the two numbers say.
// Returns the slot at which visit returned true, or 0.
int walkSlots(int first, int last, const SlotVisit& visit);

// Whether a slot as read holds a live record: its first byte is there and the deleted
// flag (bit 7) is clear.
inline bool liveSlot(const unsigned char* slot, long n) { return n > 0 && !(slot[0] & 0x80); }
