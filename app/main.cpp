// Start-up, the event loop and shutdown of the program: the loop on top of the tabs,
// the shell and the store. The loop sleeps on the X connection (and on the pipes that
// say a started program has ended or a signal asked for the end) and handles each event
// to the end, in the order the events came, before it takes the next. main owns the
// page state (the AppState, with the field editor in it) and the tabs' own page states.
#include <poll.h>

#include <cstdio>
#include <cstring>

#include "shell/backup.h"
#include "shell/events.h"
#include "shell/outside.h"
#include "shell/shell.h"
#include "shell/window.h"
#include "store/storefs.h"
#include "tabs/tabs.h"

namespace {
constexpr int kSettleAfterMs = 1000;  // idle this long, the program settles its store

constexpr const char* kHelp =
    "usage: quorbanel [--help | --version]\n"
    "Opens the window of KVT QUORBANEL II on the working directory it is started in (one\n"
    "made by quorbanel-init): name and address records, their profiles, diary and data,\n"
    "regions and target profiles, mailshots, letters and lists. Every saved field is on\n"
    "disk at once; close the window to quit.\n"
    "Keys: F1 to F8 open the eight tabs; Alt with a letter presses a button of the page\n"
    "(the help page lists them); Tab and Shift+Tab go down and up the name lines;\n"
    "Ctrl+U empties the open field; Ctrl+V pastes.\n"
    "Environment: QUORBANEL_HELP_URL, QUORBANEL_BROWSER, QUORBANEL_EDITOR,\n"
    "QUORBANEL_OFFICE, QUORBANEL_SCALE (1, 2 or 3), QUORBANEL_BACKUP, QUORBANEL_SNAPSHOTS\n"
    "and DISPLAY; see quorbanel(1).\n";

// --help and --version answer on standard output without a display; any other argument
// is left alone, as the program takes none. Returns whether one of them was answered.
bool answeredArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("quorbanel (KVT QUORBANEL II) " QB_VERSION);
      return true;
    }
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  if (answeredArguments(argc, argv)) return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  // From here on SIGTERM, SIGHUP and SIGINT end the program as the window's close does,
  // once start-up and the event in hand are done.
  int endSignals = watchEndSignals();
  TabPages pages;
  AppState app;
  app.pages = &pages;
  app.today = localDay();
  if (!openWindow()) return 1;
  whenDisplayLost([&app] { closeOpenStoreIfIdle(app); });
  app.settings = readSettings();
  registerTabs(app);
  loadAtStart(app, systemFs());

  pollfd wake[3] = {{displayDescriptor(), POLLIN, 0}, {watchChildren(), POLLIN, 0}, {endSignals, POLLIN, 0}};
  for (bool running = true; running;) {
    running = handleQueuedEvents(app) && !endRequested();
    reapChildren();
    if (!running) break;
    // Once nothing has come for a moment, the index writes of the last actions go to
    // disk and their mark is cleared; an idle program with nothing to settle sleeps.
    bool settle = storeUnsettled(app);
    if (poll(wake, 3, settle ? kSettleAfterMs : -1) == 0 && settle) settleStore(app);
  }
  closeOpenStore(app);
  startCloseSnapshot();  // after the store is unlocked: the snapshot takes the lock itself
  closeWindow();
  return 0;
}
