#include "shell/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <vector>

#include "shell/editor.h"
#include "shell/keyboard.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/charset.h"

namespace {
std::string offered;  // the text offered, Latin-1
bool ownClipboard = false, ownPrimary = false;

constexpr auto kPasteWait = std::chrono::seconds(1);  // how long a paste waits for the owner

Atom atom(const char* name) { return XInternAtom(xDisplay, name, False); }

bool owns(Atom selection) {
  return (selection == XA_PRIMARY && ownPrimary) || (selection == atom("CLIPBOARD") && ownClipboard);
}

// Waits for the answer to our conversion request, leaving every other event queued in
// its order; false when none came in time.
bool awaitSelectionNotify(XEvent& ev) {
  auto end = std::chrono::steady_clock::now() + kPasteWait;
  for (;;) {
    if (XCheckTypedWindowEvent(xDisplay, xWindow, SelectionNotify, &ev)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p = {ConnectionNumber(xDisplay), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

// Asks the owner for the selection as `target`; the characters of its answer (code
// points), or false when it gave none.
bool convertSelection(Atom selection, Atom target, unsigned long time, std::vector<int>& text) {
  Atom into = atom("QUORBANEL_PASTE");
  XConvertSelection(xDisplay, selection, target, into, xWindow, time);
  XEvent ev;
  if (!awaitSelectionNotify(ev) || ev.xselection.property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The first line is all that is pasted; 4 KiB holds it for any field.
  int rc = XGetWindowProperty(xDisplay, xWindow, into, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after,
                              &data);
  bool ok = rc == Success && data && format == 8 && (type == atom("UTF8_STRING") || type == XA_STRING);
  if (ok) {
    std::string_view got(reinterpret_cast<char*>(data), count);
    if (type == XA_STRING) {
      text.assign(got.begin(), got.end());
      for (int& c : text) c &= 0xFF;
    } else {
      text = utf8CodePoints(got);
    }
  }
  if (data) XFree(data);
  if (after) XDeleteProperty(xDisplay, xWindow, into);
  return ok;
}
}  // namespace

void offerSelections(const std::string& latin1, unsigned long time) {
  offered = latin1;
  if (!xDisplay) {
    ownClipboard = ownPrimary = true;
    return;
  }
  for (Atom s : {atom("CLIPBOARD"), XA_PRIMARY}) XSetSelectionOwner(xDisplay, s, xWindow, time);
  ownClipboard = XGetSelectionOwner(xDisplay, atom("CLIPBOARD")) == xWindow;
  ownPrimary = XGetSelectionOwner(xDisplay, XA_PRIMARY) == xWindow;
}

const std::string& offeredText() {
  static const std::string none;
  return ownClipboard || ownPrimary ? offered : none;
}

bool answerSelection(const XEvent& e) {
  if (e.type == SelectionClear) {
    if (e.xselectionclear.selection == XA_PRIMARY) ownPrimary = false;
    else if (e.xselectionclear.selection == atom("CLIPBOARD")) ownClipboard = false;
    return true;
  }
  if (e.type != SelectionRequest) return false;
  const XSelectionRequestEvent& r = e.xselectionrequest;
  XSelectionEvent answer{};
  answer.type = SelectionNotify;
  answer.display = xDisplay;
  answer.requestor = r.requestor;
  answer.selection = r.selection;
  answer.target = r.target;
  answer.time = r.time;
  answer.property = None;                                  // refused, unless one of the targets below
  Atom into = r.property != None ? r.property : r.target;  // old clients name no property
  Atom utf8 = atom("UTF8_STRING"), targets = atom("TARGETS");
  if (owns(r.selection)) {
    if (r.target == targets) {
      Atom list[] = {targets, utf8, XA_STRING};
      XChangeProperty(xDisplay, r.requestor, into, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list), 3);
      answer.property = into;
    } else if (r.target == utf8 || r.target == XA_STRING) {
      std::string s = r.target == utf8 ? latin1ToUtf8(offered) : offered;
      XChangeProperty(xDisplay, r.requestor, into, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
      answer.property = into;
    }
  }
  XSendEvent(xDisplay, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
  return true;
}

void pasteText(AppState& app, const std::string& latin1) {
  std::vector<int> text(latin1.begin(), latin1.end());
  for (int& c : text) c &= 0xFF;
  typeCharacters(app, text, true);
}

void pasteSelection(AppState& app, bool primary) {
  if (!fieldOpen(app.editor)) return;
  if (!xDisplay || (primary ? ownPrimary : ownClipboard)) {  // our own text needs no round trip
    if (primary ? ownPrimary : ownClipboard) pasteText(app, offered);
    return;
  }
  Atom selection = primary ? XA_PRIMARY : atom("CLIPBOARD");
  if (XGetSelectionOwner(xDisplay, selection) == None) return;
  std::vector<int> text;
  if (convertSelection(selection, atom("UTF8_STRING"), app.inputTime, text) ||
      convertSelection(selection, XA_STRING, app.inputTime, text))
    typeCharacters(app, text, true);
}
