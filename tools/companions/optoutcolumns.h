// The columns of an imported CSV file that say what a person refused, as the usual
// exports of address books, CRMs and mailing-list services name them ("Email Opt Out",
// "Do Not Call", "Do Not Mail", "Unsubscribed", a GDPR or consent column saying no, a
// subscription status "unsubscribed"), and what a row says in them. The import ticks
// the store's "Opt-outs" key from them (store/optouts.h).
#pragma once
#include <string>
#include <vector>

#include "tools/companions/csv.h"
#include "tools/companions/source.h"

// What a row refused: bits of kOptOutValueNames' order (1 no post, 2 no phone, 4 no
// e-mail, 8 objected to all).
enum : unsigned { kRefusedPost = 1, kRefusedPhone = 2, kRefusedEmail = 4, kRefusedAll = 8 };

struct OptOutColumn {
  int column = 0;
  unsigned refuses = 0;  // what a cell that says so refuses
  enum Says { kYesRefuses, kNoRefuses, kStatus } says = kYesRefuses;
};

// The opt-out columns of a matched header: those that feed no name line, no profile
// column and name no other column's kind.
std::vector<OptOutColumn> findOptOutColumns(const Columns& cols);
// What a row refuses by those columns.
unsigned rowOptOuts(const CsvRow& row, const std::vector<OptOutColumn>& columns);
