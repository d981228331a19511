// Fixture writers and readers that work on files byte by byte in the documented
// layouts, without the production code, so that a layout mistake there fails a test.
#pragma once
#include <cstdint>
#include <string>

std::string be32(uint32_t v);  // 4 bytes, most significant first
std::string be16(uint16_t v);
int be32At(const std::string& bytes, size_t at);  // the 4 bytes at `at` as a big-endian integer
std::string lenText(const std::string& s);        // length byte, then the characters

void writeFile(const std::string& path, const std::string& bytes);             // replaces the file
void writeAt(const std::string& path, long offset, const std::string& bytes);  // in place, extends
std::string readFile(const std::string& path);
void readFileInto(const std::string& path, std::string& into);      // the same, into the room into has
std::string bytesAt(const std::string& path, long offset, long n);  // short at end of file
long fileSize(const std::string& path);                             // -1 when missing
