// The text of a file to import, read as the CSV and vCard readers take it: through the
// seam, a block at a time, in physical lines turned into UTF-8 as they are read, so that
// a file of any size is read in the same small memory. What the text is (UTF-16 of
// either order, UTF-8, or else Windows-1252) is found by a first pass over the bytes,
// which also refuses a file no CSV or vCard text could be.
#pragma once
#include <string>

#include "store/storefs.h"
#include "tools/companions/csv.h"

enum class InputEncoding { kUtf8, kWindows1252, kUtf16Le, kUtf16Be };

// What the first pass found: the encoding, the bytes of a byte-order mark to skip, and
// why the file cannot be read as text ("" when it can): a UTF-16 file that is not valid
// UTF-16, or a zero byte.
struct InputText {
  InputEncoding encoding = InputEncoding::kUtf8;
  long start = 0;  // bytes of the UTF-16 byte-order mark, or of a UTF-8 one in an 8-bit file
  std::string problem;
};
// Reads the whole file `path` (open on fd) once. The problem names the file as `path`.
InputText examineInput(StoreFs& fs, int fd, const char* path);

// The lines of the file, as UTF-8: the byte-order mark left out, each line decoded by
// itself (a line end is the same character in every encoding the file may have). A read
// that fails ends the lines (failed() then says so).
class InputLines final : public LineSource {
 public:
  InputLines(StoreFs& fs, int fd, const InputText& text);
  ~InputLines() override;
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;
  bool next(TextLine& line) override;
  long tell() const override { return at_; }
  void seek(long at, long number) override;
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }       // errno of a read that failed
  bool invalid() const { return invalid_; }  // a line was no valid UTF-16

 private:
  StoreFs& fs_;
  int fd_;
  InputEncoding encoding_;
  long start_;
  long at_ = 0;      // file offset of the next line
  long number_ = 1;  // its number
  std::string buf_;  // bytes of the file from offset bufAt_
  long bufAt_ = 0;
  bool eof_ = false;  // buf_ reaches the end of the file
  int error_ = 0;
  bool invalid_ = false;
  void* iconv_ = nullptr;  // the decoder of the encoding, when it is not UTF-8
  bool fill(long from);    // makes buf_ begin at `from`, with more bytes after it
  void decode(const char* raw, size_t n, std::string& out);
};
