#include "shell/keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cctype>
#include <clocale>

#include "shell/clipboard.h"
#include "shell/editor.h"
#include "shell/message.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/charset.h"

namespace {
XIM inputMethod = nullptr;
XIC inputContext = nullptr;

bool isEditingKey(unsigned long sym) {
  switch (sym) {
    case XK_Escape:
    case XK_BackSpace:
    case XK_Return:
    case XK_KP_Enter:
    case XK_Up:
    case XK_Down:
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Home:
    case XK_End:
    case XK_Left:
    case XK_Right:
    case XK_Insert:
    case XK_Delete: return true;
    default: return false;
  }
}

bool isLatin1(int c) { return (c >= 32 && c <= 126) || (c >= 160 && c <= 255); }
}  // namespace

void openInputMethod() {
  // The input method speaks the locale's character set; its text is asked for as UTF-8.
  if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
  XSetLocaleModifiers("");
  inputMethod = XOpenIM(xDisplay, nullptr, nullptr, nullptr);
  if (!inputMethod) {
    XSetLocaleModifiers("@im=none");  // the built-in compose of the locale, without a server
    inputMethod = XOpenIM(xDisplay, nullptr, nullptr, nullptr);
  }
  if (!inputMethod) return;
  inputContext = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xWindow,
                           XNFocusWindow, xWindow, nullptr);
  if (!inputContext) {
    XCloseIM(inputMethod);
    inputMethod = nullptr;
    return;
  }
  long events = 0;
  if (!XGetICValues(inputContext, XNFilterEvents, &events, nullptr)) {
    XWindowAttributes a;
    XGetWindowAttributes(xDisplay, xWindow, &a);
    XSelectInput(xDisplay, xWindow, a.your_event_mask | events);
  }
  XSetICFocus(inputContext);
}

void closeInputMethod() {
  if (inputContext) XDestroyIC(inputContext);
  if (inputMethod) XCloseIM(inputMethod);
  inputContext = nullptr;
  inputMethod = nullptr;
}

bool inputMethodTakes(XEvent& e) { return inputContext && XFilterEvent(&e, None); }

void handleKeyPress(AppState& app, XEvent& e) {
  char buf[64];
  KeySym sym = NoSymbol;
  std::vector<int> text;
  if (inputContext) {
    Status status = 0;
    int n = Xutf8LookupString(inputContext, &e.xkey, buf, sizeof buf, &sym, &status);
    if (status != XLookupKeySym && status != XLookupBoth) sym = NoSymbol;
    if ((status == XLookupChars || status == XLookupBoth) && n > 0)
      text = utf8CodePoints({buf, static_cast<size_t>(n)});
  } else {
    // XLookupString gives the Latin-1 character of a Latin-1 keysym.
    int n = XLookupString(&e.xkey, buf, sizeof buf, &sym, nullptr);
    for (int i = 0; i < n; ++i) text.push_back(static_cast<unsigned char>(buf[i]));
  }
  KeySym first = XkbKeycodeToKeysym(xDisplay, static_cast<KeyCode>(e.xkey.keycode), 0, 0);
  typeKey(app, sym, first, e.xkey.state, text);
}

void typeKey(AppState& app, unsigned long keysym, unsigned long firstKeysym, unsigned modifiers,
             const std::vector<int>& text) {
  bool plain = !(modifiers & (ControlMask | Mod1Mask));
  if (plain && keysym >= XK_F1 && keysym <= XK_F8) {
    selectTab(app, static_cast<int>(keysym - XK_F1));
    return;
  }
  if (plain && (keysym == XK_Tab || keysym == XK_ISO_Left_Tab)) {  // Shift+Tab comes as ISO_Left_Tab
    handleKey(app, keysym == XK_ISO_Left_Tab || (modifiers & ShiftMask) ? XK_ISO_Left_Tab : XK_Tab);
    return;
  }
  if (isEditingKey(keysym)) {
    handleKey(app, static_cast<int>(keysym));
    return;
  }
  if (modifiers & ControlMask) {
    if (keysym == XK_v || keysym == XK_V || firstKeysym == XK_v) pasteSelection(app, false);
    if (keysym == XK_u || keysym == XK_U || firstKeysym == XK_u) emptyOpenField(app.editor);
    return;
  }
  if (modifiers & Mod1Mask) {  // a button of the page, by its key in any layout
    unsigned long sym = keysym < 0x80 && std::isalnum(static_cast<int>(keysym)) ? keysym : firstKeysym;
    if (sym < 0x80 && std::isalnum(static_cast<int>(sym)))
      pressButtonKey(app, static_cast<char>(std::tolower(static_cast<int>(sym))));
    return;
  }
  typeCharacters(app, text, false);
}

void typeCharacters(AppState& app, const std::vector<int>& text, bool firstLine) {
  bool changed = false;
  for (int c : text) {
    if (firstLine && (c == '\n' || c == '\r')) break;
    if (!fieldOpen(app.editor)) return;
    if (isLatin1(c)) {
      handleKey(app, c);
    } else if (c < 0 || c > 0xFF) {  // typed as its stand-in, or left out when it has none
      changed = true;
      for (char s : latin1StandIn(c)) handleKey(app, static_cast<unsigned char>(s));
    }  // a control character is refused as a field refuses any character it does not take
  }
  if (changed && fieldOpen(app.editor)) showMessage(kMsgCharsChanged);
}
