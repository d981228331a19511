// An independent reading of the five store files and what a sound store must hold,
// byte by byte and without the production code: the model, fuzz, disk-full and crash
// tests all judge the store with it.
#pragma once
#include <string>
#include <vector>

struct StoreView {
  // The 16 key bytes as stored: held in place, as a store can have many entries, and
  // read as a string where one is wanted.
  struct Key {
    char bytes[16];
    operator std::string() const { return {bytes, 16}; }
  };
  struct Entry {
    Key key;
    int rec;
  };
  std::string nad;              // the record file as it is on disk
  int recordCount = -1;         // header count; -1 when the file is shorter than 4 bytes
  int count[3] = {-1, -1, -1};  // header counts of the name, post and fone indexes
  std::vector<Entry> index[3];  // entries 1..count that the files hold
  int deletedCount = -1;
  std::vector<int> del;  // deleted-list entries 1..deletedCount that the file holds

  bool held(int r) const;                // slot r lies wholly inside the record file
  bool live(int r) const;                // 1..recordCount, held, deleted flag clear
  bool flagged(int r) const;             // 1..recordCount, held, deleted flag set
  std::string line(int r, int n) const;  // name line n as its length byte says (at most 31)
  std::string key(int r, int i) const;   // the 16-byte key index i must hold for record r
};

// Reads "db/contacts.nad", ".name", ".post", ".fone" and ".del" below dir.
StoreView readStore(const std::string& dir = ".");
// The same into s, keeping the room its strings and lists have: for checks after every
// step, which would otherwise take and touch fresh memory for the whole store each time.
void readStoreInto(StoreView& s, const std::string& dir = ".");

// Everything that keeps the store from being sound, one line per fault (empty when it
// is sound): the counts fit their files, every slot 1..recordCount is held, each index holds one
// entry per live record in whole-key order with the record's key, and the deleted list
// holds each deleted slot 1..recordCount once and nothing else.
std::vector<std::string> storeProblems(const StoreView& s);

// What the store holds as its records, entries and list, without the spare room after
// them, as readable lines (each slot's name lines and a hash of all its bytes): two
// stores with the same content differ at most in bytes that are never read.
std::string storeContent(const StoreView& s);

// The record count a rebuild must set, from the record file's bytes: the header's count
// while it is one a store can have (0 up to the slots begun in the file) and no slot
// after it holds a byte that is not zero; otherwise the last slot that does.
int rebuiltRecordCount(const std::string& nad);

// The five files of a sound store of the records in nad, as REBUILD leaves them but
// made by this reading alone: the record file with the count a rebuild sets and padded
// to whole slots up to it, each index holding the live records' keys in whole-key order
// (equal keys by record number), and the deleted list holding the deleted slots in
// order. In the order of readStore: record file, name, post and phone indexes, deleted list.
std::vector<std::string> soundStoreFiles(std::string nad);

// The faults joined for a failure message.
std::string joined(const std::vector<std::string>& faults);
