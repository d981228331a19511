// The identity file "db/contacts.id" beside the store: which store this is, and the state
// number that a sealed journal must name to be put back onto it. Its layout is in
// store/layout.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "store/layout.h"

class StoreFs;

struct StoreIdentity {
  std::array<unsigned char, kIdentityLength> id{};  // all zero: no identity
  uint64_t state = 0;                               // drawn afresh at each seal of a journal
  bool known() const;
  bool sameStore(const StoreIdentity& other) const { return id == other.id; }
};

enum class IdentityRead {
  kFound,
  kMissing,  // no file: a store made before stores had an identity
  kDamaged,  // too short, or not an identity file's bytes
  kFailed,   // there, but it cannot be read (errno), or it is no regular file
};
// Reads the identity file at path (never through a link, never blocking on a pipe).
IdentityRead readIdentity(StoreFs& fs, const std::string& path, StoreIdentity* identity);

// A new identity: random bytes from the seam (never all zero), state number 0.
StoreIdentity newIdentity(StoreFs& fs);
// The 32 bytes of the file.
std::string identityBytes(const StoreIdentity& identity);
// Writes the file whole in place, making it when it is missing (then its folder is
// synced too), and syncs it; false with errno on a failure.
bool writeIdentity(StoreFs& fs, const std::string& path, const StoreIdentity& identity);
// The identity as 32 hexadecimal digits, for messages.
std::string identityText(const StoreIdentity& identity);
