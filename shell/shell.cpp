#include "shell/shell.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "shell/editor.h"
#include "shell/message.h"
#include "shell/screen.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/map.h"
#include "store/notify.h"
#include "store/record.h"
#include "store/storefiles.h"
#include "store/keys.h"
#include "tabs/regions/regions.h"

int TB = 0;
int mX = 0, mY = 0;
int KS = 0;
int KA = 0;
int sY = 0, sM = 0, sD = 0;

namespace {
struct Tab { const char* label; int len; int offset; void (*show)(); void (*click)(); };
constexpr Tab kTabs[8] = {  // label      len offset page    clicks
    {"ADDRESS", 7, 0, T0show, MT0}, {"PROFILE", 7, 0, T1show, MT1},
    {"DIARY", 5, 5, T2show, MT2},   {"DATA", 4, 8, T3show, MT3},
    {"REGIONS", 7, 0, T4show, MT4}, {"TARGETS", 7, 0, T5show, MT5},
    {"LETTERS", 7, 0, T6show, MT6}, {"MAINT", 5, 5, T7show, MT7},
};
constexpr int kTabX = 24, kTabPitch = 57, kTabY = 17, kTabW = 53, kTabH = 21;
static_assert(kTabX + 7 * kTabPitch + kTabW <= 500, "tab bar fits the window");
}  // namespace

void setToday() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  sY = t.tm_year + 1900;
  sM = t.tm_mon + 1;
  sD = t.tm_mday;
}

void startFail(const char* file, const char* problem, bool missing) {
  std::fprintf(stderr, "%s %s%s\n", file, problem, missing ? "; quorbanel-init DIR makes a working directory" : "");
  if (XD) XCloseDisplay(XD);
  XD = nullptr;
  std::exit(1);
}

void showStoreNote(StoreNote note) {
  switch (note) {
    case StoreNote::kExactMatch: case StoreNote::kNearestMatch: case StoreNote::kHitTop: case StoreNote::kHitBottom:
      if (TB == 0) showMsg(kMsgExact + static_cast<int>(note));
      break;
    case StoreNote::kIndexCorrupt: showMsg(kMsgCorrupt); break;
    case StoreNote::kStoreFull: showMsg(kMsgFull); break;
  }
}

void initLoad() {
  setStoreListener(showStoreNote);
  FILE* m = std::fopen("maps/uk.map", "rb");
  if (!m) startFail("maps/uk.map", "is missing or cannot be opened");
  bool whole = readMap(m);
  std::fclose(m);
  if (!whole) startFail("maps/uk.map", "is shorter than 7352 bytes");
  T4load();
  T4get();
  OpenFailure failure;
  if (!openStoreFiles(&failure)) startFail(failure.file, failure.problem, failure.missing);
}

void showTab() {
  PN = 0;
  PE = -1;
  KE = -1;
  LN = -1;
  colour(kBlack);
  fill(24, 55, 453, 380);
  colour(kPanel);
  for (int i = 0; i < 8; ++i) fill(kTabX + kTabPitch * i, kTabY, kTabW, kTabH);
  for (int i = 0; i < 8; ++i) {
    colour(i == TB ? kText : kLabel);
    text(30 + kTabPitch * i + kTabs[i].offset, 32, kTabs[i].label, kTabs[i].len);
  }
  kTabs[TB].show();
}

void MEH() {
  if (mY >= kTabY && mY <= kTabY + 20) {
    for (int i = 0; i < 8; ++i) {
      if (mX >= kTabX + kTabPitch * i && mX <= 76 + kTabPitch * i) {
        TB = i;
        showTab();
        return;
      }
    }
    return;
  }
  kTabs[TB].click();
}
