// quorbanel-export --record N: everything a store holds about one record, for the person
// it is about (a copy of their data): the fourteen lines, the profile (each key with its
// ticked values, SIC, selector code, dates), the diary, the data values under their
// labels, the notes file's text, the dossier's file name, the target lists that hold it
// and its UID; as plain UTF-8 text or as JSON.
#pragma once
#include <string>

#include "tools/companions/notesfiles.h"
#include "tools/companions/profilecolumns.h"

struct Store;

struct RecordCopy {
  int record = 0;
  bool deleted = false;                 // a deleted record that still holds its bytes (undeletable until erased)
  const unsigned char* slot = nullptr;  // its 2048 bytes
  std::string uid;
  std::string taken;  // when the copy was made, "2027-01-04 14:05"
};

// The copy of record `copy.record` as text or JSON: its slot, names of the store's keys
// file, its notes file among `notes`, and the target lists and dossier of the working
// directory `dir` (absolute), read through the store's seam.
std::string recordCopyText(const Store& store, const std::string& dir, const RecordCopy& copy,
                           const StoreNames& names, const NotesFiles& notes, bool json);
