// A fresh temporary working directory per test, with the directory tree the program
// expects; the test runs inside it and it is removed afterwards. All but the shell's
// part at the end are the store's test support (qstoresupport, on the store's library
// alone); startShell and the shell's state are qsupport's, over the tabs.
#pragma once
#include <memory>
#include <string>

class MemoryFs;
class StoreFs;
struct AppState;
struct TabPages;

struct Workdir {
  std::string root;      // absolute path, no trailing "/"
  std::string startDir;  // where it was made, and goes back to: a Workdir may be nested in another
  // Makes the tree below base and changes into it; a test that writes a great deal may
  // ask for a directory in memory ("/dev/shm").
  explicit Workdir(const char* base = "/tmp");
  ~Workdir();  // changes back and removes the tree
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;
  std::string path(const std::string& rel) const { return root + "/" + rel; }
};

// The same tree in memory: a MemoryFs holding the working directory's folders, put in
// place of the disk as filesFs (and so testFs) for as long as it lives. The store tests'
// working directory: nothing of it touches the disk. The process's current directory
// is not changed.
struct MemoryWorkdir {
  MemoryWorkdir();
  ~MemoryWorkdir();  // puts the seam that was there back
  MemoryWorkdir(const MemoryWorkdir&) = delete;
  MemoryWorkdir& operator=(const MemoryWorkdir&) = delete;
  std::unique_ptr<MemoryFs> files;

 private:
  StoreFs* before;
};

// What the end of either working directory does first: the shell's test support closes
// the program's store there, whose files go with the tree.
void setWorkdirEnd(void (*end)());

// Writes an empty store in the documented layout (record header slot with count 0,
// three index header entries, deleted count 0, 9216-byte keys file, blank map,
// empty regions file, no journal), independently of the production code.
void writeEmptyStore();

// Where the tests' files live: the fixture writers and readers go through it. The disk
// (systemFs), or what a test put in its place with setFilesFs (a MemoryFs); null puts the
// disk back.
StoreFs& filesFs();
void setFilesFs(StoreFs* fs);
// The seam startShell and the tools' runs hand the store: filesFs, or one that a test puts
// over it (a power cut, failing writes) with setTestFs; null puts filesFs back.
StoreFs& testFs();
void setTestFs(StoreFs* fs);

// The shell's part (qsupport).
// Opens the store as start-up does (loadAtStart, through testFs) with a fresh page state,
// as start-up leaves it: tab 0, record 1, no field open, empty recorder (or, keepDrawing,
// holding what start-up drew). Today and the settings stay as the test set them, as main
// takes them before start-up. Returns the state, which click, press and type act on.
AppState& startShell(bool keepDrawing = false);

// Closes the store files and opens them again as start-up does, keeping the page state:
// what a test does to see files it changed underneath the program.
void reopenStore();

// The page state the tests' input acts on, as main owns it in the program; its `pages`
// are the tabs' own page states (shellPages).
AppState& shellApp();
TabPages& shellPages();

// Gives the page state the program's tab and panel tables, as main does at start-up
// (startShell does it too).
void useProgramTables();
