#include "shell/outside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/fixtures.h"
#include "tests/support/workdir.h"

namespace {
// A stand-in program that appends its arguments, one per line, to launches.txt.
std::string recorderScript(const Workdir& w) {
  std::string p = w.path("recorder.sh");
  writeFile(p, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + w.path("launches.txt") +
                   "'\necho >> '" + w.path("launches.txt") + "'\n");
  chmod(p.c_str(), 0755);
  return p;
}

std::string waitForLaunches(const Workdir& w, size_t lines) {
  for (int i = 0; i < 300; ++i) {
    std::string s = readFile(w.path("launches.txt"));
    if (static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) >= lines) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return readFile(w.path("launches.txt"));
}
}  // namespace

TEST(Settings, DefaultsAndOverrides) {
  Workdir w;
  for (const char* v : {"QUORBANEL_HELP_URL", "QUORBANEL_BROWSER", "QUORBANEL_EDITOR", "QUORBANEL_OFFICE"})
    unsetenv(v);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The editor's default: gedit when the PATH has it, else the browser opener.
  writeFile("gedit", "#!/bin/sh\n");
  chmod("gedit", 0644);  // not executable: not an editor
  setenv("PATH", w.root.c_str(), 1);
  readSettings();
  EXPECT_EQ(editor, "xdg-open");
  chmod("gedit", 0755);
  readSettings();
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(helpBase, "file://" + w.root + "/help/");
  EXPECT_EQ(browser, "xdg-open");
  EXPECT_EQ(editor, "gedit");
  EXPECT_EQ(office, "libreoffice");
  setenv("QUORBANEL_HELP_URL", "http://127.0.0.1:8000/docs", 1);
  setenv("QUORBANEL_EDITOR", "my-editor", 1);
  readSettings();
  EXPECT_EQ(helpBase, "http://127.0.0.1:8000/docs/");
  EXPECT_EQ(editor, "my-editor");
  setenv("QUORBANEL_HELP_URL", "file:///srv/help/", 1);
  readSettings();
  EXPECT_EQ(helpBase, "file:///srv/help/");
}

TEST(HelpPage, PrintsTheArgumentVectorAndStartsTheBrowserWithOneArgument) {
  Workdir w;
  setenv("QUORBANEL_BROWSER", recorderScript(w).c_str(), 1);
  setenv("QUORBANEL_HELP_URL", "file:///opt/help dir", 1);
  readSettings();
  testing::internal::CaptureStdout();
  helpPage("software/qrbn.html#nad");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, w.path("recorder.sh") + " file:///opt/help dir/software/qrbn.html#nad\n");
  EXPECT_EQ(waitForLaunches(w, 1), "[file:///opt/help dir/software/qrbn.html#nad]\n");
  reapChildren();
}

TEST(StartProgram, PassesFieldsUnchangedAndRefusesOptionLikeOnes) {
  Workdir w;
  std::string rec = recorderScript(w);
  EXPECT_TRUE(startField(rec, "it's \"quoted\"; $(rm -rf x) *"));
  EXPECT_FALSE(startField(rec, "-e evil"));
  EXPECT_FALSE(startField(rec, ""));
  EXPECT_FALSE(startProgram(w.path("no-such-program"), "x"));
  EXPECT_EQ(waitForLaunches(w, 1), "[it's \"quoted\"; $(rm -rf x) *]\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(readFile(w.path("launches.txt")), "[it's \"quoted\"; $(rm -rf x) *]\n");
}

TEST(StartProgram, FinishedProgramsAreReaped) {
  Workdir w;
  std::string rec = recorderScript(w);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(startProgram(rec, std::to_string(i)));
  waitForLaunches(w, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  reapChildren();
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left, not even a zombie
}
