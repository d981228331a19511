// Every file name of a working directory is built here from the directory and the
// file's name relative to it (store/layout.h names the store's): the program works in
// "." and names its files as they are, a tool is given the directory and never changes
// into it.
#pragma once
#include <string>
#include <string_view>

// "DIR/NAME", or NAME itself for the working directory "." (or "").
inline std::string storePath(std::string_view dir, std::string_view name) {
  if (dir.empty() || dir == ".") return std::string(name);
  std::string p(dir);
  if (p.back() != '/') p += '/';
  return p.append(name);
}
