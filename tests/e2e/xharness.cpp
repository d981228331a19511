/*
 * Runs the real program against a throw-away store on a private X server, sends it keys and
 * clicks, and reads back its pixels, output and exit status. One Xvfb, started by the first call
 * of display(), serves the whole test process, while each App has its own directory and display
 * connection. The constructor fills the store, start() forks the program, and waitShown() sets
 * win, which input, pixel reads and closeWindow() need. Input calls return before the program has
 * reacted, so a test follows them with waitFor(). The exit status is collected once, by exited(),
 * and kept in status.
 */
#include "tests/e2e/xharness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "shell/screen.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_fixtures.h"

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {
// Above 0 only while a server was forked and not yet stopped; stopXvfb() tests this because kill()
// with -1 would signal every process it may reach.
pid_t xvfbPid = -1;
// Empty until the server has reported its number, so it also tells display() whether one is
// running.
std::string xvfbDisplay;

void stopXvfb() {
  if (xvfbPid > 0) {
    kill(xvfbPid, SIGTERM);
    waitpid(xvfbPid, nullptr, 0);
    xvfbPid = -1;
  }
}

// Writes an outside-program stand-in that appends "NAME ARG" to the launch log.
void writeRecorder(const std::string& dir, const std::string& name) {
  std::string p = dir + "/.bin/" + name;
  // The name and directory are fixed when the script is written, while "$1" is left for the shell
  // to expand at each launch. The .bin directory must exist by then.
  writeFile(p, "#!/bin/sh\nprintf '%s %s\\n' " + name + " \"$1\" >> '" + dir + "/.launches'\n");
  fs::permissions(p, fs::perms::owner_all);
}

// The process that owns the window by its _NET_WM_PID; -1 when it does not say.
long windowPid(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  long pid = -1;
  // Xlib hands back format-32 items as an array of long, even where long has 64 bits, hence the
  // cast to long below.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                         &after, &data) == Success &&
      data && n == 1 && format == 32)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// The window with that title whose process is pid (or that names no process: an
// older build), searched from w down.
Window findWindow(Display* d, Window w, const char* name, pid_t pid) {
  // The window itself is tried before its children, and the first match ends the search; 0 means
  // none was found.
  char* n = nullptr;
  if (XFetchName(d, w, &n) && n) {
    bool match = std::strcmp(n, name) == 0;
    XFree(n);
    long owner = match ? windowPid(d, w) : -1;
    if (match && (owner == pid || owner == -1)) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = findWindow(d, kids[i], name, pid);
    if (kids) XFree(kids);
  }
  return found;
}
}  // namespace

const std::string& display() {
  if (!xvfbDisplay.empty()) return xvfbDisplay;
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  xvfbPid = fork();
  if (xvfbPid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    // With -displayfd the server picks a free number itself and writes it to the pipe when it is
    // ready. -noreset keeps it from resetting when the last client disconnects, as happens between
    // tests. The screen has room for the 1500 by 1200 window of scale 3.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1280x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this the parent would hold the write end open itself, and the read below would never
  // see the end of the pipe if Xvfb failed to start. An answer of "99" and a newline becomes
  // ":99".
  close(fds[1]);
  std::string num;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  close(fds[0]);
  if (num.empty()) throw std::runtime_error("Xvfb did not start");
  xvfbDisplay = ":" + num;
  std::atexit(stopXvfb);
  return xvfbDisplay;
}

App::App(std::function<void(App&)> prepare) {
  char tmpl[] = "/tmp/qbe2e.XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir = tmpl;
  std::string cmd = std::string(QB_INIT) + " '" + dir + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("quorbanel-init failed");
  fs::create_directory(dir + "/.bin");
  for (const char* n : {"browser", "editor", "office"}) writeRecorder(dir, n);
  d = XOpenDisplay(display().c_str());
  if (!d) throw std::runtime_error("cannot open the test display");
  // Last, so that prepare finds the store made, the recorders in place and d open.
  if (prepare) prepare(*this);
}

App::~App() {
  // The program must be gone before its directory is removed; exited() reaps one that has already
  // ended. The error_code keeps a failed removal from throwing out of the destructor.
  if (pid > 0 && !exited()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (d) XCloseDisplay(d);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

bool App::start(const std::vector<std::string>& env, bool waitWindow) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  std::vector<std::string> extra = {"DISPLAY=" + display(), "QUORBANEL_BROWSER=" + dir + "/.bin/browser",
                                    "QUORBANEL_EDITOR=" + dir + "/.bin/editor",
                                    "QUORBANEL_OFFICE=" + dir + "/.bin/office",
                                    std::string("QUORBANEL_BACKUP=") + QB_BACKUP};
  extra.insert(extra.end(), env.begin(), env.end());
  // Each entry replaces whatever has the same name, so the caller's settings, added last, win over
  // the defaults. An empty value unsets the variable: "DISPLAY=" is 8 long and its name 7, so 8 >
  // 8 fails and nothing is put back.
  for (const std::string& x : extra) {
    std::string name = x.substr(0, x.find('='));
    std::erase_if(vars, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
    if (x.size() > name.size() + 1) vars.push_back(x);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of vars, which must not change until the fork.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  pid = fork();
  if (pid == 0) {
    // The program takes its working directory as the store. Output files are truncated at each
    // start, so out() and err() tell of the latest run alone.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv = {program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // -1 stands for still running; resetting it lets the same App be started again after an exit.
  status = -1;
  if (!waitWindow) return true;
  return waitShown(true);
}

bool App::waitShown(bool tabBar) {
  return waitFor(
      *this,
      [&] {
        win = findWindow(d, DefaultRootWindow(d), "KVT QUORBANEL II", pid);
        if (!win) return false;
        XWindowAttributes a;
        int scale = XGetWindowAttributes(d, win, &a) ? a.width / 500 : 0;  // the first tab's grey, at any scale
        // The order matters: reading pixels of an unmapped window is an X error, which by default
        // ends the test process. A window 1000 wide gives scale 2 and the point 60,40.
        return scale > 0 && a.map_state == IsViewable && (!tabBar || pixel(30 * scale, 20 * scale) == kPanel);
      },
      10s);
}

bool App::exited() {
  // A reaped process cannot be waited for again, so the stored status answers later calls.
  if (status >= 0) return true;
  // waitpid() with -1 would take any child, Xvfb included.
  if (pid <= 0) return false;
  int st;
  if (waitpid(pid, &st, WNOHANG) != pid) return false;
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

bool App::waitExit(std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (exited()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return exited();
}

std::string App::out() const { return readFile(dir + "/.stdout"); }
std::string App::err() const { return readFile(dir + "/.stderr"); }

std::vector<std::string> App::launches() const {
  std::vector<std::string> lines;
  std::istringstream in(readFile(dir + "/.launches"));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

void App::click(int x, int y, unsigned button) {
  int rx, ry;
  Window child;
  // XTest moves the pointer in root coordinates, so the window's point is translated first. The
  // events then pass through the server like real input and go to whichever window lies on top
  // there.
  XTranslateCoordinates(d, win, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, 0);
  XTestFakeButtonEvent(d, button, True, 0);
  XTestFakeButtonEvent(d, button, False, 0);
  XSync(d, False);
}

void App::key(KeySym sym, bool shift) {
  // A keycode names a key, not a character, so capitals and shifted signs need Shift held around
  // it.
  KeyCode code = XKeysymToKeycode(d, sym);
  KeyCode sh = XKeysymToKeycode(d, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(d, sh, True, 0);
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  if (shift) XTestFakeKeyEvent(d, sh, False, 0);
  XSync(d, False);
}

void App::chord(KeySym modifier, KeySym sym) {
  KeyCode held = XKeysymToKeycode(d, modifier);
  XTestFakeKeyEvent(d, held, True, 0);
  key(sym);
  XTestFakeKeyEvent(d, held, False, 0);
  XSync(d, False);
}

void App::type(const std::string& s) {
  // The two strings run in parallel, by the US layout: ':' at index 16 is typed as Shift with ';'
  // at index 16 of plain. Other characters serve as their own keysym, since Latin-1 keysyms equal
  // the character codes.
  static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
  static const std::string plain = "`1234567890-=[]\\;',./";
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') key(static_cast<KeySym>(c - 'A' + 'a'), true);
    else if (auto p = shifted.find(c); p != std::string::npos) key(static_cast<KeySym>(plain[p]), true);
    else key(static_cast<KeySym>(static_cast<unsigned char>(c)));
  }
}

unsigned long App::pixel(int x, int y) {
  XImage* img = XGetImage(d, win, x, y, 1, 1, AllPlanes, ZPixmap);
  // A value above 0xFFFFFF, which no masked pixel can equal.
  if (!img) return ~0UL;
  unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

int App::countColour(int x, int y, int w, int h, unsigned long rgb) {
  // The rectangle is in window pixels and must lie inside the window, or the server answers with
  // an error.
  XImage* img = XGetImage(d, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img) return 0;
  int n = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) n += (XGetPixel(img, i, j) & 0xFFFFFF) == rgb;
  XDestroyImage(img);
  return n;
}

void App::closeWindow() {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = win;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // The message a window manager sends for its close button, made here by hand. It only asks;
  // waitExit() tells whether the program ended.
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, win, False, NoEventMask, &e);
  XSync(d, False);
}

std::string App::title() {
  char* n = nullptr;
  std::string t;
  if (XFetchName(d, win, &n) && n) {
    t = n;
    XFree(n);
  }
  return t;
}

void App::geometry(int& w, int& h) {
  XWindowAttributes a;
  XGetWindowAttributes(d, win, &a);
  w = a.width;
  h = a.height;
}

void demoStore(App& a) {
  // The constructor has already made a plain store, so its files are removed before the demo one
  // is made; a file that is missing is no error for fs::remove.
  for (const char* f : {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath,
                        "db/contacts.keys", "key/keytarg1.dat"})
    fs::remove(a.path(f));
  std::string cmd = std::string(QB_INIT) + " --demo '" + a.dir + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("quorbanel-init --demo failed");
}

void emptyStore(App& a) {
  // Records are 2048 bytes long and record 1 begins at offset 2048, so this file holds only the
  // block before it and NEW makes record 1.
  writeFile(a.path(kRecordPath), std::string(2048, '\0'));
  for (const char* ix : kIndexPaths) writeFile(a.path(ix), std::string(32, '\0'));
  writeFile(a.path(kDeletedPath), std::string(4, '\0'));
}

void inStore(App& a, const std::function<void()>& fn) {
  // The working directory belongs to the whole process, so relative paths in fn resolve inside the
  // store until it is set back.
  fs::path back = fs::current_path();
  fs::current_path(a.dir);
  fn();
  fs::current_path(back);
}

std::string xclipOut(const std::string& args) {
  // args reaches the shell unquoted and may hold several options. Error text joins the result, and
  // the timeout ends a wait on a selection owner that does not answer.
  std::string cmd = "DISPLAY=" + display() + " timeout 5 xclip -o " + args + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool waitFor(App& app, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    // Asked before exited(), so a condition met by the program's last act still counts; after an
    // exit there is nothing more to wait for. The final call covers a change during the last
    // sleep.
    if (done()) return true;
    if (app.exited()) return false;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}
}  // namespace e2e
