#include "tests/support/profile_fixtures.h"

#include <vector>

#include "shell/shell.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
constexpr const char* kKeysPath = "db/contacts.keys";
}  // namespace

void writeStoreWithRecords(int records) { writeStore(std::vector<FixtureRecord>(records)); }

void setTodayTo(int year, int month, int day) { shellApp().today = {.day = day, .month = month, .year = year}; }

void writeRecordBytes(int r, long offset, const std::string& bytes) {
  writeAt(kRecordPath, 2048L * r + offset, bytes);
}

std::string recordBytes(int r, long offset, long n) { return bytesAt(kRecordPath, 2048L * r + offset, n); }

std::string keySlot(const std::string& text, char pad) {
  std::string s = lenText(text);
  s.resize(32, pad);
  return s;
}

void writeKeysBytes(long offset, const std::string& bytes) { writeAt(kKeysPath, offset, bytes); }

std::string keysBytes(long offset, long n) { return bytesAt(kKeysPath, offset, n); }

std::string packed(int year, int month, int day) {
  return be16(static_cast<uint16_t>(year)) + std::string(1, static_cast<char>(month)) +
         std::string(1, static_cast<char>(day));
}

std::string diaryEntry(int year, int month, int day, const std::string& text) {
  std::string e = packed(year, month, day) + lenText(text);
  e.resize(64, '\0');
  return e;
}
