// The one place that names every tab: each tab's page state, the tab table and the
// panel table.
#pragma once

#include "tabs/data/data.h"
#include "tabs/diary/diary.h"
#include "tabs/letters/letters.h"
#include "tabs/profile/profile.h"
#include "tabs/regions/regions.h"
#include "tabs/targets/targets.h"

// The page states of the tabs that keep one; main owns them beside the AppState, whose
// `pages` points here. ADDRESS and MAINT keep none of their own.
struct TabPages {
  ProfilePage profile;
  DiaryPage diary;
  DataPage data;
  RegionsPage regions;
  TargetsPage targets;
  LettersPage letters;
};

// Gives the app state the tab table and its editor the panel table; main calls it before
// start-up loading.
void registerTabs(AppState& app);
