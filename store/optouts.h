// Opt-outs: the profile key named "Opt-outs" marks what a person refused, each by one of
// its values: "No post", "No phone", "No e-mail", or "Objected", which refuses all three.
// Every output of a medium (the LETTERS tab's lists and mailshots, the exports, the print)
// leaves out the records that refused it. A store whose keys file has no key of that
// name has no opt-outs, and every output is what it would be without them.
#pragma once
#include <cstddef>
#include <string_view>

struct Store;

// The media an output reaches a person by.
enum class Medium { kPost = 0, kPhone = 1, kEmail = 2 };
constexpr int kMedia = 3;

// The key's name and the names of its values, as quorbanel-init ships them.
constexpr const char* kOptOutKeyName = "Opt-outs";
constexpr const char* kOptOutValueNames[] = {"No post", "No phone", "No e-mail", "Objected"};
constexpr int kObjected = 3;  // the value that refuses every medium

// Whether a key name is that of the opt-out key: "Opt-outs" in any case, without the
// blanks around it.
bool isOptOutKeyName(std::string_view name);
// The opt-out a value name stands for, by kOptOutValueNames (0 no post .. 3 objected) in
// any case and ignoring blanks and hyphens ("No email" is "No e-mail"); -1 for none.
int optOutOfValueName(std::string_view name);

// The store's opt-out key and which of its value bits refuse which medium.
struct OptOuts {
  int key = -1;                     // the key named "Opt-outs"; -1 when the store has none
  int value[4] = {-1, -1, -1, -1};  // the value number of each opt-out of kOptOutValueNames, -1 where it has none
  unsigned refusing[kMedia] = {};   // per medium, the value bits that refuse it ("Objected" in each)
  bool any() const { return key >= 0; }
  // Whether a record whose value word of the key is `word` refused medium m.
  bool refuses(unsigned word, Medium m) const { return key >= 0 && (word & refusing[static_cast<int>(m)]); }
  // The same for a record slot as the record file holds it (at least the value words).
  bool slotRefuses(const unsigned char* slot, Medium m) const;
  // Whether it refused any of the media whose bits (1 << Medium) are set.
  bool slotRefusesAny(const unsigned char* slot, unsigned media) const;
};

// The opt-outs of a keys file's bytes (as much of it as there is), read as the PROFILE
// tab reads the names: a name whose length byte is above the list's limit ends the list.
OptOuts optOutsOfKeys(const unsigned char* keys, size_t n);
// The same from the store's open keys file.
OptOuts readOptOuts(const Store& store);
