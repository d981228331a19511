// Costs of the PROFILE, DIARY and DATA pages per event: drawing a page from disk, the
// elapsed-time count at its cap, and the diary shunts.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/dates.h"
#include "store/keys.h"
#include "tabs/data/data.h"
#include "tabs/diary/diary.h"
#include "tabs/profile/profiledates.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/profile_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
// A store of one record with every key and value named, every value word full and a
// full diary.
void fullRecord() {
  writeStoreWithRecords(1);
  for (int k = 0; k < 16; ++k) {
    writeKeysBytes(keyNameAt(k), keySlot("KEY " + std::to_string(k)));
    for (int v = 0; v < 16; ++v) writeKeysBytes(keyValueAt(k, v), keySlot("VALUE " + std::to_string(v)));
  }
  std::string words, diary;
  for (int k = 0; k < 16; ++k) words += be16(0xFFFF);
  writeRecordBytes(1, 456, words);
  for (int e = 0; e < 16; ++e) diary += diaryEntry(2020, 1, e + 1, std::string(59, 'd'));
  writeRecordBytes(1, 512, diary);
  setTodayTo(2024, 6, 15);
}

void BM_ElapsedTimeAtTheCap(benchmark::State& state) {
  const Date today = {.day = 15, .month = 6, .year = 2024};
  for (auto _ : state) {
    int days = 0;
    benchmark::DoNotOptimize(computeElapsed({.day = 31, .month = 12, .year = 9999}, today, days));
    benchmark::DoNotOptimize(days);
  }
}
BENCHMARK(BM_ElapsedTimeAtTheCap);

void BM_PageDraw(benchmark::State& state) {
  Workdir w;
  fullRecord();
  AppState& app = startShell();
  app.tab = static_cast<int>(state.range(0));
  for (auto _ : state) {
    clearRecorded();
    showCurrentTab(app);
  }
}
BENCHMARK(BM_PageDraw)->Arg(1)->Arg(2)->Arg(3)->ArgName("tab");

void BM_DiaryInsertThenDelete(benchmark::State& state) {
  Workdir w;
  fullRecord();
  AppState& app = startShell();
  DiaryPage& diary = shellPages().diary;
  app.tab = 2;
  showCurrentTab(app);
  app.editor.openRow = 0;
  deleteDiaryEntry(app, diary);  // 15 entries: room for one insertion
  for (auto _ : state) {
    app.editor.openRow = 0;
    insertDiaryEntry(app, diary);
    app.editor.openRow = 0;
    deleteDiaryEntry(app, diary);
    clearRecorded();
  }
}
BENCHMARK(BM_DiaryInsertThenDelete);
}  // namespace

BENCHMARK_MAIN();
