// Start-up, the polling event loop and shutdown of the program: the loop on top of the
// tabs, the shell and the store.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "shell/editor.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/storefiles.h"
#include "tabs/tabs.h"

// Uses the server's 6-pixel "6x13" font when the default one has another width.
static void useSixPixelFont() {
  XFontStruct* def = XQueryFont(XD, XGContextFromGC(XG));
  bool six = def && def->max_bounds.width == 6 && def->min_bounds.width == 6;
  if (def) XFreeFontInfo(nullptr, def, 1);
  if (six) return;
  if (Font f = XLoadFont(XD, "6x13")) XSetFont(XD, XG, f);
}

int main() {
  setToday();
  XD = XOpenDisplay(nullptr);
  if (!XD) {
    std::fputs("Cannot open display\n", stderr);
    return 1;
  }
  int screen = DefaultScreen(XD);
  XG = DefaultGC(XD, screen);
  XW = XCreateSimpleWindow(XD, RootWindow(XD, screen), 10, 10, 500, 400, 1,
                           BlackPixel(XD, screen), BlackPixel(XD, screen));
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PPosition | PMinSize | PMaxSize;
  hints->x = hints->y = 10;
  hints->min_width = hints->max_width = 500;
  hints->min_height = hints->max_height = 400;
  XSetWMNormalHints(XD, XW, hints);
  XFree(hints);
  XStoreName(XD, XW, "KVT QUORBANEL II");
  XSelectInput(XD, XW, ExposureMask | KeyPressMask | ButtonPressMask);
  XMapWindow(XD, XW);
  XFlush(XD);
  Atom protocols = XInternAtom(XD, "WM_PROTOCOLS", False);
  Atom closeWin = XInternAtom(XD, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(XD, XW, &closeWin, 1);
  useSixPixelFont();
  readSettings();
  registerTabs();
  initLoad();

  for (bool running = true; running;) {
    std::clock_t start = std::clock();
    if (XPending(XD) > 0) {
      XEvent e;
      XNextEvent(XD, &e);
      switch (e.type) {
        case Expose:
          LN = -1;
          showTab();
          break;
        case KeyPress:
          KS = static_cast<int>(e.xkey.keycode);
          KA = static_cast<int>(XkbKeycodeToKeysym(XD, static_cast<KeyCode>(e.xkey.keycode), 0,
                                                   (e.xkey.state & ShiftMask) ? 1 : 0));
          KEH();
          break;
        case ButtonPress:
          if (e.xbutton.button == Button1) {
            mX = e.xbutton.x;
            mY = e.xbutton.y;
            MEH();
          }
          break;
        case ClientMessage:
          // Only the window manager's close request ends the program.
          if (e.xclient.message_type == protocols && e.xclient.format == 32 &&
              static_cast<Atom>(e.xclient.data.l[0]) == closeWin)
            running = false;
          break;
        default:
          break;
      }
    }
    reapChildren();
    long used = (std::clock() - start) * 1000000L / CLOCKS_PER_SEC;
    if (used < 100000) usleep(static_cast<useconds_t>(100000 - used));
  }
  closeFiles();
  XCloseDisplay(XD);
  return 0;
}
