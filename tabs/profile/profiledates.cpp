#include "tabs/profile/profiledates.h"

#include <cstdio>
#include <cstring>

#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "tabs/panels.h"
#include "tabs/profile/profile.h"

int elapsedDays = 0;

namespace {
constexpr int kEtX = 375, kEtW = 105;  // elapsed-time text start and area width
constexpr int kEtCap = 999999;         // longer spans are shown as 0 days
constexpr int kCycleYears = 400;       // the leap years' pattern: 97 of them in any 400 years
constexpr long kCycleDays = 365L * kCycleYears + 97;
}  // namespace

int computeElapsed() {
  const int dateDay = editDate.day, dateMonth = editDate.month, dateYear = editDate.year;
  if (dateYear < 999 || dateYear > 9999 || dateMonth < 1 || dateMonth > 12 || dateDay < 1 || dateDay > 31) return -1;
  elapsedDays = 0;
  long d1 = dateYear * 65536L + dateMonth * 256L + dateDay;
  long d2 = todayYear * 65536L + todayMonth * 256L + todayDay;
  if (d1 == d2) return 0;
  bool future = d1 > d2;
  int a = future ? todayDay : dateDay, m = future ? todayMonth : dateMonth, y = future ? todayYear : dateYear;
  int b = future ? dateDay : todayDay, n = future ? dateMonth : todayMonth, z = future ? dateYear : todayYear;
  long et = -a;
  for (;;) {
    if (m == n && y == z) {
      et += b;
      break;
    }
    // A whole year at a time while the end month is a year or more ahead (or is no month
    // at all): the count only grows, so the limits checked at the end of the year find
    // what checking them after each of its months would. A date far from today takes
    // a few hundred steps instead of tens of thousands.
    bool yearAhead = m >= 1 && m <= 12 && (n < 1 || n > 12 || (z - y) * 12L + (n - m) >= 12);
    // Four hundred years at once while the end month is that far ahead: the calendar
    // repeats every 400 years, so any 400 in a row hold the same days.
    bool cycleAhead = yearAhead && n >= 1 && n <= 12 && (z - y) * 12L + (n - m) >= 12L * kCycleYears;
    if (cycleAhead) {
      et += kCycleDays;
      y += kCycleYears;
    } else if (yearAhead) {
      et += 365 + (leapYear(m <= 2 ? y : y + 1) ? 1 : 0);  // the one February in these twelve months
      ++y;
    } else {
      et += monthDays(m, y);
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    if (et > kEtCap || y > 10000) {  // y > 10000 only when today itself is no valid date
      et = 0;
      break;
    }
  }
  elapsedDays = static_cast<int>(future ? -et : et);
  return 0;
}

int elapsedText(char* out, bool* future) {
  *future = false;
  if (computeElapsed() < 0) return -1;
  int days = elapsedDays;
  if (days < 0) {
    days = -days;
    *future = true;
  }
  double months = days / 30.4375;
  int n;
  if (days <= 89) n = std::snprintf(out, 16, "%5i days", days);
  else if (months < 25.0) n = std::snprintf(out, 16, "> %2i months", static_cast<int>(months));
  else n = std::snprintf(out, 16, "> %2i years", static_cast<int>(months / 12));
  return n < 0 ? 0 : n > 15 ? 15 : n;
}

void showElapsed() {
  colour(kPanel);
  fill(kEtX - 4, fieldBaseline - 12, kEtW, 15);
  colour(kText);
  char t[16];
  bool future;
  int n = elapsedText(t, &future);
  if (n < 0) {
    text(kEtX, fieldBaseline, "?????", 5);
    return;
  }
  text(kEtX, fieldBaseline, t, n);
  const char* word = future ? "hence" : "ago";
  text(kEtX + 6 + 6 * n, fieldBaseline, word, static_cast<int>(std::strlen(word)));
}

void editProfileDate(EditAction action) {
  if (openRow < 0) return;
  openPanel = kProfileDatePanel;
  setupTypedField(action);
  clearField();
  switch (action) {
    case kEditShow: loadDateField(); break;
    case kEditOpen:
      drawFieldBox();
      loadDateField();
      drawCursor();
      pendingEdit = -1;  // just read: nothing pending
      break;
    case kEditSave: saveDateField(); break;
    case kEditRebox:
      drawFieldBox();
      drawCursor();
      break;
    default: break;
  }
  showFieldText(kText);
  showElapsed();
}
