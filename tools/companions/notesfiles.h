// The notes files of a store's records (notes/N000123.txt) as the exports carry them:
// found with one reading of the notes folder, and read as UTF-8 text without the header
// line the program gives a new one.
#pragma once
#include <string>
#include <vector>

class StoreFs;

struct NotesFiles {
  StoreFs* fs = nullptr;   // the seam they are read through
  std::string dir;         // the working directory, absolute
  std::vector<bool> held;  // per record number 0..recordCount: a file of its name is there
};

// The notes files of records 1..records in dir/notes, through fs; none when the folder
// cannot be read.
NotesFiles findNotesFiles(StoreFs& fs, const std::string& dir, int records);

// The text of record r's notes file: its "New Diary file for: 000123" line left out,
// carriage returns and the blank lines at the end dropped, Windows-1252 made UTF-8. ""
// when it has none, or when its name is a symbolic link or not a regular file, which
// is never read.
std::string notesText(const NotesFiles& notes, int r);
