#include "tools/companions/inputtext.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "store/charset.h"
#include "store/storeio.h"
#include "tools/companions/text.h"

namespace {
constexpr long kBlock = 1L << 20;  // bytes read at a time
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

bool utf16(InputEncoding e) { return e == InputEncoding::kUtf16Le || e == InputEncoding::kUtf16Be; }

const char* encodingName(InputEncoding e) {
  return e == InputEncoding::kUtf16Le ? "UTF-16 (little-endian)" : "UTF-16 (big-endian)";
}

// Whether a word of eight bytes holds a byte with its top bit set.
bool highByte(uint64_t w) { return (w & 0x8080808080808080ULL) != 0; }

std::string zeroByteProblem(const char* path, long at) {
  return std::string(path) + " holds a zero byte (at byte " + std::to_string(at) +
         "), as no CSV or vCard text does: not UTF-8, Windows-1252, or UTF-16 with a byte-order mark or a plain "
         "first line";
}

// The first pass over an 8-bit file: where its first zero byte lies (-1 for none) and
// whether it is UTF-8. A run of bytes above 0x7F holds whole UTF-8 sequences or is no
// UTF-8, so only those runs are checked, each at once; one cut by the end of a block is
// checked with the next block.
struct ByteCheck {
  long zeroAt = -1;
  bool utf8 = true;
  std::string carry;  // a run of high bytes at the end of the last block

  void run(const char* p, size_t n) {
    if (!utf8) return;
    if (!carry.empty()) {
      carry.append(p, n);
      utf8 = validUtf8(carry);
      carry.clear();
    } else {
      utf8 = validUtf8(std::string_view(p, n));
    }
  }
  // Checks a block whose first byte is at text offset `at`.
  void block(const char* p, size_t n, long at, bool last) {
    if (zeroAt < 0)
      if (const void* z = std::memchr(p, 0, n)) zeroAt = at + static_cast<const char*>(z) - p;
    size_t i = 0;
    if (!carry.empty()) {  // the run goes on into this block
      size_t k = 0;
      while (k < n && static_cast<unsigned char>(p[k]) >= 0x80) ++k;
      if (k == n && !last) {
        carry.append(p, n);
        return;
      }
      run(p, k);
      i = k;
    }
    while (utf8 && i < n) {
      while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (highByte(w)) break;
        i += 8;
      }
      while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
      if (i == n) break;
      size_t from = i;
      while (i < n && static_cast<unsigned char>(p[i]) >= 0x80) ++i;
      if (i == n && !last) carry.assign(p + from, n - from);
      else run(p + from, i - from);
    }
  }
};

// The length of the line at p (its line end included) among the n bytes there, in units
// of `unit` bytes (2 for UTF-16 of the order `big`); false when the bytes end before the
// line does and more may follow (`last` says none do).
bool lineLength(const char* p, size_t n, bool last, int unit, bool big, size_t* len) {
  if (unit == 1) {
    const void* lf = std::memchr(p, '\n', n);
    size_t before = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
    if (const void* cr = std::memchr(p, '\r', before)) {
      size_t i = static_cast<size_t>(static_cast<const char*>(cr) - p);
      if (i + 1 >= n && !last) return false;
      *len = i + 1 < n && p[i + 1] == '\n' ? i + 2 : i + 1;
      return true;
    }
    if (lf) {
      *len = before + 1;
      return true;
    }
    *len = n;
    return last;
  }
  auto code = [&](size_t i) {
    unsigned a = static_cast<unsigned char>(p[i]), b = static_cast<unsigned char>(p[i + 1]);
    return big ? a << 8 | b : b << 8 | a;
  };
  for (size_t i = 0; i + 1 < n; i += 2) {
    unsigned c = code(i);
    if (c == '\n') {
      *len = i + 2;
      return true;
    }
    if (c != '\r') continue;
    if (i + 3 >= n && !last) return false;
    *len = i + 3 < n && code(i + 2) == '\n' ? i + 4 : i + 2;
    return true;
  }
  *len = n;
  return last;
}
}  // namespace

InputLines::InputLines(StoreFs& fs, int fd, const InputText& text)
    : fs_(fs), fd_(fd), encoding_(text.encoding), start_(text.start), at_(text.start), bufAt_(text.start) {
  const char* from = encoding_ == InputEncoding::kUtf16Le       ? "UTF-16LE"
                     : encoding_ == InputEncoding::kUtf16Be     ? "UTF-16BE"
                     : encoding_ == InputEncoding::kWindows1252 ? "WINDOWS-1252"
                                                                : nullptr;
  if (from) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd != kNoIconv) iconv_ = cd;
  }
}

InputLines::~InputLines() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

void InputLines::seek(long at, long number) {
  at_ = at < start_ ? start_ : at;
  number_ = number;
}

bool InputLines::fill(long from) {
  if (from < bufAt_ || from > bufAt_ + static_cast<long>(buf_.size())) {
    buf_.clear();
    bufAt_ = from;
    eof_ = false;
  } else if (from > bufAt_) {  // what lies before `from` is read no more
    buf_.erase(0, static_cast<size_t>(from - bufAt_));
    bufAt_ = from;
  }
  if (eof_) return false;
  size_t had = buf_.size();
  buf_.resize(had + kBlock);
  errno = 0;  // readFully stops short at the end of the file, or at a failure, which sets errno
  long got = readFully(fs_, fd_, buf_.data() + had, kBlock, bufAt_ + static_cast<long>(had));
  buf_.resize(had + static_cast<size_t>(got));
  if (got < kBlock && errno) error_ = errno;
  if (got < kBlock) eof_ = true;
  return got > 0;
}

void InputLines::decode(const char* raw, size_t n, std::string& out) {
  out.clear();
  if (encoding_ == InputEncoding::kUtf8) {
    out.assign(raw, n);
  } else if (encoding_ == InputEncoding::kWindows1252) {
    long bad = 0;
    if (iconv_) iconvAll(iconv_, std::string_view(raw, n), out, &bad, '?');
    else out = latin1ToUtf8(std::string_view(raw, n));
  } else {
    long bad = 0;
    if (iconv_) iconvAll(iconv_, std::string_view(raw, n), out, &bad);
    invalid_ = invalid_ || !iconv_ || n % 2 || bad > 0;
  }
}

bool InputLines::next(TextLine& line) {
  if (error_) return false;
  const int unit = utf16(encoding_) ? 2 : 1;
  size_t len = 0;
  for (;;) {
    long off = at_ - bufAt_;
    if (off < 0 || off > static_cast<long>(buf_.size())) {
      fill(at_);
      off = 0;
    }
    const char* p = buf_.data() + off;
    size_t n = buf_.size() - static_cast<size_t>(off);
    if (error_) return false;
    if (n == 0 && eof_) return false;
    if (n > 0 && lineLength(p, n, eof_, unit, encoding_ == InputEncoding::kUtf16Be, &len)) break;
    fill(at_);
  }
  decode(buf_.data() + (at_ - bufAt_), len, line.text);
  if (at_ == start_ && unit == 2 && line.text.compare(0, 3, "\xEF\xBB\xBF") == 0) line.text.erase(0, 3);
  line.number = number_++;
  line.at = at_;
  at_ += static_cast<long>(len);
  return true;
}

InputText examineInput(StoreFs& fs, int fd, const char* path) {
  InputText t;
  std::vector<char> buf(static_cast<size_t>(kBlock));
  long got = readFully(fs, fd, buf.data(), kBlock, 0);
  size_t mark = 0;
  Utf16Order order = utf16Order(std::string_view(buf.data(), static_cast<size_t>(got)), &mark);
  if (order != Utf16Order::kNone) {
    t.encoding = order == Utf16Order::kLittleEndian ? InputEncoding::kUtf16Le : InputEncoding::kUtf16Be;
    t.start = static_cast<long>(mark);
    InputLines lines(fs, fd, t);
    long at = 0;
    for (TextLine line; lines.next(line);) {
      if (lines.invalid()) break;
      if (size_t z = line.text.find('\0'); z != std::string::npos && t.problem.empty())
        t.problem = zeroByteProblem(path, at + static_cast<long>(z));
      at += static_cast<long>(line.text.size());
    }
    if (lines.invalid()) {
      std::string name = encodingName(t.encoding);
      t.problem = std::string(path) + " reads as " + name + " but is not valid " + name;
    }
    return t;
  }
  if (got >= 3 && std::memcmp(buf.data(), "\xEF\xBB\xBF", 3) == 0) t.start = 3;
  ByteCheck check;
  for (long at = t.start;;) {
    long n = readFully(fs, fd, buf.data(), kBlock, at);
    bool last = n < kBlock;
    check.block(buf.data(), static_cast<size_t>(n), at - t.start, last);
    at += n;
    if (last) break;
  }
  if (check.zeroAt >= 0) t.problem = zeroByteProblem(path, check.zeroAt);
  t.encoding = check.utf8 ? InputEncoding::kUtf8 : InputEncoding::kWindows1252;
  return t;
}
