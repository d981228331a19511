// The file seam: the system's (in a working directory on the disk) and the tests' one in
// memory answer every call the same way, so that a store test over memory says what the
// store does on a disk.
#include "store/storefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/storeio.h"
#include "tests/support/memoryfs.h"
#include "tests/support/workdir.h"

namespace {
class Seam : public testing::TestWithParam<bool> {  // true: in memory
 protected:
  void SetUp() override {
    if (GetParam()) {
      memory = std::make_unique<MemoryFs>();
    } else {
      disk = std::make_unique<Workdir>();
      for (const char* d : {"db", "geo", "maps", "key", "letters", "targets", "notes", "dossiers", "reports", "help"})
        systemFs().rmdir(d);  // the tree a Workdir makes, which the memory does not have
    }
  }
  StoreFs& fs() { return memory ? static_cast<StoreFs&>(*memory) : systemFs(); }

  int create(const char* path) { return fs().open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666); }
  void put(const char* path, const std::string& bytes) {
    int fd = fs().open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << path;
    ASSERT_TRUE(writeFully(fs(), fd, bytes.data(), static_cast<long>(bytes.size()), 0));
    fs().close(fd);
  }
  std::string get(const char* path) {
    int fd = fs().open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(none)";
    char b[256];
    long n = readFully(fs(), fd, b, sizeof b, 0);
    fs().close(fd);
    return std::string(b, static_cast<size_t>(n));
  }
  std::vector<std::string> list(const char* path) {
    std::vector<std::string> names;
    if (!fs().listDir(path, names)) return {"(not listed)"};
    std::sort(names.begin(), names.end());
    return names;
  }
  int failure(int result) { return result == 0 ? 0 : errno; }

  std::unique_ptr<Workdir> disk;
  std::unique_ptr<MemoryFs> memory;
};
}  // namespace

TEST_P(Seam, AFileIsMadeOnlyInAFolderThatIsThere) {
  EXPECT_LT(create("db/contacts.nad"), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(failure(fs().mkdir("db", 0777)), 0);
  EXPECT_EQ(failure(fs().mkdir("db", 0777)), EEXIST);
  EXPECT_EQ(failure(fs().mkdir("no/such", 0777)), ENOENT);
  int fd = create("./db//contacts.nad");
  ASSERT_GE(fd, 0);
  fs().close(fd);
  EXPECT_LT(fs().open("db/contacts.nad", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_LT(fs().open("db/none", O_RDONLY | O_CLOEXEC), 0);
  EXPECT_EQ(errno, ENOENT);
  struct stat st;
  ASSERT_EQ(fs().stat("db/contacts.nad", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(fs().stat("db", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(fs().access("db/contacts.nad", F_OK), 0);
  EXPECT_EQ(failure(fs().access("db/none", F_OK)), ENOENT);
}

TEST_P(Seam, WritesReadsAndLengthsAreAFilesBytes) {
  int fd = create("f");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs().pwrite(fd, "abc", 3, 4), 3);  // past the end: the gap reads as zeros
  char b[16];
  EXPECT_EQ(fs().pread(fd, b, sizeof b, 0), 7);
  EXPECT_EQ(std::string(b, 7), std::string("\0\0\0\0abc", 7));
  EXPECT_EQ(fs().pread(fd, b, sizeof b, 7), 0);
  EXPECT_EQ(fs().resize(fd, 5), 0);
  struct stat st;
  ASSERT_EQ(fs().fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(fs().resize(fd, 8), 0);
  EXPECT_EQ(fs().pread(fd, b, sizeof b, 4), 4);
  EXPECT_EQ(std::string(b, 4), std::string("a\0\0\0", 4));
  EXPECT_EQ(fs().sync(fd), 0);
  fs().close(fd);
  int ro = fs().open("f", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(ro, 0);
  EXPECT_LT(fs().pwrite(ro, "x", 1, 0), 0);
  EXPECT_EQ(errno, EBADF);
  void* view = fs().map(ro, 0, 8);
  ASSERT_NE(view, MAP_FAILED);
  EXPECT_EQ(std::string(static_cast<const char*>(view), 5), std::string("\0\0\0\0a", 5));
  fs().unmap(view, 8);
  fs().close(ro);
  ASSERT_EQ(fs().mkdir("d", 0777), 0);
  EXPECT_LT(fs().open("d", O_RDWR | O_CLOEXEC), 0);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_LT(fs().open("f", O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);
  EXPECT_EQ(errno, ENOTDIR);
}

TEST_P(Seam, RenamesMoveFilesAndFoldersWhole) {
  ASSERT_EQ(fs().mkdir("a", 0777), 0);
  ASSERT_EQ(fs().mkdir("a/in", 0777), 0);
  put("a/in/x", "x");
  put("a/y", "y");
  put("z", "z");
  EXPECT_EQ(failure(fs().rename("z", "a/y")), 0);  // over a file: replaces it
  EXPECT_EQ(get("a/y"), "z");
  EXPECT_EQ(get("z"), "(none)");
  EXPECT_EQ(failure(fs().rename("a/y", "none/y")), ENOENT);
  EXPECT_EQ(failure(fs().rename("a", "b")), 0);  // a folder takes what it holds along
  EXPECT_EQ(get("b/in/x"), "x");
  EXPECT_EQ(list("b"), (std::vector<std::string>{"in", "y"}));
  EXPECT_EQ(list("."), (std::vector<std::string>{"b"}));
  EXPECT_EQ(failure(fs().rename("b", "b/in/c")), EINVAL);
  ASSERT_EQ(fs().mkdir("c", 0777), 0);
  put("c/w", "w");
  EXPECT_EQ(failure(fs().exchange("b", "c")), 0);
  EXPECT_EQ(get("c/in/x"), "x");
  EXPECT_EQ(get("b/w"), "w");
  EXPECT_EQ(failure(fs().rename("c/y", "b")), EISDIR);
  EXPECT_EQ(failure(fs().rename("b", "c")), ENOTEMPTY);
}

TEST_P(Seam, FoldersAreRemovedEmptyAndFilesByName) {
  ASSERT_EQ(fs().mkdir("d", 0777), 0);
  put("d/f", "f");
  EXPECT_EQ(failure(fs().unlink("d")), EISDIR);
  EXPECT_EQ(failure(fs().rmdir("d")), ENOTEMPTY);
  EXPECT_EQ(failure(fs().rmdir("d/f")), ENOTDIR);
  int fd = fs().open("d/f", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(failure(fs().unlink("d/f")), 0);
  char b[4];
  EXPECT_EQ(fs().pread(fd, b, sizeof b, 0), 1);  // an open file outlives its name
  fs().close(fd);
  EXPECT_EQ(failure(fs().unlink("d/f")), ENOENT);
  EXPECT_EQ(failure(fs().syncDir("d")), 0);
  EXPECT_EQ(failure(fs().rmdir("d")), 0);
  EXPECT_EQ(failure(fs().syncDir("d")), ENOENT);
  EXPECT_EQ(list("d"), std::vector<std::string>{"(not listed)"});
}

TEST_P(Seam, AnExclusiveLockKeepsEveryOtherDescriptorOut) {
  put("f", "");
  int a = fs().open("f", O_RDONLY | O_CLOEXEC), b = fs().open("f", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(fs().lock(a, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(fs().lock(a, LOCK_EX | LOCK_NB), 0);  // the holder may take it again
  EXPECT_NE(fs().lock(b, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_NE(fs().lock(b, LOCK_SH | LOCK_NB), 0);
  fs().close(a);
  EXPECT_EQ(fs().lock(b, LOCK_SH | LOCK_NB), 0);
  int c = fs().open("f", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(fs().lock(c, LOCK_SH | LOCK_NB), 0);
  EXPECT_NE(fs().lock(c, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(fs().lock(b, LOCK_UN), 0);
  EXPECT_EQ(fs().lock(c, LOCK_EX | LOCK_NB), 0);
  fs().close(b);
  fs().close(c);
}

TEST_P(Seam, AStreamWritesTheFileAndClosesItsDescriptor) {
  int fd = create("s");
  ASSERT_GE(fd, 0);
  FILE* f = fs().stream(fd, "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "line %d\n", 1);
  std::fputs("two\n", f);
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(get("s"), "line 1\ntwo\n");
  struct stat st;
  EXPECT_NE(fs().fstat(fd, &st), 0);  // closed with the stream
  int rd = fs().open("s", O_RDONLY | O_CLOEXEC);
  FILE* r = fs().stream(rd, "r");
  char line[32];
  ASSERT_NE(std::fgets(line, sizeof line, r), nullptr);
  EXPECT_STREQ(line, "line 1\n");
  std::fclose(r);
}

INSTANTIATE_TEST_SUITE_P(StoreFs, Seam, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Memory" : "System"; });

// The memory's copy: everything as it was when it was taken, however much changed.
TEST(MemoryFs, ARestorePutsBackEveryFileAndFolder) {
  MemoryFs m;
  EXPECT_FALSE(m.restore());
  ASSERT_EQ(m.mkdir("db", 0777), 0);
  int fd = m.open("db/a", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_TRUE(writeFully(m, fd, "aaaa", 4, 0));
  m.save();
  unsigned long before = m.changes();
  ASSERT_TRUE(writeFully(m, fd, "b", 1, 1));
  EXPECT_GT(m.changes(), before);
  ASSERT_TRUE(m.restore());
  char b[8];
  EXPECT_EQ(m.pread(fd, b, sizeof b, 0), 4);  // the open descriptor sees it as restored
  EXPECT_EQ(std::string(b, 4), "aaaa");
  ASSERT_EQ(m.rename("db/a", "db/c"), 0);
  ASSERT_EQ(m.mkdir("new", 0777), 0);
  ASSERT_EQ(m.unlink("db/c"), 0);
  ASSERT_TRUE(m.restore());
  std::vector<std::string> names;
  ASSERT_TRUE(m.listDir(".", names));
  EXPECT_EQ(names, std::vector<std::string>{"db"});
  int again = m.open("db/a", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(m.pread(again, b, sizeof b, 0), 4);
  m.close(again);
  m.close(fd);
}
