// The lines the companions print about what they read: every piece of text from a file,
// a record or the command line reaches the terminal with its control characters written
// out, so that nothing read can move the cursor, retitle the window or write to the
// clipboard through an escape sequence.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// The text with every control character (C0, DEL and the C1 controls U+0080..U+009F)
// and every byte that is not part of well-formed UTF-8 written as "\x1b". With
// keepLines, a text of many lines keeps its tabs and line ends (a line feed, and a
// carriage return before one) as they are.
std::string printable(std::string_view s, bool keepLines = false);

// Prints a line made as printf makes it, through printable; the line end that ends the
// format is kept (any other is written out).
void reportLine(FILE* to, const char* format, ...) __attribute__((format(printf, 2, 3)));
