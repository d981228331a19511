// Text between the store's single bytes (Latin-1) and the desktop's UTF-8.
#pragma once
#include <string>
#include <string_view>
#include <vector>

std::string latin1ToUtf8(std::string_view latin1);
// The characters of UTF-8 text as code points; a malformed sequence counts as -1, a
// character that no field takes.
std::vector<int> utf8CodePoints(std::string_view utf8);
