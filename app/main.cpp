// Start-up, the event loop and shutdown of the program: the loop on top of the tabs,
// the shell and the store. The loop sleeps on the X connection (and on the pipe that
// says a started program has ended) and handles each event to the end, in the order
// the events came, before it takes the next.
#include <X11/Xlib.h>
#include <poll.h>

#include "shell/clipboard.h"
#include "shell/editor.h"
#include "shell/keyboard.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "shell/window.h"
#include "store/storefs.h"
#include "tabs/tabs.h"

namespace {
// Handles one event; false when it is the request to close the window.
bool handleEvent(XEvent& e) {
  switch (e.type) {
    case Expose:
      // An exposure comes as a burst of rectangles; the page is drawn once, after the last.
      if (e.xexpose.count == 0) {
        openRow = -1;
        showCurrentTab();
      }
      break;
    case KeyPress:
      inputTime = e.xkey.time;
      keyPressed(e);
      break;
    case ButtonPress:
      inputTime = e.xbutton.time;
      if (e.xbutton.button == Button1) {
        clickX = pageUnits(e.xbutton.x);
        clickY = pageUnits(e.xbutton.y);
        handleClick();
      } else if (e.xbutton.button == Button2 && onOpenField(pageUnits(e.xbutton.x), pageUnits(e.xbutton.y))) {
        pasteSelection(true);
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

int main() {
  setToday();
  if (!openWindow()) return 1;
  readSettings();
  registerTabs();
  loadAtStart(systemFs());

  pollfd wake[2] = {{ConnectionNumber(xDisplay), POLLIN, 0}, {watchChildren(), POLLIN, 0}};
  for (bool running = true; running;) {
    // XPending sends what was drawn and reads what has come. It is the last X call
    // before the loop sleeps: any other (XFlush too) may read an event into the queue,
    // where the sleep on the connection would not see it.
    while (running && XPending(xDisplay) > 0) {
      XEvent e;
      XNextEvent(xDisplay, &e);
      if (!inputMethodTakes(e)) running = handleEvent(e);
    }
    reapChildren();
    if (running) poll(wake, 2, -1);
  }
  closeOpenStore();
  closeWindow();
  return 0;
}
