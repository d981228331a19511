// Start-up, the event loop and shutdown of the program: the loop on top of the tabs,
// the shell and the store. The loop sleeps on the X connection (and on the pipe that
// says a started program has ended) and handles each event to the end, in the order
// the events came, before it takes the next. main owns the page state (the AppState,
// with the field editor in it) and the tabs' own page states.
#include <poll.h>

#include "shell/backup.h"
#include "shell/events.h"
#include "shell/outside.h"
#include "shell/shell.h"
#include "shell/window.h"
#include "store/storefs.h"
#include "tabs/tabs.h"

int main() {
  TabPages pages;
  AppState app;
  app.pages = &pages;
  app.today = localDay();
  if (!openWindow()) return 1;
  app.settings = readSettings();
  registerTabs(app);
  loadAtStart(app, systemFs());

  pollfd wake[2] = {{displayDescriptor(), POLLIN, 0}, {watchChildren(), POLLIN, 0}};
  for (bool running = true; running;) {
    running = handleQueuedEvents(app);
    reapChildren();
    if (running) poll(wake, 2, -1);
  }
  closeOpenStore();
  startCloseSnapshot();  // after the store is unlocked: the snapshot takes the lock itself
  closeWindow();
  return 0;
}
