// End-to-end harness: one Xvfb per test binary, the real program started in a fresh
// working directory made by quorbanel-init, input through XTest, pixels read back.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {
using namespace std::chrono_literals;

// The display of this binary's Xvfb (":N"), started on first use, stopped at exit.
const std::string& display();

struct App {
  std::string dir;  // the working directory (absolute)
  pid_t pid = -1;
  int status = -1;       // exit status once the program has ended; 128 + signal when killed
  Display* d = nullptr;  // the harness's own connection to the Xvfb
  Window win = 0;
  std::string program = QB_PROGRAM;  // the binary start() runs
  std::vector<std::string> args;     // its arguments

  // Makes a working directory with quorbanel-init; `prepare` may change it before the
  // program starts. The outside programs are replaced by recorders (see launches()).
  explicit App(std::function<void(App&)> prepare = {});
  ~App();  // ends the program if it still runs and removes the directory
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Starts the program with extra environment entries ("NAME=value"; "NAME=" removes
  // NAME). With waitWindow it waits until the window is mapped and the tab bar drawn.
  bool start(const std::vector<std::string>& env = {}, bool waitWindow = true);
  // Waits until the window is mapped, and with tabBar until the tab bar is drawn too
  // (which the program does once it has opened the store).
  bool waitShown(bool tabBar);
  bool exited();  // reaps without waiting
  bool waitExit(std::chrono::milliseconds limit = 10s);
  std::string path(const std::string& rel) const { return dir + "/" + rel; }
  std::string out() const;  // what the program wrote to standard output
  std::string err() const;  // and to standard error

  // Each start of an outside program as one line: "browser ARG", "editor ARG", "office ARG".
  std::vector<std::string> launches() const;

  void click(int x, int y, unsigned button = 1);  // window coordinates
  void key(KeySym sym, bool shift = false);
  void chord(KeySym modifier, KeySym sym);  // sym pressed while a modifier key (XK_Control_L ...) is held
  void type(const std::string& s);          // capitals are typed with Shift
  unsigned long pixel(int x, int y);        // 0xRRGGBB at window coordinates
  int countColour(int x, int y, int w, int h, unsigned long rgb);  // pixels of that colour in the rectangle
  void closeWindow();                                              // the window manager's delete request
  std::string title();
  void geometry(int& w, int& h);
};

// `prepare`s for App: the working directory holds the demo store instead of the new one
// quorbanel-init makes (record 1, the sender, with its placeholders), or an empty store
// (each store file only its header), as a store of another build may be.
void demoStore(App& a);
void emptyStore(App& a);

// Runs fn with the program's working directory as the current directory, for the
// fixture writers of tests/support, which write relative to it.
void inStore(App& a, const std::function<void()>& fn);

// What `xclip -o ARGS` prints on this binary's display (a selection as another program
// reads it).
std::string xclipOut(const std::string& args);

// Polls done() every 10 ms until it holds or the limit passes; false when the limit
// passed or the program ended first.
bool waitFor(App& app, const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);
}  // namespace e2e
