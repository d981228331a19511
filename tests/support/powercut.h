// A power cut for the store's files, in the manner of a crash test: a seam
// (store/storeio.h) that records every write, length change, sync, file creation,
// rename and directory sync, and that afterwards takes back everything a power cut at a
// chosen operation would lose: every change not covered by a sync of its file made
// before the cut, every file made whose directory was not synced, and every rename
// whose two folders were not both synced after it. Tearing, it then keeps the
// first part, up to a 512-byte boundary of the file, of the last write before the cut.
// While a journalled operation runs it also notes every write the journal could not
// undo.
#pragma once
#include <string>

struct PowerCut {
  long at = -1;       // the operation (counted from 0) at which the power goes; -1: never
  bool tear = false;  // keep a torn first part of the last write before the cut
  unsigned seed = 0;  // picks the boundary of the tear
  // The program stops at the cut: every operation from there on fails (EIO), as the
  // process would never make it. Otherwise it runs on, and what it did after the cut is
  // taken back; removals, which the seam does not see, stay then.
  bool halt = false;
};

// Outside the recording, writes go to the files as usual and syncs do nothing (on), or
// the system's own seam is used (off, the start). A test of simulated cuts needs no real
// syncs and runs much faster without them.
void syncNothing(bool on);
// Puts the recording seam in place; operations are counted from 0.
void startRecording(const PowerCut& cut);
long recordedOperations();  // operations seen so far
// Closes the store, takes back what the cut loses and puts the seam outside recording back.
void cutPower();
// Stops recording and puts the seam outside recording back without taking anything back.
void stopRecording();
// Writes made during a journalled operation that the journal could not have undone,
// one line each; empty when there were none.
std::string journalBreaches();
