// Regression tests of store faults that the model test and the fuzz targets found.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "tests/support/fixtures.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {
// A new or edited key that begins another key (NEW before NEWTON) sorts before it: the
// insertion search compares whole keys, so the index stays in order.
TEST(MendedStore, AKeyThatBeginsAnotherGoesBeforeIt) {
  struct Case {
    const char* what;
    FormOp op;  // on record 3
  };
  const Case cases[] = {
      {"NEW beside NEWTON", {FormOp::New, 0, ""}},
      {"search code AB beside ABC", {FormOp::Edit, 1, "AB"}},
      {"post code NE beside NEW", {FormOp::Edit, 6, "NE"}},
      {"phone 000 beside 0000", {FormOp::Edit, 7, "000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeStore({rec("NEWTON", "NEW", "0000"), rec("ABC", "NEWA", "10000"), rec("ZED", "ZZ", "5")});
    startShell();
    rd = 3;
    runOp(c.op);
    StoreView s = readStore();
    EXPECT_EQ(joined(storeProblems(s)), "");
  }
}
}  // namespace
