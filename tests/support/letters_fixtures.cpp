#include "tests/support/letters_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "shell/outside.h"
#include "shell/shell.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

std::string slot(std::initializer_list<Line> lines, uint32_t date1, uint32_t date2) {
  FixtureRecord r;
  r.lines.assign(14, "");
  for (const Line& l : lines) r.lines[l.n] = l.text;
  std::string s = slotBytes(r);
  s.replace(448, 4, be32(date1));
  s.replace(452, 4, be32(date2));
  return s;
}

std::string deletedSlot(std::string s) {
  s[0] = static_cast<char>(s[0] | 0x80);
  return s;
}

void writeRecords(const std::vector<std::string>& slots, int count) {
  std::string file = be32(count < 0 ? static_cast<uint32_t>(slots.size()) : static_cast<uint32_t>(count));
  file += std::string(2044, '\0');
  for (const std::string& s : slots) file += s;
  writeFile("db/contacts.nad", file);
}

void writeIndex(const std::string& path, const std::vector<std::string>& entries, int count) {
  std::string file = be32(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
  file += std::string(28, '\0');
  for (const std::string& e : entries) file += e;
  writeFile(path, file);
}

void writeList(const std::string& path, const std::vector<int32_t>& numbers, int count) {
  std::string file = be32(count < 0 ? static_cast<uint32_t>(numbers.size() + 1) : static_cast<uint32_t>(count));
  for (int32_t n : numbers) file += be32(static_cast<uint32_t>(n));
  writeFile(path, file);
}

void recordLaunches() {
  char cwd[4096];
  std::string dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  for (const char* name : {"editor", "browser"}) {
    std::string script = dir + "/" + name + ".sh";
    writeFile(script, "#!/bin/sh\necho \"" + std::string(name) + " $1\" >> '" + dir + "/launches.txt'\n");
    chmod(script.c_str(), 0755);
    Settings& settings = shellApp().settings;
    (name[0] == 'e' ? settings.textEditor : settings.browser) = script;
  }
}

std::vector<std::string> launches(size_t n) {
  std::vector<std::string> lines;
  for (int tries = 0; tries < 300; ++tries) {
    lines.clear();
    std::istringstream in(readFile("launches.txt"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (lines.size() >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lines;
}
