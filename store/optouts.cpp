#include "store/optouts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "store/layout.h"
#include "store/storeio.h"

namespace {
// The letters of a name in lower case, nothing else.
std::string folded(std::string_view s) {
  std::string f;
  for (char c : s)
    if (std::isalpha(static_cast<unsigned char>(c)))
      f += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return f;
}

// The text of a keys-file slot when its length byte is within limit; false at the end of
// the bytes or past the limit, which ends the list being read.
bool slotText(const unsigned char* keys, size_t n, long at, int limit, std::string_view* text) {
  if (at < 0 || static_cast<size_t>(at) >= n) return false;
  int len = keys[at];
  if (len > limit) return false;
  size_t end = std::min(n, static_cast<size_t>(at) + 1 + static_cast<size_t>(len));
  *text = std::string_view(reinterpret_cast<const char*>(keys) + at + 1, end - static_cast<size_t>(at) - 1);
  return true;
}
}  // namespace

bool isOptOutKeyName(std::string_view n) {
  while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  std::string_view want = kOptOutKeyName;
  if (n.size() != want.size()) return false;
  for (size_t i = 0; i < n.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(n[i])) != std::tolower(static_cast<unsigned char>(want[i])))
      return false;
  return true;
}

int optOutOfValueName(std::string_view name) {
  std::string f = folded(name);
  if (f.empty()) return -1;
  for (int v = 0; v < 4; ++v)
    if (f == folded(kOptOutValueNames[v])) return v;
  return -1;
}

bool OptOuts::slotRefuses(const unsigned char* slot, Medium m) const {
  if (key < 0) return false;
  const unsigned char* w = slot + kValueWords + 2 * key;
  return refuses(static_cast<unsigned>(w[0] << 8 | w[1]), m);
}

bool OptOuts::slotRefusesAny(const unsigned char* slot, unsigned media) const {
  for (int m = 0; m < kMedia; ++m)
    if ((media >> m & 1) && slotRefuses(slot, static_cast<Medium>(m))) return true;
  return false;
}

OptOuts optOutsOfKeys(const unsigned char* keys, size_t n) {
  OptOuts o;
  for (int k = 0; k < kKeyCount && o.key < 0; ++k) {
    std::string_view name;
    if (!slotText(keys, n, keyNameAt(k), kKeyNameLengthLimit, &name)) break;
    if (isOptOutKeyName(name)) o.key = k;
  }
  if (o.key < 0) return o;
  for (int v = 0; v < kValuesPerKey; ++v) {
    std::string_view name;
    if (!slotText(keys, n, keyValueAt(o.key, v), kKeyValueLengthLimit, &name)) break;
    int which = name.empty() ? -1 : optOutOfValueName(name);
    if (which < 0 || o.value[which] >= 0) continue;
    o.value[which] = v;
    if (which == kObjected) {
      for (unsigned& r : o.refusing) r |= 1u << v;
    } else {
      o.refusing[which] |= 1u << v;
    }
  }
  return o;
}

OptOuts readOptOuts(const Store& store) {
  std::vector<unsigned char> keys(static_cast<size_t>(kKeysBytes));
  long n = storeRead(store, StoreFile::kKeys, keys.data(), kKeysBytes, 0);
  return optOutsOfKeys(keys.data(), static_cast<size_t>(n < 0 ? 0 : n));
}
