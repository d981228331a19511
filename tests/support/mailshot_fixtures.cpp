#include "tests/support/mailshot_fixtures.h"

#include <unistd.h>

#include <cstdio>

#include "shell/shell.h"
#include "tabs/letters/letters.h"
#include "tabs/letters/output.h"
#include "tabs/tabs.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/workdir.h"

bool generateMailshot(const std::string& dir, const std::vector<int32_t>& records, bool merge,
                      const std::string& to) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) return false;
  writeList("geo/geolst1.dat", records);
  registerTabs();
  loadAtStart(testFs());
  letterChoices[0] = 1;       // TEXT 0
  letterChoices[1] = 1 << 1;  // region list 1
  letterChoices[2] = 0;
  letterChoices[3] = 1;  // BMAIL
  lettersLitButtons = merge ? 2 : 0;
  generateOutput();
  closeOpenStore();
  bool ok = std::rename("targets/bmail1N.txt", to.c_str()) == 0;
  return chdir(cwd) == 0 && ok;
}
