#include "store/sender.h"

#include <algorithm>
#include <string>
#include <vector>

#include "store/create.h"
#include "store/namelines.h"
#include "store/store.h"
#include "store/storeio.h"

bool senderToFill(const Store& store) {
  if (!recordIsLive(store, kSenderRecord)) return false;
  std::string lines[kNameLines];
  readFormLines(store, kSenderRecord, lines);
  for (int n = 0; n < kNameLines; ++n)
    if (senderLineToFill(n) && lines[n] == kSenderPlaceholder[n]) return true;
  return false;
}

bool senderUntouched(const Store& store) {
  if (!recordIsLive(store, kSenderRecord)) return false;
  std::vector<unsigned char> slot(kSlot);
  if (storeRead(store, StoreFile::kRecords, slot.data(), kSlot, recordAt(kSenderRecord)) != kSlot) return false;
  for (int n = 0; n < kNameLines; ++n) {
    const unsigned char* line = slot.data() + nameLineAt(n);
    if (std::string_view(reinterpret_cast<const char*>(line + 1), line[0]) != kSenderPlaceholder[n]) return false;
  }
  return std::all_of(slot.begin() + kProfileDateAt, slot.begin() + kNewRecordClearedTo,
                     [](unsigned char b) { return b == 0; });
}
