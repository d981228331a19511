#include "tabs/letters/letters.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "shell/buttons.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "tabs/letters/output.h"

namespace {
// The choice grid: button j of column c in grid place c at y 80 + 25j, 21 high, its label
// at the column's offset on baseline 95 + 25j.
constexpr int kChoiceY = 80, kChoicePitch = 25, kChoiceH = 21, kChoiceRows = 5;
struct Column {
  const char* heading;
  short headX;
  short labelOffset, labelLength;
  const char* labels[kChoiceRows];
};
constexpr Column kColumns[] = {
    {"LETTER", 33, 9, 6, {"TEXT 0", "TEXT 1", "TEXT 2", "TEXT 3", "TEXT 4"}},
    {"REGION", 90, 9, 6, {"LIST 0", "LIST 1", "LIST 2", "LIST 3", "LIST 4"}},
    {"PROFILE", 144, 9, 6, {"LIST 0", "LIST 1", "LIST 2", "LIST 3", "LIST 4"}},
    {"MEDIUM", 204, 11, 5, {"BMAIL", "PMAIL", "EMAIL", "PHONE", "-----"}},
};
constexpr int kOutputColumnRight = 475;  // the OUTPUT FILE column: grid place 4 to the page's edge
static_assert(std::size(kColumns) + 1 <= kGridPlaces, "the choice columns and OUTPUT FILE fit the grid");

// The column under x, the OUTPUT FILE column (kOutputChoice) after the choices; -1 for none.
int choiceColumnAt(int x) {
  for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
    if (x >= gridX(c) && x <= gridX(c) + kGridWidth - 1) return c;
  return x >= gridX(kOutputChoice) && x <= kOutputColumnRight ? kOutputChoice : -1;
}

// The row of the grid under y, or -1.
int choiceRowAt(int y) {
  for (int j = 0; j < kChoiceRows; ++j)
    if (y >= kChoiceY + kChoicePitch * j && y <= kChoiceY + kChoicePitch * j + kChoiceH - 1) return j;
  return -1;
}

// Bottom button i in grid place i with its label `in` from the left; a blank one is hit
// nowhere.
constexpr Button bottomButton(int i, short in, const char* label, short length, bool hit = true) {
  return {static_cast<short>(gridX(i)),
          kGridWidth,
          static_cast<short>(gridX(i) + in),
          static_cast<short>(hit ? gridX(i) : 1),
          static_cast<short>(hit ? gridX(i) + kGridWidth - 1 : 0),
          label,
          length};
}
// The bottom row: a click is judged by x alone, at any height off the grid.
constexpr Button kBottom[] = {
    bottomButton(0, 14, "EDIT", 4),         bottomButton(1, 11, "MERGE", 5),
    bottomButton(2, 11, "     ", 5, false), bottomButton(3, 14, "    ", 4, false),
    bottomButton(4, 14, "    ", 4, false),  bottomButton(5, 14, "    ", 4, false),
    bottomButton(6, 14, "    ", 4, false),  bottomButton(7, 14, "HELP", 4),
};
enum { kEdit = 0, kMerge = 1, kHelp = 7 };

constexpr const char* kSteps[] = {
    "1) Click the LETTER button for the desired letter or message TEXT.",
    "2) Click EDIT if you wish to edit this letter. Click again when finished.",
    "3) Click LIST No. for REGION to which you wish to restrict the output.",
    "4) Click LIST No. for PROFILE to which you wish to restrict the output.",
    "5) Click MERGE button if you want LETTER TEXT integrated with the output.",
    "6) Click appropriate MEDIUM button for the type of output you require.",
    "   Generation of the output file will then commence automatically.",
};
constexpr int kStepLen = 74;
}  // namespace

int highestLitBit(int set) {
  for (int j = 4; j >= 0; --j)
    if (set >> j & 1) return j;
  return -1;
}

void showLettersButtons(const LettersPage& page) {
  for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c) {
    const Column& column = kColumns[c];
    for (int j = 0; j < kChoiceRows; ++j) {
      int y = kChoiceY + kChoicePitch * j;
      colour(kPanel);
      fill(gridX(c), y, kGridWidth, kChoiceH);
      colour(page.choices[c] >> j & 1 ? kText : kLabel);
      text(gridX(c) + column.labelOffset, y + 15, column.labels[j], column.labelLength);
    }
  }
  drawButtons(kBottom, static_cast<unsigned>(page.litButtons));
}

void showLettersPage(AppState&, LettersPage& page) {
  colour(kBox);
  for (const Column& c : kColumns)
    text(c.headX, 70, c.heading, static_cast<int>(std::char_traits<char>::length(c.heading)));
  text(261, 70, "OUTPUT FILE", 11);
  colour(kLabel);
  int y = 230;
  for (const char* step : kSteps) {
    std::string line = step;
    line.resize(kStepLen, ' ');
    text(24, y, line.c_str(), kStepLen);
    y += 18;
  }
  showLettersButtons(page);
}

void showOutputStatus(const LettersPage& page, OutputStatus k) {
  colour(kBlack);
  fill(252, 80, 224, 121);
  int m = highestLitBit(page.choices[kMediumChoice]);
  if (k == kOutputClear || m < 0) return;
  int y = 94 + 25 * m;
  if (k == kOutputBusy) {
    colour(kBox);
    text(252, y, "Generating the output file...", 29);
    flushScreen();  // shown while the file is written, not only once it is done
    return;
  }
  int r = highestLitBit(page.choices[kRegionChoice]), p = highestLitBit(page.choices[kProfileChoice]);
  if (page.generationFailure < 0) {  // nothing was written: why, and no file to view
    std::string why = notGeneratedText(page.generationFailure, r, p);
    colour(kBad);
    text(260, y, why.c_str(), static_cast<int>(why.size()));
    return;
  }
  std::string name = outputFileName(m, r, p).substr(8);
  colour(page.generationFailure ? kBad : kGood);
  text(260, y, name.c_str(), static_cast<int>(name.size()));
  if (page.generationFailure) {  // the reason in place of the invitation to view the file
    const char* why = notWrittenText(page.generationFailure);
    text(335, y, why, static_cast<int>(std::strlen(why)));
    return;
  }
  colour(kLabel);
  text(335, y, "Click to view.", 14);
}

void pressChoice(AppState& app, LettersPage& page, int c, int j) {
  page.choices[c] = page.choices[c] >> j & 1 ? 0 : 1 << j;
  if (c == kLetterChoice) page.litButtons &= ~kLettersEditBit;
  showLettersButtons(page);
  if (c == kMediumChoice && j <= 3) {
    showOutputStatus(page, kOutputBusy);
    long leftOut = 0;
    page.generationFailure = generateOutput(*app.store, page, &leftOut);
    showOutputStatus(page, kOutputDone);
    if (leftOut > 0) {  // said only when there were any, so that a store without opt-outs shows what it did
      std::string said = omittedText(leftOut);
      showMessageText(said.c_str(), static_cast<int>(said.size()), kForm);
    }
  }
  if (c == kOutputChoice)
    openWith(
        app.settings, Program::kTextEditor,
        outputFileName(j, highestLitBit(page.choices[kRegionChoice]), highestLitBit(page.choices[kProfileChoice])));
}

void editLetterText(AppState& app, LettersPage& page) {
  int e = highestLitBit(page.choices[kLetterChoice]);
  if (e < 0) return;
  if (page.litButtons & kLettersEditBit) {
    page.litButtons &= ~kLettersEditBit;
  } else {
    page.litButtons |= kLettersEditBit;
    char letter[] = "letters/Letter .txt";
    letter[14] = static_cast<char>('0' + e);
    openWith(app.settings, Program::kTextEditor, letter);
  }
  showLettersButtons(page);
}

void toggleMerge(LettersPage& page) {
  page.litButtons ^= kLettersMergeBit;
  showLettersButtons(page);
}

void handleLettersClick(AppState& app, LettersPage& page) {
  int c = choiceColumnAt(app.clickX), j = choiceRowAt(app.clickY);
  if (c >= 0 && j >= 0) {
    pressChoice(app, page, c, j);
    return;
  }
  switch (hitButton(kBottom, app.clickX)) {
    case kEdit: editLetterText(app, page); break;
    case kMerge: toggleMerge(page); break;
    case kHelp: openTabHelp(app); break;
    default: break;
  }
}

std::span<const KeyedButton> lettersButtons() {
  static const std::vector<KeyedButton> keyed = keyedButtons(kBottom);
  return keyed;
}
