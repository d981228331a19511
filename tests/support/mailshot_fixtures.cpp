#include "tests/support/mailshot_fixtures.h"

#include <unistd.h>

#include <cstdio>

#include "shell/shell.h"
#include "store/storefiles.h"
#include "tabs/letters/letters.h"
#include "tabs/letters/output.h"
#include "tabs/tabs.h"
#include "tests/support/letters_fixtures.h"

bool generateMailshot(const std::string& dir, const std::vector<int32_t>& records, bool merge, const std::string& to,
                      int list) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) return false;
  const std::string digit(1, static_cast<char>('0' + list));
  writeList("geo/geolst" + digit + ".dat", records);
  registerTabs();
  loadAtStart();
  letterChoices[0] = 1;          // TEXT 0
  letterChoices[1] = 1 << list;  // the region list
  letterChoices[2] = 0;
  letterChoices[3] = 1;  // BMAIL
  lettersLitButtons = merge ? 2 : 0;
  generateOutput();
  closeStoreFiles();
  bool ok = std::rename(("targets/bmail" + digit + "N.txt").c_str(), to.c_str()) == 0;
  return chdir(cwd) == 0 && ok;
}
