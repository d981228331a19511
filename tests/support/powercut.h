// A power cut for the store's files, in the manner of a crash test: a seam (a StoreFs
// over the tests' own) that records every write, length change, sync, file creation,
// rename and directory sync, and that afterwards takes back everything a power cut at a
// chosen operation would lose: every change not covered by a sync of its file made
// before the cut, every file made whose directory was not synced, and every rename
// whose two folders were not both synced after it. Tearing, it then keeps the first
// part, up to a 512-byte boundary of the file, of the last write before the cut. It also
// sees the reads, opens and locks, and notes every write that the journal could not undo
// while a journalled operation runs, and every write of a store file made without the
// store's lock.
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

// Puts the harness's seam in place as the tests' seam (testFs), over filesFs, with syncs that do nothing outside recording (on); off takes it away again. A
// test of simulated cuts needs no real syncs and runs much faster without them. The
// store must be opened (startShell) after the seam is put in place.
void syncNothing(bool on);
// Starts recording; operations are counted from 0. Puts the seam in place (with real
// syncs outside recording) when syncNothing has not.
void startRecording(const PowerCut& cut);
long recordedOperations();  // operations seen so far
// Closes the program's store, takes back what the cut loses and stops recording.
void cutPower();
// Stops recording without taking anything back.
void stopRecording();
// Writes made during a journalled operation that the journal could not have undone, and
// writes of a store file without the store's lock, one line each; empty when there were none.
std::string journalBreaches();
