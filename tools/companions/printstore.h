// What quorbanel-print reads of a store, all of it here: the sender's record (record 1)
// for the letterhead and the return address, and the records a mailshot was made from,
// in its order, so that each address line is known for the name line it came from (the
// post town, the county, the postcode).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "store/namelines.h"
#include "store/optouts.h"
#include "store/store.h"

// The working directory of a mailshot's store: `given` (--store DIR) when not empty,
// else the one whose targets/ folder holds the mailshot; "" when it is in none.
std::string storeDirFor(const std::string& mailshot, const std::string& given);

// The record file of a working directory, open for reading for the run.
struct PrintStore {
  std::unique_ptr<Store> store;  // the record file alone; null while none is open
  std::vector<int> records;      // the mailshot's records, in its order
  size_t next = 0;               // the next of them to give
  OptOuts optOuts;               // from the keys file: records that refused post
  bool refused = false;          // whether the record nextRecordAddress gave last refused post
};
// Opens the store of dir through fs; "" or what went wrong (naming the file).
std::string openPrintStore(StoreFs& fs, PrintStore& s, const std::string& dir);
void closePrintStore(PrintStore& s);
// Record 1's name lines; false when the store holds no record 1.
bool senderLines(PrintStore& s, NameLines& out);

// The records of the lists a mailshot names (region list r, profile list p, -1 for
// none), as the LETTERS tab takes them: one list's records in its order, or both lists'
// common records in the region list's order.
void takeMailshotRecords(PrintStore& s, const std::string& dir, int region, int profile);
// The address of the next of those records: its address lines that are not empty, in
// address order, as the LETTERS tab writes them, and the name line each came from.
// Records without an address line are passed over when skipEmpty is set, as a mailshot
// of address blocks passes over their entries. False when none is left. Sets `refused`
// for a record whose "Opt-outs" refuse post.
bool nextRecordAddress(PrintStore& s, bool skipEmpty, std::vector<std::string>& lines, std::vector<int>& from);
