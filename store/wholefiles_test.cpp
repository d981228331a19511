#include "store/wholefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "tests/support/filebytes.h"
#include "tests/support/workdir.h"

namespace {
// The outputs on the disk: links, modes, owners and locks are what these tests are about.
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
  OutputFile out = createFile(systemFs(), name);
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
  TextOut t(systemFs(), "targets/b.txt");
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
    OutputFile out = createFile(systemFs(), c.name);
    if (out.f) std::fputs("new\n", out.f);
    EXPECT_FALSE(closeFile(out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(namesIn("geo"), names);
  }
  EXPECT_EQ(readFile("geo/folder.txt/inside"), "");

  // A pair: the second cannot take its name, so the first keeps its old contents too.
  OutputFile first = createFile(systemFs(), "geo/kept.txt"), second = createFile(systemFs(), "geo/folder.txt");
  std::fputs("new\n", first.f);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(closeFilePair(first, second));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot write geo/kept.txt\nCannot write geo/folder.txt\n");
  EXPECT_EQ(first.error, second.error);
  EXPECT_EQ(readFile("geo/kept.txt"), "previous\n");

  // Given up: nothing printed, nothing left.
  OutputFile dropped = createFile(systemFs(), "geo/kept.txt");
  std::fputs("half", dropped.f);
  testing::internal::CaptureStderr();
  discardFile(dropped);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readFile("geo/kept.txt"), "previous\n");
  EXPECT_EQ(namesIn("geo"), (std::set<std::string>{"folder.txt", "kept.txt"}));
}

// The rename that puts a finished output in place is made durable by syncing its folder.
// A folder that cannot be synced (here one its owner may write in but not read, so that
// it cannot be opened) makes the output a failure like a failed write, named on standard
// error.
TEST(OutputFiles, AFolderThatCannotBeSyncedAfterTheRenameIsAFailure) {
  Workdir w;
  ASSERT_EQ(mkdir("dropbox", 0700), 0);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    dup2(pipefd[1], 2);
    // Root may open any folder: the child becomes an ordinary user that owns it.
    if (chdir("dropbox") != 0) _exit(3);
    if (geteuid() == 0 && (chown(".", 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (chmod(".", 0300) != 0) _exit(4);
    _exit(writeOutput("out.txt", "x") ? 1 : 0);
  }
  close(pipefd[1]);
  std::string err;
  char b[256];
  for (ssize_t n; (n = read(pipefd[0], b, sizeof b)) > 0;) err.append(b, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  chmod("dropbox", 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "closeFile said it was written";
  EXPECT_EQ(err, "Cannot write out.txt\n");
  EXPECT_EQ(readFile("dropbox/out.txt"), "x");  // in place all the same: only its durability is in doubt
}

// A crash in the middle of an output leaves its hidden temporary beside it. The next
// output of the same name removes such leftovers: only names of exactly its own pattern,
// regular files of this user that no writer holds (a writer locks its temporary).
TEST(OutputFiles, LeftoverTemporariesOfAnOutputAreRemovedWhenItIsNextWritten) {
  Workdir w;
  writeFile("reports/victim", "precious\n");
  std::set<std::string> kept = {"victim",
                                ".out.txt.1234abcd",
                                ".out.txt.abc",
                                ".out.txt.0BADC0DE",
                                ".out.txt.0badc0de1",
                                ".other.txt.0badc0de",
                                ".out.txt.deadbeef",
                                ".out.txt.cafef00d",
                                ".out.txt.feedface"};
  for (const char* left : {".out.txt.0badc0de", ".out.txt.00000000", ".out.txt.1234abcd", ".out.txt.abc",
                           ".out.txt.0BADC0DE", ".out.txt.0badc0de1", ".other.txt.0badc0de", ".out.txt.feedface"})
    writeFile(std::string("reports/") + left, "half an output");
  int writer = open("reports/.out.txt.1234abcd", O_RDONLY | O_CLOEXEC);  // still being written
  ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(symlink("victim", "reports/.out.txt.deadbeef"), 0);
  ASSERT_EQ(mkdir("reports/.out.txt.cafef00d", 0777), 0);
  if (chown("reports/.out.txt.feedface", 65534, 65534) != 0) kept.erase(".out.txt.feedface");  // another user's
  EXPECT_TRUE(writeOutput("reports/out.txt", "whole\n"));
  close(writer);
  kept.insert("out.txt");
  EXPECT_EQ(namesIn("reports"), kept);
  EXPECT_EQ(readFile("reports/victim"), "precious\n");
  EXPECT_EQ(readFile("reports/out.txt"), "whole\n");
}
