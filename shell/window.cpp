#include "shell/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "shell/keyboard.h"
#include "shell/screen.h"
#include "shell/windowicon.h"

namespace {
constexpr const char* kTitle = "KVT QUORBANEL II";
constexpr int kHighDpi = 144;  // from this many dots per inch the window is drawn twice as large

Atom wmProtocols = None, wmDeleteWindow = None;

// Errors of requests the server refused are named on standard error and otherwise
// ignored: most come from answering other programs (a selection asked for by a window
// that is gone or never was, a property named by an atom that does not exist), which
// must never end the program. The first ones are named, then only that more came.
constexpr int kNamedErrors = 100;
int xErrors = 0;

int ignoreXError(Display* d, XErrorEvent* e) {
  if (++xErrors > kNamedErrors + 1) return 0;
  if (xErrors == kNamedErrors + 1) {
    std::fprintf(stderr, "quorbanel: more X errors ignored; no more are named\n");
    return 0;
  }
  char what[128] = "", request[64] = "", code[16];
  XGetErrorText(d, e->error_code, what, sizeof what);
  std::snprintf(code, sizeof code, "%d", e->request_code);
  XGetErrorDatabaseText(d, "XRequest", code, code, request, sizeof request);
  std::fprintf(stderr, "quorbanel: X error ignored: %s, request %s, resource 0x%lx\n", what, request,
               static_cast<unsigned long>(e->resourceid));
  return 0;
}

std::function<void()> closeUp;  // what the program closes before it ends when the display is lost

// The connection to the X server is gone (the server ended, or it closed the connection):
// the store is closed cleanly and the program ends. Xlib ends the program when this
// returns, so it does not.
int displayLost(Display*) {
  std::fflush(stdout);
  std::fprintf(stderr, "quorbanel: the connection to the X server is lost; the store is closed\n");
  if (closeUp) closeUp();
  _exit(1);
}

// The number after "Xft.dpi:" in the resource text; 0 when it has none.
double resourceDpi(const char* resources) {
  if (!resources) return 0;
  for (const char* at = resources; (at = std::strstr(at, "Xft.dpi")); at += 7) {
    if (at != resources && at[-1] != '\n') continue;  // only at the start of a line
    const char* p = at + 7;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p++ != ':') continue;
    return std::strtod(p, nullptr);
  }
  return 0;
}

void setProperty(const char* name, Atom type, int format, const void* data, int count) {
  XChangeProperty(xDisplay, xWindow, XInternAtom(xDisplay, name, False), type, format, PropModeReplace,
                  static_cast<const unsigned char*>(data), count);
}

// The names, process and machine the window belongs to, and its icon.
void nameWindow() {
  XStoreName(xDisplay, xWindow, kTitle);
  setProperty("_NET_WM_NAME", XInternAtom(xDisplay, "UTF8_STRING", False), 8, kTitle,
              static_cast<int>(std::strlen(kTitle)));
  XClassHint* cls = XAllocClassHint();
  cls->res_name = const_cast<char*>("quorbanel");
  cls->res_class = const_cast<char*>("Quorbanel");
  XSetClassHint(xDisplay, xWindow, cls);
  XFree(cls);
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    char* list[] = {host};
    XTextProperty machine;
    if (XStringListToTextProperty(list, 1, &machine)) {
      XSetWMClientMachine(xDisplay, xWindow, &machine);
      XFree(machine.value);
    }
  }
  long pid = getpid();
  setProperty("_NET_WM_PID", XA_CARDINAL, 32, &pid, 1);
  setProperty("_NET_WM_ICON", XA_CARDINAL, 32, kWindowIcon, static_cast<int>(kWindowIconLength));
}
}  // namespace

int chooseScale(const char* setting, const char* resources, int screenWidth, int screenHeight, int widthMillimetres) {
  if (setting && (!std::strcmp(setting, "1") || !std::strcmp(setting, "2") || !std::strcmp(setting, "3")))
    return *setting - '0';
  double dpi = resourceDpi(resources);
  if (dpi <= 0 && widthMillimetres > 0) dpi = screenWidth * 25.4 / widthMillimetres;
  bool fits = screenWidth >= 2 * kPageWidth && screenHeight >= 2 * kPageHeight;
  return dpi >= kHighDpi && fits ? 2 : 1;
}

bool openWindow() {
  XSetErrorHandler(ignoreXError);
  XSetIOErrorHandler(displayLost);
  xDisplay = XOpenDisplay(nullptr);
  if (!xDisplay) {
    const char* name = XDisplayName(nullptr);
    if (name && *name)
      std::fprintf(stderr, "Cannot open display \"%s\" (from DISPLAY): quorbanel needs a running X session\n", name);
    else std::fprintf(stderr, "Cannot open display: DISPLAY is not set, and quorbanel needs a running X session\n");
    return false;
  }
  int screen = DefaultScreen(xDisplay);
  screenScale = chooseScale(std::getenv("QUORBANEL_SCALE"), XResourceManagerString(xDisplay),
                            DisplayWidth(xDisplay, screen), DisplayHeight(xDisplay, screen),
                            DisplayWidthMM(xDisplay, screen));
  xGc = DefaultGC(xDisplay, screen);
  int w = kPageWidth * screenScale, h = kPageHeight * screenScale;
  xWindow = XCreateSimpleWindow(xDisplay, RootWindow(xDisplay, screen), 10, 10, static_cast<unsigned>(w),
                                static_cast<unsigned>(h), 1, BlackPixel(xDisplay, screen),
                                BlackPixel(xDisplay, screen));
  // The font is loaded before anything is drawn; without the scale's font the page is
  // drawn at scale 1, so that text always fits its fields.
  if (!useScreenFont() && screenScale > 1) {
    std::fprintf(stderr, "No font %d pixels wide for scale %d: drawing at scale 1\n", 6 * screenScale, screenScale);
    screenScale = 1;
    w = kPageWidth, h = kPageHeight;
    XResizeWindow(xDisplay, xWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
    useScreenFont();
  }
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PPosition | PMinSize | PMaxSize;
  hints->x = hints->y = 10;
  hints->min_width = hints->max_width = w;
  hints->min_height = hints->max_height = h;
  XSetWMNormalHints(xDisplay, xWindow, hints);
  XFree(hints);
  nameWindow();
  XSelectInput(xDisplay, xWindow, ExposureMask | KeyPressMask | ButtonPressMask);
  XMapWindow(xDisplay, xWindow);
  XFlush(xDisplay);
  wmProtocols = XInternAtom(xDisplay, "WM_PROTOCOLS", False);
  wmDeleteWindow = XInternAtom(xDisplay, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(xDisplay, xWindow, &wmDeleteWindow, 1);
  openInputMethod();
  return true;
}

void closeWindow() {
  closeInputMethod();
  if (xDisplay) XCloseDisplay(xDisplay);
  xDisplay = nullptr;
}

void whenDisplayLost(std::function<void()> close) { closeUp = std::move(close); }

bool isCloseRequest(const XEvent& e) {
  return e.type == ClientMessage && e.xclient.message_type == wmProtocols && e.xclient.format == 32 &&
         static_cast<Atom>(e.xclient.data.l[0]) == wmDeleteWindow;
}
