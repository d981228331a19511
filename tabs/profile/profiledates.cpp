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

namespace {
constexpr int kEtX = 375, kEtW = 105;  // elapsed-time text start and area width
constexpr int kEtCap = 999999;         // longer spans are shown as 0 days
constexpr int kCycleYears = 400;       // the leap years' pattern: 97 of them in any 400 years
constexpr long kCycleDays = 365L * kCycleYears + 97;
}  // namespace

bool computeElapsed(Date date, Date today, int& days) {
  if (date.year < 999 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
    return false;
  days = 0;
  long d1 = date.year * 65536L + date.month * 256L + date.day;
  long d2 = today.year * 65536L + today.month * 256L + today.day;
  if (d1 == d2) return true;
  bool future = d1 > d2;
  const Date& from = future ? today : date;
  const Date& to = future ? date : today;
  int a = from.day, m = from.month, y = from.year;
  int b = to.day, n = to.month, z = to.year;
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
  days = static_cast<int>(future ? -et : et);
  return true;
}

int elapsedText(Date date, Date today, char* out, bool* future) {
  *future = false;
  int days = 0;
  if (!computeElapsed(date, today, days)) return -1;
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

void showElapsed(const AppState& app) {
  const Editor& ed = app.editor;
  colour(kPanel);
  fill(kEtX - 4, ed.fieldBaseline - 12, kEtW, 15);
  colour(kText);
  char t[16];
  bool future;
  int n = elapsedText(ed.date, app.today, t, &future);
  if (n < 0) {
    text(kEtX, ed.fieldBaseline, "?????", 5);
    return;
  }
  text(kEtX, ed.fieldBaseline, t, n);
  const char* word = future ? "hence" : "ago";
  text(kEtX + 6 + 6 * n, ed.fieldBaseline, word, static_cast<int>(std::strlen(word)));
}

void editProfileDate(AppState& app, EditAction action) {
  Editor& ed = app.editor;
  if (ed.openRow < 0) return;
  ed.openPanel = kProfileDatePanel;
  setupTypedField(app, action);
  clearField(ed);
  switch (action) {
    case kEditShow: loadDateField(ed, *app.store); break;
    case kEditOpen:
      drawFieldBox(ed);
      loadDateField(ed, *app.store);
      offerDatePlaceholder(ed);
      drawCursor(ed);
      ed.pendingEdit = -1;  // just read: nothing pending
      break;
    case kEditSave:
      if (keepOpenIfFailed(ed, saveDateField(ed, *app.store, app.record))) return;
      break;
    case kEditRebox:
      drawFieldBox(ed);
      drawCursor(ed);
      break;
    default: break;
  }
  showFieldText(ed, kText);
  showElapsed(app);
}
