#include "tools/companions/optoutcolumns.h"

#include <algorithm>
#include <cstring>

namespace {
// Header names (normalised: lower-case letters and digits) whose "yes" is a refusal.
struct Named {
  const char* name;
  unsigned refuses;
};
constexpr Named kRefusals[] = {
    {"emailoptout", kRefusedEmail},
    {"emailoptedout", kRefusedEmail},
    {"optoutemail", kRefusedEmail},
    {"hasoptedoutofemail", kRefusedEmail},
    {"optedoutofemail", kRefusedEmail},
    {"donotemail", kRefusedEmail},
    {"noemail", kRefusedEmail},
    {"noemails", kRefusedEmail},
    {"emailunsubscribed", kRefusedEmail},
    {"unsubscribed", kRefusedEmail},
    {"unsubscribe", kRefusedEmail},
    {"optout", kRefusedEmail},
    {"optedout", kRefusedEmail},
    {"donotcall", kRefusedPhone},
    {"donotphone", kRefusedPhone},
    {"donottelephone", kRefusedPhone},
    {"nocalls", kRefusedPhone},
    {"nocall", kRefusedPhone},
    {"phoneoptout", kRefusedPhone},
    {"telephoneoptout", kRefusedPhone},
    {"tps", kRefusedPhone},
    {"tpsregistered", kRefusedPhone},
    {"ctps", kRefusedPhone},
    {"ctpsregistered", kRefusedPhone},
    {"hasoptedoutofphone", kRefusedPhone},
    {"donotmail", kRefusedPost},
    {"donotpost", kRefusedPost},
    {"nomail", kRefusedPost},
    {"nopost", kRefusedPost},
    {"mailoptout", kRefusedPost},
    {"postoptout", kRefusedPost},
    {"directmailoptout", kRefusedPost},
    {"mps", kRefusedPost},
    {"mpsregistered", kRefusedPost},
    {"donotcontact", kRefusedAll},
    {"objected", kRefusedAll},
    {"objection", kRefusedAll},
    {"donotmarket", kRefusedAll},
    {"donotsolicit", kRefusedAll},
    {"nomarketing", kRefusedAll},
    {"marketingoptout", kRefusedAll},
};
// Names of a subscription's status, whose "unsubscribed" refuses e-mail.
constexpr const char* kStatusNames[] = {"status",           "memberstatus",           "subscriptionstatus",
                                        "emailstatus",      "emailmarketingstatus",   "subscriberstatus",
                                        "listmemberstatus", "emailsubscriptionstatus"};

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A consent column (GDPR, consent, permission, opt-in, "accepts marketing", subscribed),
// whose "no" refuses the medium it names, or all of them when it names none.
unsigned consentRefuses(const std::string& n) {
  bool consent = has(n, "gdpr") || has(n, "consent") || has(n, "permission") || has(n, "optin") ||
                 has(n, "acceptsmarketing") || (has(n, "accepts") && has(n, "marketing")) ||
                 (has(n, "subscribed") && !has(n, "unsubscribed")) || has(n, "subscription");
  if (!consent || has(n, "date") || has(n, "time") || has(n, "source") || has(n, "ip")) return 0;
  unsigned r = 0;
  if (has(n, "directmail") || has(n, "post") || has(n, "letter")) r |= kRefusedPost;
  if (has(n, "email") || (has(n, "mail") && !has(n, "directmail"))) r |= kRefusedEmail;
  if (has(n, "phone") || has(n, "call") || has(n, "sms") || has(n, "text")) r |= kRefusedPhone;
  if (r) return r;
  return has(n, "subscribed") || has(n, "subscription") ? kRefusedEmail : kRefusedAll;
}

bool oneOf(const std::string& v, std::initializer_list<const char*> set) {
  return std::any_of(set.begin(), set.end(), [&](const char* s) { return v == s; });
}
}  // namespace

std::vector<OptOutColumn> findOptOutColumns(const Columns& cols) {
  std::vector<OptOutColumn> found;
  for (size_t i = 0; i < cols.header.size(); ++i) {
    int c = static_cast<int>(i);
    bool profile = std::find(std::begin(cols.profile), std::end(cols.profile), c) != std::end(cols.profile);
    if (cols.lineOf[i] >= 0 || profile || cols.isLabel[i]) continue;
    std::string n = normalName(cols.header[i]);
    OptOutColumn col;
    col.column = c;
    for (const Named& r : kRefusals)
      if (n == r.name) col.refuses = r.refuses;
    if (!col.refuses &&
        std::any_of(std::begin(kStatusNames), std::end(kStatusNames), [&](const char* s) { return n == s; })) {
      col.refuses = kRefusedEmail;
      col.says = OptOutColumn::kStatus;
    }
    if (!col.refuses && (col.refuses = consentRefuses(n))) col.says = OptOutColumn::kNoRefuses;
    if (col.refuses) found.push_back(col);
  }
  return found;
}

unsigned rowOptOuts(const CsvRow& row, const std::vector<OptOutColumn>& columns) {
  unsigned refused = 0;
  for (const OptOutColumn& c : columns) {
    if (c.column >= static_cast<int>(row.fields.size())) continue;
    std::string v = normalName(row.fields[c.column]);
    bool says = false;
    switch (c.says) {
      case OptOutColumn::kYesRefuses:
        says = oneOf(v, {"yes", "y", "true", "t", "1", "x", "on", "checked", "ticked", "optedout", "optout",
                         "unsubscribed", "registered"});
        break;
      case OptOutColumn::kNoRefuses:
        says = oneOf(v, {"no", "n", "false", "f", "0", "off", "unchecked", "notgiven", "denied", "refused",
                         "withdrawn", "declined", "revoked", "optedout", "unsubscribed", "notsubscribed"});
        break;
      case OptOutColumn::kStatus: says = oneOf(v, {"unsubscribed", "optedout", "optout", "unsubscribe"}); break;
    }
    if (says) refused |= c.refuses;
  }
  return refused;
}
