// Merging a record into another (quorbanel-dupes --merge, --merge-groups), undoing the
// last merge of a record (--unmerge), and the merge log that makes the undoing exact.
//
// A merge of OTHER into KEEP fills KEEP's empty lines from OTHER's, joins the key ticks,
// keeps the earlier first date and the later second date, merges the diaries by date,
// fills empty data values, and appends to KEEP's notes file what does not fit (lines and
// values that differ, diary entries past the sixteenth) and OTHER's notes; OTHER's
// dossier is copied beside KEEP's. OTHER is then deleted: listed, and undeletable.
//
// The merge log, reports/merges.txt, holds one block per merge, newest last:
//   merge KEEP OTHER YYYY-MM-DD HH:MM:SS
//   state S            P merging, D merged, U being undone
//   keep HEX           KEEP's slot before the merge (2048 bytes)
//   merged CRC         the CRC-32 of KEEP's slot after it
//   other CRC          of OTHER's slot after it (deleted)
//   index K0 O0 K1 O1 K2 O2   where KEEP's and OTHER's entries were in each index
//   deleted POS WORD LENGTH   the deleted list's entry OTHER took: its place, the word
//                             it held before and the list's length in bytes before
//   notes OLD NEW CRC  KEEP's notes file's length before (-1: none) and after, and the
//                      CRC-32 of what the merge appended (bytes OLD..NEW)
//   notes-text HEX     those bytes
//   dossier NAME SIZE CRC   the dossier the merge made beside KEEP's ("-" for none)
//   end CRC            the CRC-32 of the block's bytes before this line, with state P
// A block that does not end whole is no block. A block undone or erased is overwritten
// in place by blanks after a "#", which every reader passes over.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "tools/companions/profilecolumns.h"

struct Store;

constexpr const char* kMergeLog = "reports/merges.txt";

struct MergePair {
  int keep = 0, other = 0;
};

// What merging OTHER's slot into KEEP's gives: KEEP's new slot, what changes (one line
// each, UTF-8, for a dry run) and the text KEEP's notes file takes (UTF-8; "" for none).
struct SlotMerge {
  std::vector<unsigned char> slot;
  std::vector<std::string> said;
  std::string notes;
};
SlotMerge mergeSlots(const unsigned char* keep, const unsigned char* other, const StoreNames& names);

// Merges each pair in turn (a KEEP may take several), as one journalled operation, then
// writes the notes files and dossiers. Call finishMerges first. A pair that cannot be merged is named on standard
// error and passed over when `batch`, else nothing is merged. With dryRun nothing is
// written and what would change is listed. The store is open for update (for reading
// with dryRun). Returns the exit status: 0 merged, 1 refused, 2 a failure.
int mergeRecords(Store& store, const std::vector<MergePair>& pairs, bool dryRun, bool batch);
// Undoes the last merge of record `keep`, byte for byte, when neither record has changed
// since; the same statuses. Call finishMerges first.
int unmergeRecord(Store& store, int keep, bool dryRun);
// Finishes what a merge or an unmerge cut short after its store part left undone (the
// notes files, the dossiers, the log's state), or drops the block of one whose store part
// never happened; a line on standard output for each.
void finishMerges(Store& store);
// The records merged into any of `keeps` (and into those, and so on) that are still
// deleted as their merge left them: the same person's, which an erasure takes too.
std::set<int> mergedInto(const Store& store, const std::set<int>& keeps);
// Overwrites every block of the merge log that names one of the records (erasure): the
// number of blocks, or -1 with *problem when the log could not be written.
int forgetMerges(Store& store, const std::set<int>& records, std::string* problem);
