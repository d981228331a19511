#include "bench/generated.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string generatedStore(int n) {
  const char* base = std::getenv("QUORBANEL_BENCH_DIR");
  std::string dir = std::string(base && *base ? base : "/tmp/quorbanel-bench") + "/n" + std::to_string(n);
  // The marker stays while the store is being made, so a store cut short is made again.
  if (fs::exists(dir + "/db/contacts.nad") && !fs::exists(dir + "/.making")) return dir;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  std::string cmd = std::string("touch ") + dir + "/.making && " + QB_INIT + " " + dir + " >/dev/null && " + QB_GEN +
                    " " + std::to_string(n) + " " + dir + " >/dev/null && rm " + dir + "/.making";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot make a store of %d records in %s\n", n, dir.c_str());
    std::exit(1);
  }
  return dir;
}
