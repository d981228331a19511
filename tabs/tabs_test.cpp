// Every tab drawn at scale 2 and 3: the screen layer's recording of the pages, and of
// clicks and typing on them, is the scale-1 recording with every coordinate, size and
// clip rectangle multiplied by the scale, call for call, with the same colours and texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shell/buttons.h"
#include "shell/keyboard.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
// The tabs one after the other on the demo store, with clicks that draw more: a typed
// name line, a trawl, a key, a diary entry, regions and their statistics, a target
// profile, the letters' lists, an integrity check.
struct Step {
  int tab;
  std::vector<std::pair<int, int>> clicks;
  std::string typed;
};
const Step kSteps[] = {
    {0, {{130, 85}}, "Zo\xEB"},
    {0, {{420, 326}}, "Ltd"},
    {1, {{60, 122}, {60, 139}}, ""},
    {2, {{60, 95}}, ""},
    {3, {{250, 95}}, ""},
    {4, {{60, 70}, {392, 370}}, ""},
    {5, {{164, 370}, {60, 122}}, ""},
    {6, {{50, 90}, {107, 90}, {107, 370}}, ""},
    {7, {{50, 62}}, ""},
};

// Starts the shell on a fresh demo store at the scale; afterStep is called with each
// step and what it drew.
void walkTabs(int scale, const std::function<void(const Step&, const std::vector<Op>&)>& afterStep) {
  Workdir w;
  std::string demo = w.path("demo");
  EXPECT_EQ(std::system((std::string(QB_INIT) + " --demo '" + demo + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(chdir(demo.c_str()), 0);
  setenv("QUORBANEL_HELP_URL", "file:///help/", 1);
  shellApp().settings = readSettings();
  screenScale = scale;
  startShell();
  for (const Step& s : kSteps) {
    size_t from = recorded.size();
    click(30 + 57 * s.tab, 25);
    for (auto [x, y] : s.clicks) click(x, y);
    type(s.typed);
    press(0xff0d);  // Return
    afterStep(s, std::vector<Op>(recorded.begin() + static_cast<long>(from), recorded.end()));
  }
  screenScale = 1;
}

std::vector<Op> drawEveryTab(int scale) {
  walkTabs(scale, [](const Step&, const std::vector<Op>&) {});
  return recorded;
}

// The drawing of drawEveryTab made in a child process, which starts from the state a
// program starts from (the tabs keep lit buttons and selections in memory).
std::vector<Op> drawnByNewProgram(int scale) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    FILE* out = fdopen(fds[1], "w");
    for (const Op& op : drawEveryTab(scale))
      std::fprintf(out, "%d %lu %d %d %d %d %d %d %d %d %zu:%s\n", op.kind, op.colour, op.x, op.y, op.w, op.h,
                   op.clip.x, op.clip.y, op.clip.w, op.clip.h, op.s.size(), op.s.c_str());
    std::fclose(out);
    _exit(0);
  }
  close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  std::vector<Op> ops;
  for (;;) {
    Op op{};
    int kind = 0;
    size_t len = 0;
    if (std::fscanf(in, "%d %lu %d %d %d %d %d %d %d %d %zu:", &kind, &op.colour, &op.x, &op.y, &op.w, &op.h,
                    &op.clip.x, &op.clip.y, &op.clip.w, &op.clip.h, &len) != 11)
      break;
    op.kind = static_cast<Op::Kind>(kind);
    op.s.resize(len);
    if (len && std::fread(op.s.data(), 1, len, in) != len) break;
    std::fgetc(in);  // the line end
    ops.push_back(op);
  }
  std::fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return ops;
}
}  // namespace

TEST(Scale, EveryTabDrawsTheScaleOneCallsScaled) {
  std::vector<Op> one = drawnByNewProgram(1);
  ASSERT_GT(one.size(), 2000u);
  for (int k : {2, 3}) {
    SCOPED_TRACE(k);
    std::vector<Op> scaled = drawnByNewProgram(k);
    ASSERT_EQ(scaled.size(), one.size());
    int clipped = 0;
    for (size_t i = 0; i < one.size(); ++i) {
      const Op& a = one[i];
      const Op& b = scaled[i];
      SCOPED_TRACE(std::to_string(i) + " " + a.s);
      ASSERT_EQ(b.kind, a.kind);
      ASSERT_EQ(b.colour, a.colour);
      ASSERT_EQ(b.s, a.s);
      ASSERT_EQ(std::vector<int>({b.x, b.y, b.w, b.h, b.clip.x, b.clip.y, b.clip.w, b.clip.h}),
                std::vector<int>(
                    {k * a.x, k * a.y, k * a.w, k * a.h, k * a.clip.x, k * a.clip.y, k * a.clip.w, k * a.clip.h}));
      clipped += a.clip.w > 0;
    }
    EXPECT_GT(clipped, 0);  // the message line's texts, cut to its rectangle
  }
}

// Every page, at every scale, draws nothing where its message line is, however its
// clicks redraw it: no button lies under a message, and no redraw covers one. Only the
// page's clearing and the line's own calls reach it.
TEST(MessageLine, NoPageDrawsWhereItsMessageLineIs) {
  for (int k : {1, 2, 3}) {
    walkTabs(k, [k](const Step& s, const std::vector<Op>& ops) {
      SCOPED_TRACE("scale " + std::to_string(k) + ", tab " + std::to_string(s.tab));
      ScreenRect page = messageLine();
      ScreenRect line = {page.x * k, page.y * k, page.w * k, page.h * k};
      EXPECT_EQ(page.y, s.tab == 0 || s.tab == 7 ? 366 : 383);
      for (const Op& op : ops) {
        bool pageClear = op.kind == Op::Fill && op.colour == kBlack && op.x == 24 * k && op.y == 55 * k;
        bool lineClear = op.kind == Op::Fill && op.x == line.x && op.y == line.y && op.w == line.w && op.h == line.h;
        bool lineText = op.kind == Op::Text && op.clip.x == line.x && op.clip.y == line.y;
        if (pageClear || lineClear || lineText) continue;
        EXPECT_FALSE(drawsInto(op, line)) << op.kind << " at " << op.x << "," << op.y << " " << op.s;
      }
    });
  }
}

// Every button of every page has a key of its own, and the help page lists them: one
// row per page, each button's key and label.
TEST(Keyboard, EveryButtonHasAKeyAndTheHelpPageListsThem) {
  AppState app;
  registerTabs(app);
  std::string help = readFile(QB_SOURCE_DIR "/data/help/qrbn.html");
  for (const Tab& t : app.tabs) {
    SCOPED_TRACE(t.label);
    ASSERT_NE(t.buttons, nullptr);
    std::span<const KeyedButton> page = t.buttons();
    ASSERT_FALSE(page.empty());
    std::string row = std::string("<tr><td>") + t.label + "</td><td>";
    std::string keys;
    for (size_t i = 0; i < page.size(); ++i) {
      char k = buttonKey(page, i);
      ASSERT_NE(k, 0) << page[i].label;
      EXPECT_EQ(keys.find(k), std::string::npos) << k << " twice";
      keys += k;
      std::string_view label = page[i].label;
      label.remove_prefix(std::min(label.find_first_not_of(' '), label.size()));
      label.remove_suffix(label.size() - 1 - label.find_last_not_of(' '));
      row +=
          std::string(i ? ", " : "") + "<kbd>" + static_cast<char>(std::toupper(k)) + "</kbd> " + std::string(label);
    }
    row += "</td></tr>";
    EXPECT_NE(help.find(row), std::string::npos) << row;
  }
}

// F1 to F8 make the tabs current; Alt with a button's key presses it as a click does.
TEST(Keyboard, FunctionKeysSwitchTabsAndAltPressesButtons) {
  Workdir w;
  writeEmptyStore();
  AppState& app = startShell();
  showCurrentTab(app);
  for (int i : {7, 2, 0, 5, 1, 6, 3, 4}) {
    typeKey(app, XK_F1 + static_cast<unsigned long>(i), XK_F1 + static_cast<unsigned long>(i), 0, {});
    EXPECT_EQ(app.tab, i);
  }
  typeKey(app, XK_F1, XK_F1, 0, {});
  EXPECT_EQ(app.store->recordCount, 0);
  typeKey(app, XK_n, XK_n, Mod1Mask, {'n'});  // NEW
  EXPECT_EQ(app.store->recordCount, 1);
  typeKey(app, XK_W, XK_w, Mod1Mask | ShiftMask, {'W'});  // no ADDRESS button has W: nothing
  typeKey(app, 0x6d4 /* Cyrillic_te, where n is in the first layout */, XK_n, Mod1Mask, {0x442});
  EXPECT_EQ(app.store->recordCount, 2);
  EXPECT_EQ(app.record, 2);
  type("Acme");  // into the new record's Company Name, which NEW opened
  typeKey(app, XK_Tab, XK_Tab, 0, {'\t'});
  EXPECT_EQ(app.editor.openRow, 1);  // saved, and the next line open
  typeKey(app, XK_ISO_Left_Tab, XK_Tab, ShiftMask, {'\t'});
  EXPECT_EQ(app.editor.openRow, 0);
  EXPECT_EQ(std::string(app.editor.buffer, app.editor.length), "Acme");
}
