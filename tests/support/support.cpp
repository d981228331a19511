#include <X11/keysym.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "shell/editor.h"
#include "shell/message.h"
#include "shell/shell.h"
#include "store/index.h"
#include "store/record.h"
#include "store/storefs.h"
#include "store/storeio.h"
#include "tabs/profile/keycolumns.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
// What main owns in the program: the program's state and, beside it, the tabs' page
// states. Never destroyed: a store left open at the end of the process is not closed
// through a seam that may be gone by then.
struct Shell {
  TabPages pages;
  AppState app;
};
Shell& shell() {
  static Shell& s = []() -> Shell& {
    // A working directory that ends closes the program's store first: its files go
    // with the tree.
    setWorkdirEnd([] { closeOpenStore(shellApp()); });
    return *new Shell;
  }();
  s.app.pages = &s.pages;
  return s;
}
}  // namespace

AppState& shellApp() { return shell().app; }

void reopenStore() {
  closeOpenStore(shellApp());
  loadAtStart(shellApp(), testFs());
}
TabPages& shellPages() { return shell().pages; }

void useProgramTables() { registerTabs(shellApp()); }

AppState& startShell(bool keepDrawing) {
  Shell& s = shell();
  AppState fresh;  // today and the settings are what main takes before start-up: they stay
  fresh.today = s.app.today;
  fresh.settings = s.app.settings;
  closeOpenStore(s.app);
  s.pages = TabPages{};
  s.app = std::move(fresh);
  s.app.pages = &s.pages;
  registerTabs(s.app);
  placeMessageLine(false);  // where the program has it before its first page is drawn
  loadAtStart(s.app, testFs());
  if (!keepDrawing) clearRecorded();
  return s.app;
}

void click(int x, int y) {
  AppState& app = shellApp();
  app.clickX = x;
  app.clickY = y;
  handleClick(app);
}

void press(int keysym) { handleKey(shellApp(), keysym); }

void type(const std::string& s) {
  // Going through unsigned char keeps bytes above 127 as 128 to 255 instead of negative key
  // values.
  for (unsigned char c : s) press(c);
}

void clearRecorded() { recorded.clear(); }

const Op* textAt(int x, int y) {
  // Searching from the newest operation finds the text drawn last at this place. The pointer leads
  // into the recorded list, so it must not be used after that list changes.
  for (auto it = recorded.rbegin(); it != recorded.rend(); ++it)
    if (it->kind == Op::Text && it->x == x && it->y == y) return &*it;
  return nullptr;
}

std::vector<std::string> flushedTextsAt(int x, int y) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const Op& op = recorded[i];
    if (op.kind != Op::Text || op.x != x || op.y != y) continue;
    bool flushed = i + 1 < recorded.size() && recorded[i + 1].kind == Op::Flush;
    texts.push_back(flushed ? op.s : "(not flushed) " + op.s);
  }
  return texts;
}

bool filled(int x, int y, int w, int h, unsigned long rgb) {
  for (auto it = recorded.rbegin(); it != recorded.rend(); ++it)
    if (it->kind == Op::Fill && it->x == x && it->y == y && it->w == w && it->h == h) return it->colour == rgb;
  return false;
}

bool drawsInto(const Op& op, ScreenRect r) {
  int x0 = op.x, y0 = op.y, x1 = op.x + op.w, y1 = op.y + op.h;  // Fill, Box: w x h; Box one more
  if (op.kind == Op::Box) ++x1, ++y1;
  if (op.kind == Op::Line)
    x0 = std::min(op.x, op.w), x1 = std::max(op.x, op.w) + screenScale, y0 = std::min(op.y, op.h),
    y1 = std::max(op.y, op.h) + screenScale;
  if (op.kind == Op::Text) {  // the cells of its characters, 6 x 13 page units each
    x1 = op.x + 6 * screenScale * static_cast<int>(op.s.size());
    y0 = op.y - 11 * screenScale, y1 = op.y + 2 * screenScale;
    if (op.clip.w > 0) {
      x0 = std::max(x0, op.clip.x), y0 = std::max(y0, op.clip.y);
      x1 = std::min(x1, op.clip.x + op.clip.w), y1 = std::min(y1, op.clip.y + op.clip.h);
    }
  }
  if (op.kind == Op::Flush) return false;
  return x0 < r.x + r.w && r.x < x1 && y0 < r.y + r.h && r.y < y1;
}

std::string messageShown() {
  const int s = screenScale;
  ScreenRect page = messageLine();
  ScreenRect line = {page.x * s, page.y * s, page.w * s, page.h * s};
  for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
    if (it->kind != Op::Text || it->x != line.x + s || it->y != line.y + 12 * s) continue;
    for (auto later = it.base(); later != recorded.end(); ++later)
      if (drawsInto(*later, line)) return "drawn over: " + it->s;
    return it->s;
  }
  return "";
}

bool drewText(const std::string& s) {
  for (const Op& op : recorded)
    if (op.kind == Op::Text && op.s.find(s) != std::string::npos) return true;
  return false;
}
