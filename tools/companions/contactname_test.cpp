// Contact names taken apart: marks cut off, the name in parentheses kept as the
// nickname, titles, given and family names.
#include "tools/companions/contactname.h"

#include <gtest/gtest.h>

TEST(ToolsNames, ContactNamesTakenApart) {
  struct Case {
    const char* line;
    const char *prefix, *given, *family, *nickname, *display;
  };
  const Case cases[] = {
      {"Dr S Hughes (Siobhan) #R", "Dr", "S", "Hughes", "Siobhan", "Dr S Hughes"},
      {"Mr S Clarke", "Mr", "S", "Clarke", "", "Mr S Clarke"},
      {"Dr S Brown #F", "Dr", "S", "Brown", "", "Dr S Brown"},
      {"Mrs Smith", "Mrs", "", "Smith", "", "Mrs Smith"},  // no given name
      {"(Siobhan)", "", "", "", "Siobhan", "Siobhan"},     // parentheses only
      {"#F", "", "", "", "", ""},                          // marks only
      {"", "", "", "", "", ""},
      {"Emma Walsh", "", "Emma", "Walsh", "", "Emma Walsh"},
      {"Madonna", "", "", "Madonna", "", "Madonna"},
      {"Dr", "", "", "Dr", "", "Dr"},                                        // a title needs a name after it
      {"Rev Dr  J   Smith ", "Rev Dr", "J", "Smith", "", "Rev Dr J Smith"},  // titles in a row, runs of blanks
      {"MISS A JONES", "MISS", "A", "JONES", "", "MISS A JONES"},
      {"Prof. A. B. Jones", "Prof.", "A. B.", "Jones", "", "Prof. A. B. Jones"},
      {"Missy Elliott", "", "Missy", "Elliott", "", "Missy Elliott"},     // a title only as a whole word
      {"Mary Ann Lee (Mo", "", "Mary Ann", "Lee", "Mo", "Mary Ann Lee"},  // unclosed
      {"Ann Lee (Jo #R", "", "Ann", "Lee", "Jo", "Ann Lee"},              // unclosed, then a mark
      {"Jo Bloggs #F (Joey)", "", "Jo", "Bloggs", "Joey", "Jo Bloggs"},   // parentheses after a mark
      {"Ann Lee ( )", "", "Ann", "Lee", "", "Ann Lee"},                   // empty parentheses
      // Titles of European contacts; "M." only with its full stop, else it is an initial.
      {"Mme Am\xC3\xA9lie Dubois #F", "Mme", "Am\xC3\xA9lie", "Dubois", "", "Mme Am\xC3\xA9lie Dubois"},
      {"M. Andr\xC3\xA9 Martin", "M.", "Andr\xC3\xA9", "Martin", "", "M. Andr\xC3\xA9 Martin"},
      {"M Smith", "", "M", "Smith", "", "M Smith"},
      {"Herr Dr J\xC3\xBCrgen M\xC3\xBCller", "Herr Dr", "J\xC3\xBCrgen", "M\xC3\xBCller", "",
       "Herr Dr J\xC3\xBCrgen M\xC3\xBCller"},
      {"FRAU Weber", "FRAU", "", "Weber", "", "FRAU Weber"},
      {"Sra. Ana Ruiz", "Sra.", "Ana", "Ruiz", "", "Sra. Ana Ruiz"},
      {"Dott.ssa Maria Rossi", "Dott.ssa", "Maria", "Rossi", "", "Dott.ssa Maria Rossi"},
      {"Mlle Claire Roy", "Mlle", "Claire", "Roy", "", "Mlle Claire Roy"},
      {"Zo\xC3\xAB N\xC3\xBA\xC3\xB1"
       "ez (Zo)",
       "", "Zo\xC3\xAB",
       "N\xC3\xBA\xC3\xB1"
       "ez",
       "Zo",
       "Zo\xC3\xAB N\xC3\xBA\xC3\xB1"
       "ez"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ContactName n = splitContactName(c.line);
    EXPECT_EQ(n.prefix, c.prefix);
    EXPECT_EQ(n.given, c.given);
    EXPECT_EQ(n.family, c.family);
    EXPECT_EQ(n.nickname, c.nickname);
    EXPECT_EQ(n.display, c.display);
  }
}
