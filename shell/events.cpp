#include "shell/events.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "shell/clipboard.h"
#include "shell/editor.h"
#include "shell/keyboard.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "shell/window.h"

namespace {
int endPipe[2] = {-1, -1};  // a byte is written to [1] for each signal that asks for the end

// Only writes the byte: the files are closed by the loop, between events, never from
// inside whatever the signal interrupted.
void onEndSignal(int) {
  int saved = errno;
  char c = 0;
  [[maybe_unused]] ssize_t n = write(endPipe[1], &c, 1);  // a full pipe says it already
  errno = saved;
}

// Handles one event; false when it is the request to close the window.
bool handleEvent(AppState& app, XEvent& e) {
  switch (e.type) {
    case Expose:
      // An exposure comes as a burst of rectangles; the page is drawn once, after the last.
      if (e.xexpose.count == 0) {
        app.editor.openRow = -1;
        showCurrentTab(app);
      }
      break;
    case KeyPress:
      app.inputTime = e.xkey.time;
      handleKeyPress(app, e);
      break;
    case ButtonPress:
      app.inputTime = e.xbutton.time;
      if (e.xbutton.button == Button1) {
        app.clickX = pageUnits(e.xbutton.x);
        app.clickY = pageUnits(e.xbutton.y);
        handleClick(app);
      } else if (e.xbutton.button == Button2 &&
                 onOpenField(app.editor, pageUnits(e.xbutton.x), pageUnits(e.xbutton.y))) {
        pasteSelection(app, true);
      }
      break;
    case SelectionRequest:
    case SelectionClear: answerSelection(e); break;
    case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); break;
    case ClientMessage: return !isCloseRequest(e);
    default: break;
  }
  return true;
}
}  // namespace

int displayDescriptor() { return ConnectionNumber(xDisplay); }

bool handleQueuedEvents(AppState& app) {
  // XPending sends what was drawn and reads what has come. It is the last X call
  // before the loop sleeps: any other (XFlush too) may read an event into the queue,
  // where the sleep on the connection would not see it.
  bool running = true;
  while (running && XPending(xDisplay) > 0) {
    XEvent e;
    XNextEvent(xDisplay, &e);
    if (!inputMethodTakes(e)) running = handleEvent(app, e);
  }
  return running;
}

int watchEndSignals() {
  if (endPipe[0] < 0 && pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  }
  return endPipe[0];
}

bool endRequested() {
  bool asked = false;
  char drain[16];
  if (endPipe[0] >= 0)
    while (read(endPipe[0], drain, sizeof drain) > 0) asked = true;
  return asked;
}
