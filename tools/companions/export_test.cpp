// quorbanel-export: the contact name's marks stay in the store, except in the store's
// own CSV, which imports back to the same lines.
#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace {
FixRec contact(const std::string& company, const std::string& code, const std::string& name) {
  std::vector<std::string> l(14);
  l[0] = company;
  l[1] = code;
  l[11] = name;
  return FixRec{l, false};
}
}  // namespace

TEST(ToolsExport, ContactNamesLeaveTheirMarksBehind) {
  Workdir w;
  writeStore({contact("Acme Ltd", "ACME", "Dr S Hughes (Siobhan) #R"), contact("Solo Co", "SOLO", "(Siobhan)"),
              contact("Marks Ltd", "MARKS", "#F"), contact("Clarke and Co", "CLARKE", "Mr S Clarke")});
  struct Case {
    const char* format;
    bool keepsMarks;
    std::vector<std::string> want;  // in the order the records come
  };
  const Case cases[] = {
      {"vcf", false,
       {"FN:Dr S Hughes\r\nN:Hughes;S;;Dr;\r\nNICKNAME:Siobhan\r\nORG:Acme Ltd\r\n",
        "FN:Siobhan\r\nNICKNAME:Siobhan\r\nORG:Solo Co\r\n",  // nothing for N to hold
        "KIND:org\r\nFN:Marks Ltd\r\nORG:Marks Ltd\r\n",      // only marks: the company's card
        "FN:Mr S Clarke\r\nN:Clarke;S;;Mr;\r\nORG:Clarke and Co\r\n"}},
      {"addressbook", false,  // First Name, Last Name, Display Name, Nickname
       {"\r\n\"S\",\"Hughes\",\"Dr S Hughes\",\"Siobhan\",", "\r\n\"\",\"\",\"Siobhan\",\"Siobhan\",",
        "\r\n\"\",\"\",\"Marks Ltd\",\"\",", "\r\n\"S\",\"Clarke\",\"Mr S Clarke\",\"\","}},
      {"labels", false,
       {"\r\n\"Dr S Hughes\",\"\",\"Acme Ltd\",", "\r\n\"Siobhan\",\"\",\"Solo Co\",", "\r\n\"\",\"\",\"Marks Ltd\",",
        "\r\n\"Mr S Clarke\",\"\",\"Clarke and Co\","}},
      {"csv", true,
       {",\"Dr S Hughes (Siobhan) #R\",\"\",\"\",", ",\"(Siobhan)\",\"\",\"\",", ",\"#F\",\"\",\"\",",
        ",\"Mr S Clarke\",\"\",\"\","}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ToolRun r = runTool(exportMain, {"--format", c.format, "."});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    for (const std::string& s : c.want) {
      size_t found = r.out.find(s, at);
      EXPECT_NE(found, std::string::npos) << s << "\nin\n" << r.out;
      if (found != std::string::npos) at = found + s.size();
    }
    for (const char* mark : {"#", "("}) EXPECT_EQ(r.out.find(mark) != std::string::npos, c.keepsMarks) << mark;
  }
}
