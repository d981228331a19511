// No other program can end this one by what it sends: selection requests from a window
// that never was, from one destroyed right after asking, naming a property by an atom
// that does not exist, and twenty thousand of them; the program answers the next sound
// request and closes cleanly. A lost connection to the X server, SIGTERM, SIGHUP and
// SIGINT close the store cleanly: the journal's held mark is cleared.
#include <gtest/gtest.h>
// gtest before Xlib, whose macros clash with its names
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "shell/screen.h"
#include "store/layout.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

using e2e::App;
using e2e::inStore;
using e2e::waitFor;
using namespace std::chrono_literals;

namespace {
constexpr Window kNoSuchWindow = 0x1FFFFF;  // in the server's own range of ids, where it made no window
constexpr Atom kNoSuchAtom = 0x0FFFFFFF;

void oneRecord(App& a) {
  inStore(a, [] {
    FixtureRecord r = rec("ACME", "LS1 1AA", "0113 496 0000");
    r.lines[0] = "ACME LTD";
    writeStore({r});
  });
}

// The journal's held mark: 1 while a program holds the store, 0 after a clean close.
int heldMark(const App& app) {
  std::string head = bytesAt(app.path(kJournalFile), kJournalHolderAt, 4);
  return head.size() == 4 ? be32At(head, 0) : -1;
}

// Another program: its own connection, which ignores the errors its own requests get.
struct Hostile {
  Display* d = XOpenDisplay(e2e::display().c_str());
  Hostile() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Hostile() { XCloseDisplay(d); }
  Atom atom(const char* name) const { return XInternAtom(d, name, False); }
  // Asks the program's window for a selection as another client would.
  void ask(App& app, Window requestor, Atom selection, Atom target, Atom property) const {
    XEvent e{};
    e.xselectionrequest.type = SelectionRequest;
    e.xselectionrequest.owner = app.win;
    e.xselectionrequest.requestor = requestor;
    e.xselectionrequest.selection = selection;
    e.xselectionrequest.target = target;
    e.xselectionrequest.property = property;
    e.xselectionrequest.time = CurrentTime;
    XSendEvent(d, app.win, False, NoEventMask, &e);
  }
  Window window() const { return XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0); }
};

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(Hostile, SelectionRequestsOfBadClientsAreIgnoredAndTheProgramGoesOn) {
  App app(oneRecord);
  ASSERT_TRUE(app.start());
  Hostile h;
  Atom clipboard = h.atom("CLIPBOARD"), utf8 = h.atom("UTF8_STRING"), into = h.atom("HOSTILE");

  // A requestor that never was: the refusal goes to no window.
  h.ask(app, kNoSuchWindow, clipboard, utf8, into);
  XSync(h.d, False);
  ASSERT_TRUE(waitFor(app, [&] { return count(app.err(), "X error ignored: BadWindow") == 1; })) << app.err();

  // After COPY the program owns the clipboard and answers with a property and an event:
  // to a requestor destroyed right after its request, and into a property named by an
  // atom that does not exist.
  app.click(215, 350);  // COPY
  ASSERT_TRUE(waitFor(app, [&] { return XGetSelectionOwner(h.d, clipboard) == app.win; }));
  Window gone = h.window();
  h.ask(app, gone, clipboard, utf8, into);
  XDestroyWindow(h.d, gone);
  XSync(h.d, False);
  ASSERT_TRUE(waitFor(app, [&] { return count(app.err(), "X error ignored: BadWindow") == 3; })) << app.err();
  Window asker = h.window();
  h.ask(app, asker, clipboard, utf8, kNoSuchAtom);
  XSync(h.d, False);
  ASSERT_TRUE(waitFor(app, [&] { return count(app.err(), "X error ignored: BadAtom") == 1; })) << app.err();

  // Twenty thousand, of every kind.
  for (int i = 0; i < 20000; ++i) {
    Window requestor = i % 3 == 0 ? asker : kNoSuchWindow - static_cast<Window>(i % 1000);
    h.ask(app, requestor, i % 2 ? clipboard : XA_PRIMARY, i % 5 ? utf8 : h.atom("TARGETS"),
          i % 3 == 0 ? kNoSuchAtom - static_cast<Atom>(i) : into);
  }
  XSync(h.d, False);
  // Still there and still answering: the clipboard as another program reads it.
  EXPECT_TRUE(waitFor(
      app, [&] { return e2e::xclipOut("-selection clipboard").find("ACME LTD") != std::string::npos; }, 30s));
  ASSERT_FALSE(app.exited());
  std::string err = app.err();
  EXPECT_EQ(count(err, "X error ignored: "), 100u);  // the first ones named, then one line for the rest
  EXPECT_EQ(count(err, "quorbanel: more X errors ignored; no more are named\n"), 1u);
  EXPECT_EQ(heldMark(app), 1);

  app.closeWindow();
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 0);
  EXPECT_EQ(heldMark(app), 0);
}

TEST(Hostile, ALostConnectionClosesTheStoreCleanly) {
  App app(oneRecord);
  ASSERT_TRUE(app.start());
  ASSERT_EQ(heldMark(app), 1);
  XKillClient(app.d, app.win);  // the server closes the program's connection
  XSync(app.d, False);
  ASSERT_TRUE(app.waitExit());
  EXPECT_EQ(app.status, 1);
  EXPECT_EQ(heldMark(app), 0);
  EXPECT_NE(app.err().find("the connection to the X server is lost; the store is closed"), std::string::npos)
      << app.err();
}

TEST(Hostile, SignalsToEndCloseTheStoreAsTheWindowsCloseDoes) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    App app(oneRecord);
    ASSERT_TRUE(app.start());
    ASSERT_EQ(heldMark(app), 1);
    ASSERT_EQ(kill(app.pid, sig), 0);
    ASSERT_TRUE(app.waitExit());
    EXPECT_EQ(app.status, 0);
    EXPECT_EQ(heldMark(app), 0);
    EXPECT_EQ(app.err(), "");
  }
}
