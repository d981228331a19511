#include "tools/companions/likeness.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "store/index.h"
#include "store/layout.h"
#include "tools/companions/text.h"

namespace {
constexpr const char* kRuleText[kLikenesses] = {"same phone number", "same e-mail address",
                                                "same postal code, similar company",
                                                "same postal code, similar contact"};

// Words a company or contact name is written with or without: dropped before comparing.
constexpr const char* kNoise[] = {"LTD",   "LIMITED", "PLC", "LLP", "THE", "AND",  "CO", "COMPANY", "INC",
                                  "GROUP", "UK",      "MR",  "MRS", "MS",  "MISS", "DR", "PROF",    "SIR"};

// Each ISO-8859-1 character as the capital letter or digit it is compared as (accents
// dropped), or a blank for anything else.
struct Fold {
  unsigned char to[256];
  Fold() {
    for (int c = 0; c < 256; ++c) {
      std::string code = deriveCode(std::string(1, static_cast<char>(c)));
      unsigned char f = code.size() == 1 ? static_cast<unsigned char>(code[0]) : ' ';
      to[c] = (f >= 'A' && f <= 'Z') || (f >= '0' && f <= '9') ? f : ' ';
    }
  }
};
const Fold kFold;

// Name line n of a slot, cut to the line's limit.
std::string_view line(const unsigned char* slot, int n) {
  const unsigned char* at = slot + nameLineAt(n);
  return {reinterpret_cast<const char*>(at + 1), static_cast<size_t>(std::min<int>(at[0], kLineLimits[n]))};
}
}  // namespace

const char* likenessText(Likeness rule) { return kRuleText[static_cast<int>(rule)]; }

std::string comparedName(std::string_view text) {
  std::string out;
  char word[32];
  int w = 0;
  auto endWord = [&] {
    if (w == 0) return;
    bool noise = false;
    for (const char* x : kNoise) noise |= std::strlen(x) == static_cast<size_t>(w) && std::memcmp(x, word, w) == 0;
    if (!noise) {
      if (!out.empty()) out += ' ';
      out.append(word, w);
    }
    w = 0;
  };
  for (size_t i = 0; i < text.size() && text[i] != '#'; ++i) {
    unsigned char f = kFold.to[static_cast<unsigned char>(text[i])];
    if (f == ' ') endWord();
    else if (w < static_cast<int>(sizeof word)) word[w++] = static_cast<char>(f);
  }
  endWord();
  return out;
}

LikenessKeys likenessKeys(const unsigned char* slot) {
  LikenessKeys k;
  unsigned char phone[kKey];
  slotKey(slot, 2, phone);
  int digits = 0, nonzero = 0;
  for (unsigned char c : phone) {
    digits += c >= '0' && c <= '9';
    nonzero += c >= '1' && c <= '9';
  }
  if (digits >= 6 && nonzero > 0) k.phone.assign(reinterpret_cast<char*>(phone), kKey);
  std::string mail(line(slot, kEmailLine));
  for (char& c : mail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  mail.erase(std::remove(mail.begin(), mail.end(), ' '), mail.end());
  if (size_t at = mail.find('@'); at != std::string::npos && at > 0) k.email = std::move(mail);
  for (unsigned char c : line(slot, kPostCodeLine))
    if (unsigned char f = kFold.to[c]; f != ' ') k.post += static_cast<char>(f);
  if (k.post.empty()) return k;  // the names take part only beside a postal code
  k.company = comparedName(line(slot, kCompanyLine));
  k.contact = comparedName(line(slot, kContactLine));
  return k;
}

bool startsName(std::string_view name, std::string_view start) {
  if (start.empty() || start.size() > name.size() || name.compare(0, start.size(), start) != 0) return false;
  return start.size() == name.size() || name[start.size()] == ' ';
}

bool similarNames(std::string_view a, std::string_view b) {
  return a.size() <= b.size() ? startsName(b, a) : startsName(a, b);
}

int likeness(const LikenessKeys& a, const LikenessKeys& b) {
  if (!a.phone.empty() && a.phone == b.phone) return static_cast<int>(Likeness::kPhone);
  if (!a.email.empty() && a.email == b.email) return static_cast<int>(Likeness::kEmail);
  if (a.post.empty() || a.post != b.post) return -1;
  if (similarNames(a.company, b.company)) return static_cast<int>(Likeness::kCompany);
  if (similarNames(a.contact, b.contact)) return static_cast<int>(Likeness::kContact);
  return -1;
}
