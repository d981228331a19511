// The working directory every fuzz input runs in, in memory (a MemoryFs, which the
// fixtures and the store are handed as their files): made once per process and put back
// to a sound empty store before each input, so that no input sees another input's
// files; the outside programs are set to names that start nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Closes the store and writes an empty store, a blank map, an empty regions file, empty
// selections and statistics and five empty profiles; clears the recorder. The first
// call makes the directory's folders.
void freshStore();
// The same with a target's own fixed files written on top by make(): make() runs for the
// first input only and the tree it left is put back for every later one. A process
// fuzzes one target, so it keeps one such tree.
void freshStoreWith(void (*make)());
// Opens the store as start-up does and resets the shell to its start state.
void openFuzzStore();

// A fresh store in which each of the files is the matching part of the input (a null
// name skips its part), opened as start-up opens it. Returns the parts.
std::vector<std::string> openWith(const uint8_t* data, size_t size, std::initializer_list<const char*> files);
// The same for parts already cut: files[i] gets p[i].
void openParts(const std::vector<std::string>& p, std::initializer_list<const char*> files);

// The input cut at the marker "\xffQB\xff" into n parts: missing parts are empty and the
// last one takes everything after the marker before it.
std::vector<std::string> parts(const uint8_t* data, size_t size, size_t n);
inline constexpr char kSplit[] = "\xffQB\xff";

// What the outside programs are set to: a name that starts nothing.
inline constexpr char kNoProgram[] = "/nonexistent/qb-fuzz-program";

// A number that stays the same only while no file can have changed: the count of the
// changes of the files.
unsigned long fileVersion();

// A property that every input must keep: when it fails, the message goes to
// fuzzReportFd and the process aborts, so that the fuzzer keeps the input.
void fuzzCheck(bool ok, const char* what);
// Standard error, or the copy of it that the libFuzzer entry keeps when ./fuzz closes it
// to drop the program's own messages.
extern int fuzzReportFd;
