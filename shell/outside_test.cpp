#include "shell/outside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/screen.h"
#include "shell/shell.h"
#include "tests/support/filebytes.h"
#include "tests/support/recorder.h"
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
  Settings settings;
  for (const char* v : {"QUORBANEL_HELP_URL", "QUORBANEL_BROWSER", "QUORBANEL_EDITOR", "QUORBANEL_OFFICE"})
    unsetenv(v);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The text editor's default: gedit when the PATH has it, else the browser opener.
  writeFile("gedit", "#!/bin/sh\n");
  chmod("gedit", 0644);  // not executable: not a text editor
  setenv("PATH", w.root.c_str(), 1);
  settings = readSettings();
  EXPECT_EQ(settings.textEditor, "xdg-open");
  chmod("gedit", 0755);
  settings = readSettings();
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(settings.helpBase, "file://" + w.root + "/help/");
  EXPECT_EQ(settings.browser, "xdg-open");
  EXPECT_EQ(settings.textEditor, "gedit");
  EXPECT_EQ(settings.office, "libreoffice");
  setenv("QUORBANEL_HELP_URL", "http://127.0.0.1:8000/docs", 1);
  setenv("QUORBANEL_EDITOR", "my-editor", 1);
  settings = readSettings();
  EXPECT_EQ(settings.helpBase, "http://127.0.0.1:8000/docs/");
  EXPECT_EQ(settings.textEditor, "my-editor");
  setenv("QUORBANEL_HELP_URL", "file:///srv/help/", 1);
  settings = readSettings();
  EXPECT_EQ(settings.helpBase, "file:///srv/help/");
}

TEST(HelpPage, PrintsTheArgumentVectorAndStartsTheBrowserWithOneArgument) {
  Workdir w;
  setenv("QUORBANEL_BROWSER", recorderScript(w).c_str(), 1);
  setenv("QUORBANEL_HELP_URL", "file:///opt/help dir", 1);
  Settings settings = readSettings();
  testing::internal::CaptureStdout();
  helpPage(settings, "software/qrbn.html#nad");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, w.path("recorder.sh") + " file:///opt/help dir/software/qrbn.html#nad\n");
  EXPECT_EQ(waitForLaunches(w, 1), "[file:///opt/help dir/software/qrbn.html#nad]\n");
  reapChildren();
}

TEST(StartProgram, PassesFieldsUnchangedAndRefusesOptionLikeOnes) {
  Workdir w;
  std::string rec = recorderScript(w);
  EXPECT_TRUE(startProgramOnField(rec, "it's \"quoted\"; $(rm -rf x) *"));
  EXPECT_FALSE(startProgramOnField(rec, "-e evil"));
  EXPECT_FALSE(startProgramOnField(rec, ""));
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

TEST(WebAddress, OnlyHttpAndHttpsOpenAndAFieldWithoutSchemeGetsHttps) {
  struct Case {
    const char* field;
    const char* opened;
  };
  const Case cases[] = {
      {"www.acme.example", "https://www.acme.example"},
      {"acme.example:8080/shop?a=1&b=2", "https://acme.example:8080/shop?a=1&b=2"},
      {"http://acme.example/", "http://acme.example/"},
      {"HTTPS://ACME.EXAMPLE", "HTTPS://ACME.EXAMPLE"},
      {"caf\xE9.example", "https://caf\xC3\xA9.example"},      // as UTF-8 for the opener
      {"javascript:alert(1)", "https://javascript:alert(1)"},  // no "://": a host name, harmless
      {"acme.example/go?to=file://x", "https://acme.example/go?to=file://x"},
      {"file:///etc/passwd", ""},
      {"ftp://acme.example", ""},
      {"x-scheme-handler://a", ""},
      {"://acme.example", "https://://acme.example"},
      {"-e", ""},
      {"", ""},
      {"www.acme.example\n", ""},  // control characters
      {"www.acme\x85.example", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(webAddress(c.field), c.opened) << c.field;
}

TEST(MailAddress, OnlyOnePlainAddressOpens) {
  struct Case {
    const char* field;
    const char* opened;
  };
  const Case cases[] = {
      {"sales@acme.example", "mailto:sales@acme.example"},
      {"first.last+tag@acme.example", "mailto:first.last+tag@acme.example"},
      {"z\xF6\x65@acme.example", "mailto:z\xC3\xB6\x65@acme.example"},
      {"x@y?attach=/etc/passwd", ""},
      {"x@y&cc=z@w", ""},
      {"a@b,c@d", ""},
      {"a@b;c@d", ""},
      {"x@y/z", ""},
      {"x @y", ""},
      {"x@y%3Fcc", ""},
      {"x@y#frag", ""},
      {"\"x\"@y", ""},
      {"<x@y>", ""},
      {"x@y\t", ""},
      {"x@@y", ""},
      {"@y", ""},
      {"x@", ""},
      {"xy", ""},
      {"-x@y", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mailAddress(c.field), c.opened) << c.field;
}

TEST(OpenWith, AProgramThatCannotStartIsNamedOnStandardErrorAndItsSettingOnTheMessageLine) {
  Workdir w;
  writeFile("not-executable", "#!/bin/sh\n");
  chmod("not-executable", 0644);
  struct Case {
    Program program;
    const char* variable;
    std::string prog;
    const char* reason;
  };
  const Case cases[] = {
      {Program::kTextEditor, "QUORBANEL_EDITOR", "no-such-editor-anywhere", "No such file or directory"},
      {Program::kBrowser, "QUORBANEL_BROWSER", w.path("no-such-browser"), "No such file or directory"},
      {Program::kOffice, "QUORBANEL_OFFICE", w.path("not-executable"), "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    setenv(c.variable, c.prog.c_str(), 1);
    Settings settings = readSettings();
    clearRecorded();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openWith(settings, c.program, "clip.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot start " + c.prog + ": " + c.reason + "\n");
    const Op* t = textAt(329, 378);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s, std::string("Set ") + c.variable + ".");
    EXPECT_EQ(t->colour, kBad);
    unsetenv(c.variable);
  }
  setenv("QUORBANEL_EDITOR", recorderScript(w).c_str(), 1);
  Settings settings = readSettings();
  clearRecorded();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(openWith(settings, Program::kTextEditor, "clip.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(waitForLaunches(w, 1), "[clip.txt]\n");
  unsetenv("QUORBANEL_EDITOR");
  reapChildren();
}
