#include "shell/shell.h"

#include <X11/Xlib.h>
#include <sys/file.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "shell/editor.h"
#include "shell/screen.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tabs/address/map.h"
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

// Opens a store file in update mode or stops start-up naming it. The descriptor is
// closed on exec so that started programs neither hold the store nor its lock.
FILE* openStore(const char* path) {
  FILE* f = std::fopen(path, "rb+e");
  if (!f) startFail(path, "is missing or cannot be opened");
  return f;
}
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

void initLoad() {
  FILE* m = std::fopen("maps/uk.map", "rb");
  if (!m) startFail("maps/uk.map", "is missing or cannot be opened");
  bool whole = readMap(m);
  std::fclose(m);
  if (!whole) startFail("maps/uk.map", "is shorter than 7352 bytes");
  T4load();
  T4get();
  FR = openStore("db/contacts.nad");
  // Two copies writing one store would corrupt it: the second one stops here.
  if (flock(fileno(FR), LOCK_EX | LOCK_NB) != 0) startFail("db/contacts.nad", "is in use by another copy of the program", false);
  std::fseek(FR, 0, SEEK_SET);
  RD = getInt(FR);
  FN = openStore("db/contacts.name");
  std::fseek(FN, 0, SEEK_SET);
  IX = getInt(FN);
  FX = FN;
  FP = openStore("db/contacts.post");
  FC = openStore("db/contacts.fone");
  FD = openStore("db/contacts.del");
  std::fseek(FD, 0, SEEK_SET);
  DL = getInt(FD);
  FI[0] = FN;
  FI[1] = FP;
  FI[2] = FC;
  FK = openStore("db/contacts.keys");
  if (fileLength(FK) < kKeysBytes) startFail("db/contacts.keys", "is shorter than 9216 bytes");
  getNR();
  getNI();
  getND();
}

void closeFiles() {
  for (FILE** f : {&FR, &FN, &FP, &FC, &FD, &FK}) {
    if (*f) std::fclose(*f);
    *f = nullptr;
  }
  FX = nullptr;
  FI[0] = FI[1] = FI[2] = nullptr;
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
