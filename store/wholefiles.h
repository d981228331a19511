// The small files written and read whole: the output files (lists, reports, mailshots,
// statistics, selections, profiles, the clip file, exports), each written beside its
// name and put in place when complete; reading one into a buffer; the time text of
// their headers; and text files written in large blocks.
#pragma once
#include <cstdio>
#include <string>

#include "store/storefs.h"

// An output file being written. Its bytes go to a temporary file made in the same
// directory, which takes the file's name only when it is complete and synced to disk:
// a symbolic link at the name is replaced, never followed, and an output that fails
// leaves the file that was there as it was. The store files are never written this way:
// they are updated in place.
// Whether an output's failure is told on standard error by the functions below, as the
// program's outputs are, or left to the caller, as the tools tell it in their own words.
enum class FailureLine { kPrinted, kLeftToCaller };

struct OutputFile {
  StoreFs* fs = nullptr;  // the seam it is written through
  FILE* f = nullptr;      // the temporary, open for writing; null when it could not be made
  int fd = -1;            // its descriptor, which f writes to
  std::string name;       // the name it takes when complete
  std::string temp;       // its own name until then
  int error = 0;          // errno of the first failure, 0 while all is well
  FailureLine line = FailureLine::kPrinted;
};

// Makes the temporary for `name`: a new file of its own (never one that was there), mode
// 0666 less the umask. When it cannot be made, prints "Cannot create NAME" on standard
// error and leaves f null.
OutputFile createFile(StoreFs& fs, const std::string& name, FailureLine line = FailureLine::kPrinted);
// Flushes and syncs the temporary, renames it over the name and syncs the folder, so
// that the rename too survives a power cut. False when anything failed: the temporary is
// removed, the old file stays, and "Cannot write NAME" goes to standard error (nothing
// more when createFile already said it could not create it); when only the folder's sync
// failed the new file is in place, but may not outlast a power cut.
bool closeFile(OutputFile& out);
// Two files that belong together, such as a target list's text and its numbers: both
// take their names, or, when either fails, neither does, and each is named on standard
// error as closeFile names it.
bool closeFilePair(OutputFile& first, OutputFile& second);
// Gives the output up: the temporary is removed, nothing is printed, the old file stays.
void discardFile(OutputFile& out);

// Reads up to n bytes of a small file into b; the bytes read (0 when it is missing).
size_t readWhole(StoreFs& fs, const std::string& name, unsigned char* b, size_t n);
// A small file's bytes; false (and `into` empty) when it cannot be opened or read. errno
// says why.
bool readWholeFile(StoreFs& fs, const std::string& name, std::string& into);

// The 24-character local date and time with its line end, as ctime gives it.
std::string ctimeText();
// The local date and time as "YYYY-MM-DD HH:MM:SS", as the logs of the merges and the
// erasures carry it.
std::string localTimeText();

// A text file written in large blocks through an OutputFile: it takes its name when
// closed, complete (close, or the destructor).
struct TextOut {
  TextOut(StoreFs& fs, const std::string& path, FailureLine line = FailureLine::kPrinted);
  ~TextOut() { close(); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  bool ok() const { return out.f != nullptr; }
  void put(const char* s, size_t n) {
    buf.append(s, n);
    if (buf.size() >= kBlock) drain();
  }
  void put(const char* s);
  void put(char c) { put(&c, 1); }
  void num(long v, int width = 0);  // decimal, padded with zeros to width
  // Puts the file in place; false (with the line on standard error, unless it is left to
  // the caller) when it could not be written. Closing again returns the first answer.
  bool close();
  int error() const { return out.error; }  // errno of the failure, 0 when written

 private:
  static constexpr size_t kBlock = 1 << 20;
  void drain();
  OutputFile out;
  std::string buf;
  bool closed = false;
  bool written = false;
};
