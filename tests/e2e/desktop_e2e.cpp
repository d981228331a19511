// The program on a desktop, under Xvfb: the names and icon its window carries, COPY
// reaching the clipboard (read back with xclip), pasting with Ctrl+V and the middle
// button, accented letters typed through the input method (a Latin-1 key, a dead key)
// and found by the trawl, programs that cannot be started, and the message line's text
// cut at its edge.
#include <gtest/gtest.h>
// gtest before Xlib, whose macros clash with its names
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::inStore;
using e2e::waitFor;
using e2e::xclipOut;

namespace {

// Two records: ACME LTD and BETA LTD, the first with a Latin-1 letter in its Town.
void twoRecords(App& a) {
  inStore(a, [] {
    FixtureRecord acme = rec("ACME", "LS1 1AA", "0113 496 0000");
    acme.lines[0] = "ACME LTD";
    acme.lines[5] = "Z\xFCrich";
    FixtureRecord beta = rec("BETA", "LS2 2BB", "0113 496 0001");
    beta.lines[0] = "BETA LTD";
    writeStore({acme, beta});
  });
}

// The name line n of record r, as its length byte and text, read from the record file.
std::string nameLine(App& app, int r, int n) {
  std::string b = bytesAt(app.path(kRecordPath), 2048L * r + 32 * n, 32);
  return b.empty() ? "" : b.substr(0, 1 + static_cast<unsigned char>(b[0]));
}

// Presses a key with Control (or another modifier key) held.
void keyWith(App& app, KeySym modifier, KeySym sym) {
  KeyCode mod = XKeysymToKeycode(app.d, modifier), code = XKeysymToKeycode(app.d, sym);
  XTestFakeKeyEvent(app.d, mod, True, 0);
  XTestFakeKeyEvent(app.d, code, True, 0);
  XTestFakeKeyEvent(app.d, code, False, 0);
  XTestFakeKeyEvent(app.d, mod, False, 0);
  XSync(app.d, False);
}

// Puts the keysym on a key code that has none, and returns that code.
KeyCode bindSpareKey(Display* d, KeySym sym) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
  KeyCode spare = 0;
  for (int code = max; code >= min && !spare; --code) {
    bool empty = true;
    for (int k = 0; k < per; ++k) empty &= map[(code - min) * per + k] == NoSymbol;
    if (empty) spare = static_cast<KeyCode>(code);
  }
  XFree(map);
  if (spare) XChangeKeyboardMapping(d, spare, 1, &sym, 1);
  XSync(d, False);
  return spare;
}

void tapKey(Display* d, KeyCode code) {
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
}

// xclip holding a selection with the text, in the foreground as a child of the test,
// until it is ended.
struct XclipIn {
  pid_t pid = -1;
  XclipIn(App& app, const char* selection, const std::string& text) {
    int in[2];
    if (pipe(in) != 0) return;
    std::string display = e2e::display();
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      close(in[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      setenv("DISPLAY", display.c_str(), 1);
      execlp("xclip", "xclip", "-i", "-quiet", "-selection", selection, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    if (write(in[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "xclip's input";
    close(in[1]);
    Atom sel = XInternAtom(app.d, selection == std::string("primary") ? "PRIMARY" : "CLIPBOARD", False);
    EXPECT_TRUE(waitFor(app, [&] { return XGetSelectionOwner(app.d, sel) != None; })) << "xclip holds no selection";
  }
  ~XclipIn() {
    if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
  }
};

// A property of the window as bytes (8-bit) or longs (32-bit).
std::string property8(App& app, const char* name) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string s;
  if (XGetWindowProperty(app.d, app.win, XInternAtom(app.d, name, False), 0, 1 << 16, False, AnyPropertyType, &type,
                         &format, &n, &after, &data) == Success &&
      data && format == 8)
    s.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return s;
}

std::vector<unsigned long> property32(App& app, const char* name) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> v;
  if (XGetWindowProperty(app.d, app.win, XInternAtom(app.d, name, False), 0, 1 << 20, False, XA_CARDINAL, &type,
                         &format, &n, &after, &data) == Success &&
      data && format == 32) {
    const long* l = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < n; ++i) v.push_back(static_cast<unsigned long>(l[i]) & 0xFFFFFFFF);
  }
  if (data) XFree(data);
  return v;
}

// A shipped icon as the window property holds it: width, height, 0xAARRGGBB pixels.
std::vector<unsigned long> iconPixels(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  std::vector<unsigned long> v;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return v;
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> px(static_cast<size_t>(png.width) * png.height);
  if (!png_image_finish_read(&png, nullptr, px.data(), 0, nullptr)) return v;
  v = {png.width, png.height};
  v.insert(v.end(), px.begin(), px.end());
  return v;
}

// The message line's pixels of a colour.
int messagePixels(App& app, unsigned long rgb) { return app.countColour(328, 366, 150, 15, rgb); }
}  // namespace

TEST(Desktop, TheWindowSaysWhatItIsWhoRunsItAndShowsTheIcon) {
  App app;
  ASSERT_TRUE(app.start());
  EXPECT_EQ(property8(app, "WM_CLASS"), std::string("quorbanel\0Quorbanel\0", 20));
  EXPECT_EQ(property8(app, "_NET_WM_NAME"), "KVT QUORBANEL II");
  std::vector<unsigned long> pid = property32(app, "_NET_WM_PID");
  ASSERT_EQ(pid.size(), 1u);
  EXPECT_EQ(pid[0], static_cast<unsigned long>(app.pid));
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(property8(app, "WM_CLIENT_MACHINE"), host);
  std::vector<unsigned long> icon = iconPixels(QB_SOURCE_DIR "/data/icons/quorbanel-48.png");
  std::vector<unsigned long> large = iconPixels(QB_SOURCE_DIR "/data/icons/quorbanel-128.png");
  ASSERT_EQ(icon.size(), 2u + 48 * 48);
  ASSERT_EQ(large.size(), 2u + 128 * 128);
  icon.insert(icon.end(), large.begin(), large.end());
  EXPECT_EQ(property32(app, "_NET_WM_ICON"), icon);
}

TEST(Desktop, CopyPutsTheRecordOnTheClipboardAndPrimary) {
  App app(twoRecords);
  ASSERT_TRUE(app.start());
  app.click(215, 350);  // COPY
  ASSERT_TRUE(waitFor(app, [&] { return app.launches().size() == 1; }));
  EXPECT_EQ(app.launches()[0], "editor clip.txt");
  std::string lines = readFile(app.path("clip.txt"));
  ASSERT_EQ(lines.substr(0, 9), "ACME LTD\n");
  std::string utf8 = lines;
  utf8.replace(utf8.find("Z\xFCrich"), 6, "Z\xC3\xBCrich");
  EXPECT_EQ(xclipOut("-selection clipboard"), utf8);  // UTF8_STRING, converted from Latin-1
  EXPECT_EQ(xclipOut("-selection primary"), utf8);
  EXPECT_EQ(xclipOut("-selection clipboard -t STRING"), lines);  // Latin-1 as it is stored
  EXPECT_EQ(xclipOut("-selection clipboard -t TARGETS"), "TARGETS\nUTF8_STRING\nSTRING\n");
  EXPECT_EQ(xclipOut("-selection clipboard -t image/png").find("ACME"), std::string::npos);  // refused
}

TEST(Desktop, CtrlVAndTheMiddleButtonPasteIntoTheOpenLineAsIfTyped) {
  App app(twoRecords);
  ASSERT_TRUE(app.start());
  {
    XclipIn clip(app, "clipboard", "Zo\xC3\xAB M\xC3\xBCller Ltd \xE2\x82\xAC\nsecond line\n");
    app.click(125, 85);  // Company Name of record 1, cursor at its start
    keyWith(app, XK_Control_L, XK_v);
    app.key(XK_Return);
    // The euro sign is not Latin-1: pasted as its stand-in, and the message says so.
    ASSERT_TRUE(waitFor(app, [&] { return nameLine(app, 1, 0) == lenText("Zo\xEB M\xFCller Ltd EUR"); }))
        << nameLine(app, 1, 0);
    // The record is written before the page's drawing is sent: the message may come later.
    EXPECT_TRUE(waitFor(app, [&] { return e2e::shows(app, 329, 378, "Some characters changed.", kForm, kBlack); }));
  }
  {
    XclipIn primary(app, "primary", "ab-12 x");
    app.click(125, 103);  // SEARCH CODE, code characters only
    app.key(XK_End);
    app.click(140, 103, 2);  // the middle button on the open line
    app.key(XK_Return);
    ASSERT_TRUE(waitFor(app, [&] { return nameLine(app, 1, 1) == lenText("ACMEAB-12 X"); })) << nameLine(app, 1, 1);
    app.click(300, 300, 2);  // the middle button off the open line pastes nothing
  }
  app.click(125, 85);
  keyWith(app, XK_Control_L, XK_a);  // Ctrl+A types nothing
  app.key(XK_Return);
  EXPECT_TRUE(waitFor(app, [&] { return e2e::shows(app, 124, 106, "ACMEAB-12 X", kText, kPanel); }));
  EXPECT_EQ(nameLine(app, 1, 0), lenText("Zo\xEB M\xFCller Ltd EUR"));
  EXPECT_EQ(app.err(), "");
}

// Letters outside Latin-1 typed on the keyboard become their nearest Latin-1 text; a
// pasted emoji and a pasted dash too, the emoji left out. The message says it once.
TEST(Desktop, LettersOutsideLatin1BecomeTheirNearestLatin1Text) {
  App app(twoRecords);
  KeyCode lstroke = bindSpareKey(app.d, XK_Lstroke);
  KeyCode oacute = bindSpareKey(app.d, XK_oacute);
  KeyCode zacute = bindSpareKey(app.d, XK_zacute);
  KeyCode euro = bindSpareKey(app.d, XK_EuroSign);
  ASSERT_TRUE(lstroke && oacute && zacute && euro);
  ASSERT_TRUE(app.start({"LC_ALL=C.UTF-8"}));
  app.click(125, 157);  // the Town line of record 1
  keyWith(app, XK_Control_L, XK_u);
  KeyCode shift = XKeysymToKeycode(app.d, XK_Shift_L);  // a key of one letter gives its small form alone
  XTestFakeKeyEvent(app.d, shift, True, 0);
  tapKey(app.d, lstroke);
  XTestFakeKeyEvent(app.d, shift, False, 0);
  tapKey(app.d, oacute);
  app.type("d");
  tapKey(app.d, zacute);
  app.type(" 12");
  tapKey(app.d, euro);
  EXPECT_TRUE(waitFor(app, [&] { return e2e::shows(app, 329, 378, "Some characters changed.", kForm, kBlack); }));
  app.key(XK_Return);
  EXPECT_TRUE(waitFor(app, [&] {
    return nameLine(app, 1, 4) == lenText(
                                      "L\xF3"
                                      "dz 12EUR");
  })) << nameLine(app, 1, 4);
  EXPECT_TRUE(waitFor(app, [&] {
    return e2e::shows(app, 124, 160,
                      "L\xF3"
                      "dz 12EUR",
                      kText, kPanel);
  }));
  {
    XclipIn clip(app, "clipboard", "caf\xC3\xA9 order \xE2\x80\x94 sent \xF0\x9F\x98\x80");
    app.click(125, 174);  // the County line
    keyWith(app, XK_Control_L, XK_u);
    keyWith(app, XK_Control_L, XK_v);
    app.key(XK_Return);
    EXPECT_TRUE(waitFor(app, [&] { return nameLine(app, 1, 5) == lenText("caf\xE9 order - sent "); }))
        << nameLine(app, 1, 5);
  }
}

TEST(Desktop, AccentedLettersComeThroughTheInputMethodAndTheTrawlFindsThem) {
  App app(twoRecords);
  KeyCode eDiaeresis = bindSpareKey(app.d, XK_ediaeresis);
  KeyCode dead = bindSpareKey(app.d, XK_dead_diaeresis);
  ASSERT_TRUE(eDiaeresis && dead);
  ASSERT_TRUE(app.start({"LC_ALL=C.UTF-8"}));  // a locale whose compose table has the dead keys
  app.click(125, 85);                          // ACME LTD's Company Name, overwritten from its start
  app.type("Zo");
  tapKey(app.d, eDiaeresis);
  tapKey(app.d, dead);
  app.type("u");
  app.key(XK_Return);
  ASSERT_TRUE(waitFor(app, [&] { return nameLine(app, 1, 0) == lenText("Zo\xEB\xFC LTD"); })) << nameLine(app, 1, 0);
  // Drawn with the font's own Latin-1 glyphs.
  EXPECT_TRUE(waitFor(app, [&] { return e2e::shows(app, 124, 88, "Zo\xEB\xFC LTD", kText, kPanel); }));
  app.click(420, 250);  // record 2 by its number: BETA LTD
  app.type("2");
  app.key(XK_Return);
  ASSERT_TRUE(waitFor(app, [&] { return e2e::shows(app, 124, 88, "BETA LTD", kText, kPanel); }));
  app.click(420, 326);  // the Trawl row
  tapKey(app.d, eDiaeresis);
  tapKey(app.d, dead);
  app.type("u");
  app.key(XK_Return);
  EXPECT_TRUE(waitFor(app, [&] { return e2e::shows(app, 124, 88, "Zo\xEB\xFC LTD", kText, kPanel); }));
  EXPECT_TRUE(e2e::shows(app, 377, 330, "\xEB\xFC", kForm, kPanel));  // the search text, saved
}

TEST(Desktop, AProgramThatCannotStartIsNamedAndItsSettingShownInRed) {
  App app(twoRecords);
  ASSERT_TRUE(app.start({"QUORBANEL_EDITOR=" + app.path("no-such-editor")}));
  app.click(215, 350);  // COPY
  ASSERT_TRUE(waitFor(app, [&] { return messagePixels(app, kBad) > 20; }));
  EXPECT_TRUE(e2e::shows(app, 329, 378, "Set QUORBANEL_EDITOR.", kBad, kBlack));
  EXPECT_EQ(app.err(), "Cannot start " + app.path("no-such-editor") + ": No such file or directory\n");
  EXPECT_TRUE(app.launches().empty());
}

TEST(Desktop, ALongTrawlTextIsCutAtTheMessageLinesEdgeAndLeavesNothingBehind) {
  App app([](App& a) {
    inStore(a, [] {
      FixtureRecord r = rec("SAME");
      r.lines[0] = "SAME LTD";
      writeStore(std::vector<FixtureRecord>(1000, r));
    });
  });
  ASSERT_TRUE(app.start());
  app.click(420, 326);  // Trawl
  app.type("nowhere");
  app.key(XK_Return);
  // "Trawled 1000 of 1000 recs." is 26 characters: 156 pixels from x 329, past the line.
  ASSERT_TRUE(waitFor(app, [&] { return messagePixels(app, kText) > 100; }));
  EXPECT_GT(app.countColour(473, 366, 5, 15, kText), 0);  // the 25th character, up to the edge
  EXPECT_EQ(app.countColour(478, 360, 22, 30, kText), 0);
  app.click(90, 25);  // PROFILE, and back
  app.click(30, 25);
  ASSERT_TRUE(waitFor(app, [&] { return app.countColour(328, 366, 150, 15, kText) == 0; }));
  EXPECT_EQ(app.countColour(477, 55, 23, 345, kText), 0);  // right of the page, which tabs clear
}
