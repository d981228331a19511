// Many entries of the three indexes taken out and put in at once, for the companions'
// operations on several records (merging, unmerging, erasing): each index is read whole,
// changed in memory and written back from the first entry that changed, inside a
// journalled operation. The result is the one that taking the entries out one by one and
// inserting each after the entries of an equal key would give.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/layout.h"

struct Store;

// An entry to put into index `index`: its 16-byte key, bytes 16..27 and record number.
// `place` 0 puts it after every entry whose key is not greater, as creation does; a
// position (1..) puts it there when the entries around it keep their order, else as 0
// does: the place it held before, for an operation that is undone.
struct IndexInsert {
  int index = 0;
  unsigned char key[kKey] = {};
  unsigned char middle[kEntryRec - kKey] = {};
  int record = 0;
  int place = 0;
};

struct IndexChange {
  std::set<int> remove;              // records whose entries go: every entry that names one
  std::set<int> removeIn[kIndexes];  // records whose entries go from that index only
  std::set<int> locate;              // records whose positions are wanted, also where they stay
  std::vector<IndexInsert> insert;   // entries put in, in this order among equal keys
  // Records of which no copy may be left past the count either: an entry past it that
  // names one (left there by entries moved down) is zeroed.
  std::set<int> scrub;
};

// What the change makes of each index: the entries from `first` on, and where those it
// took out were.
struct IndexPlan {
  struct One {
    long oldCount = 0, newCount = 0;
    long first = 0;                   // the first position written (newCount + 1 when none)
    std::vector<unsigned char> from;  // entries first..newCount as they are to be
    std::vector<long> zeroed;         // positions after oldCount that are zeroed
    // Record -> the positions its entries had: those removed and those located.
    std::map<int, std::vector<int>> foundAt;
  };
  One index[kIndexes];
  int newCount = 0;
};

// Plans the change on the open store; false with *problem when an index's count is not
// the store's or its file is shorter than the count.
bool planIndexes(const Store& store, const IndexChange& change, IndexPlan* plan, std::string* problem);
// Keeps in the journal every range writeIndexes overwrites (the journalled operation is
// begun; the index files hold room for the new counts).
bool keepIndexes(Store& store, const IndexPlan& plan);
// Writes the entries, the zeroed copies and the counts, and sets the store's indexCount.
bool writeIndexes(Store& store, const IndexPlan& plan);
