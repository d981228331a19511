#include "tests/support/mailshot_fixtures.h"

#include <unistd.h>

#include <cstdio>

#include "shell/shell.h"
#include "tabs/letters/letters.h"
#include "tabs/letters/output.h"
#include "tabs/tabs.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/workdir.h"

bool generateMailshot(const std::string& dir, const std::vector<int32_t>& records, bool merge, const std::string& to,
                      int list) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) return false;
  const std::string digit(1, static_cast<char>('0' + list));
  writeList("geo/geolst" + digit + ".dat", records);
  AppState app;
  TabPages pages;
  app.pages = &pages;
  registerTabs(app);
  loadAtStart(app, testFs());
  LettersPage& letters = pages.letters;
  letters.choices[0] = 1;          // TEXT 0
  letters.choices[1] = 1 << list;  // the region list
  letters.choices[2] = 0;
  letters.choices[3] = 1;  // BMAIL
  letters.litButtons = merge ? 2 : 0;
  generateOutput(*app.store, letters);
  closeOpenStore(app);
  bool ok = std::rename(("targets/bmail" + digit + "N.txt").c_str(), to.c_str()) == 0;
  return chdir(cwd) == 0 && ok;
}
