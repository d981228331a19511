#include "store/wholefiles.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "tests/support/filebytes.h"
#include "tests/support/workdir.h"

namespace {
// The names in a directory, "." and ".." left out: what an output leaves beside it.
std::set<std::string> namesIn(const char* dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

bool writeOutput(const char* name, const std::string& bytes) {
  OutputFile out = createFile(name);
  if (out.f) std::fwrite(bytes.data(), 1, bytes.size(), out.f);
  return closeFile(out);
}

bool isLink(const char* name) {
  struct stat st;
  return lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

TEST(OutputFiles, ASymbolicLinkAtTheNameIsReplacedAndItsTargetKept) {
  Workdir w;
  writeFile("reports/victim", "precious\n");
  for (const char* target : {"victim", "missing", "../reports"}) {  // a file, a dangling link, a folder
    SCOPED_TRACE(target);
    unlink("reports/out.txt");
    ASSERT_EQ(symlink(target, "reports/out.txt"), 0);
    EXPECT_TRUE(writeOutput("reports/out.txt", "new\n"));
    EXPECT_FALSE(isLink("reports/out.txt"));
    EXPECT_EQ(readFile("reports/out.txt"), "new\n");
    EXPECT_EQ(readFile("reports/victim"), "precious\n");
    EXPECT_EQ(fileSize("reports/missing"), -1);
  }
  EXPECT_EQ(namesIn("reports"), (std::set<std::string>{"out.txt", "victim"}));
}

TEST(OutputFiles, ANewFileTakesTheUmaskAndAFinishedOneLeavesNothingBeside) {
  Workdir w;
  mode_t before = umask(027);
  bool written = writeOutput("targets/a.txt", "x");
  umask(before);
  ASSERT_TRUE(written);
  struct stat st;
  ASSERT_EQ(stat("targets/a.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  TextOut t("targets/b.txt");
  t.put("abc");
  t.num(-42, 4);
  EXPECT_EQ(fileSize("targets/b.txt"), -1) << "visible before it is complete";
  EXPECT_TRUE(t.close());
  EXPECT_TRUE(t.close()) << "a second close answers as the first";
  EXPECT_EQ(readFile("targets/b.txt"), "abc-0042");
  EXPECT_EQ(namesIn("targets"), (std::set<std::string>{"a.txt", "b.txt"}));
}

// Each way an output can fail leaves the file that was there, the folder as it was
// but for that file, and one line naming the file.
TEST(OutputFiles, AFailureLeavesThePreviousFileAndNamesIt) {
  Workdir w;
  writeFile("geo/kept.txt", "previous\n");
  struct Case {
    const char* what;
    const char* name;
    const char* err;
    int error;
  };
  mkdir("geo/folder.txt", 0777);
  writeFile("geo/folder.txt/inside", "");
  const Case cases[] = {
      {"its folder is missing", "nowhere/kept.txt", "Cannot create nowhere/kept.txt\n", ENOENT},
      {"a folder holds its name", "geo/folder.txt", "Cannot write geo/folder.txt\n", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> names = namesIn("geo");
    testing::internal::CaptureStderr();
    OutputFile out = createFile(c.name);
    if (out.f) std::fputs("new\n", out.f);
    EXPECT_FALSE(closeFile(out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(namesIn("geo"), names);
  }
  EXPECT_EQ(readFile("geo/folder.txt/inside"), "");

  // A pair: the second cannot take its name, so the first keeps its old contents too.
  OutputFile first = createFile("geo/kept.txt"), second = createFile("geo/folder.txt");
  std::fputs("new\n", first.f);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(closeFilePair(first, second));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot write geo/kept.txt\nCannot write geo/folder.txt\n");
  EXPECT_EQ(first.error, second.error);
  EXPECT_EQ(readFile("geo/kept.txt"), "previous\n");

  // Given up: nothing printed, nothing left.
  OutputFile dropped = createFile("geo/kept.txt");
  std::fputs("half", dropped.f);
  testing::internal::CaptureStderr();
  discardFile(dropped);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readFile("geo/kept.txt"), "previous\n");
  EXPECT_EQ(namesIn("geo"), (std::set<std::string>{"folder.txt", "kept.txt"}));
}
