#include "bench/generated.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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

std::string generatedCsv(long rows) {
  const char* base = std::getenv("QUORBANEL_BENCH_DIR");
  std::string dir = std::string(base && *base ? base : "/tmp/quorbanel-bench") + "/csv";
  fs::create_directories(dir);
  std::string one = dir + "/rows100000.csv", path = dir + "/rows" + std::to_string(rows) + ".csv";
  if (!fs::exists(one)) {
    std::string cmd = std::string(QB_EXPORT) + " " + generatedStore(100000) + " " + one + ".part >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "cannot export the store of 100000 records to %s\n", one.c_str());
      std::exit(1);
    }
    fs::rename(one + ".part", one);
  }
  if (fs::exists(path)) return path;
  std::ifstream in(one, std::ios::binary);
  std::string header, text;
  std::getline(in, header);
  text.assign(std::istreambuf_iterator<char>(in), {});
  std::ofstream out(path + ".part", std::ios::binary);
  out << header << '\n';
  for (long k = 0; k < rows / 100000; ++k) out << text;
  out.close();
  fs::rename(path + ".part", path);
  return path;
}
