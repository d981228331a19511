// Record 1, the sender record: the user's own business, whose contact name and job
// title close every merged letter and whose lines head quorbanel-print's letters.
// quorbanel-init makes it with the placeholders below, which stay visible (in the form,
// on the letters) until the user types over them, and the import never writes a
// contact into it.
#pragma once
#include <string_view>

#include "store/layout.h"

struct Store;

constexpr int kSenderRecord = 1;

// The lines of the sender record of a new store; "" for a line that is left empty.
constexpr std::string_view kSenderPlaceholder[kNameLines] = {
    "YOUR BUSINESS", "SENDER",         "", "Your street", "Your town", "", "", "", "", "", "",
    "Your name",     "Your job title", ""};
// The placeholders that say a line is still to be filled in: all but the search code,
// which may well stay "SENDER".
constexpr bool senderLineToFill(int n) { return n != kSearchCodeLine && !kSenderPlaceholder[n].empty(); }

// Whether record 1 is live and one of its lines still holds the placeholder to fill in.
bool senderToFill(const Store& store);
// Whether record 1 is live and just as quorbanel-init made it without options: every
// line its placeholder and nothing in its profile, diary or data values.
bool senderUntouched(const Store& store);
