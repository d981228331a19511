#include "tabs/letters/letters.h"

#include <cstring>
#include <string>

#include "shell/buttons.h"
#include "shell/message.h"
#include "shell/outside.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "tabs/letters/output.h"

namespace {
// The choice grid: button j of column c at (24 + 57c, 80 + 25j), 53 x 21, its label at
// the column's offset on baseline 95 + 25j.
struct Column {
  const char* heading;
  short headX;
  short offset, len;
  const char* labels[5];
};
constexpr Column kColumns[4] = {
    {"LETTER", 33, 9, 6, {"TEXT 0", "TEXT 1", "TEXT 2", "TEXT 3", "TEXT 4"}},
    {"REGION", 90, 9, 6, {"LIST 0", "LIST 1", "LIST 2", "LIST 3", "LIST 4"}},
    {"PROFILE", 144, 9, 6, {"LIST 0", "LIST 1", "LIST 2", "LIST 3", "LIST 4"}},
    {"MEDIUM", 204, 11, 5, {"BMAIL", "PMAIL", "EMAIL", "PHONE", "-----"}},
};
constexpr int kGridX = 24, kGridY = 80, kColPitch = 57, kRowPitch = 25, kButW = 53, kButH = 21;

// Column hit ranges (the fifth is the OUTPUT FILE column) and row hit ranges.
constexpr short kColHit[5][2] = {{24, 76}, {81, 133}, {138, 190}, {195, 247}, {252, 475}};
constexpr short kRowHit[5][2] = {{80, 100}, {105, 125}, {130, 150}, {155, 175}, {180, 200}};

// The bottom row: a click is judged by x alone, at any height off the grid.
constexpr Button kBottom[8] = {
    //  x   w  label x  hit range  label    len
    {24, 53, 38, 24, 76, "EDIT", 4}, {81, 53, 92, 81, 133, "MERGE", 5},   {138, 53, 149, 1, 0, "     ", 5},
    {195, 53, 209, 1, 0, "    ", 4}, {252, 53, 266, 1, 0, "    ", 4},     {309, 53, 323, 1, 0, "    ", 4},
    {366, 53, 380, 1, 0, "    ", 4}, {423, 53, 437, 423, 475, "HELP", 4},
};
enum { kEdit = 0, kMerge = 1, kHelp = 7 };

constexpr const char* kSteps[7] = {
    "1) Click the LETTER button for the desired letter or message TEXT.",
    "2) Click EDIT if you wish to edit this letter. Click again when finished.",
    "3) Click LIST No. for REGION to which you wish to restrict the output.",
    "4) Click LIST No. for PROFILE to which you wish to restrict the output.",
    "5) Click MERGE button if you want LETTER TEXT integrated with the output.",
    "6) Click appropriate MEDIUM button for the type of output you require.",
    "   Generation of the output file will then commence automatically.",
};
constexpr int kStepLen = 74;

int hit(const short (*ranges)[2], int n, int v) {
  for (int i = 0; i < n; ++i)
    if (v >= ranges[i][0] && v <= ranges[i][1]) return i;
  return -1;
}
}  // namespace

int highestLitBit(int set) {
  for (int j = 4; j >= 0; --j)
    if (set >> j & 1) return j;
  return -1;
}

void showLettersButtons(const LettersPage& page) {
  for (int c = 0; c < 4; ++c) {
    for (int j = 0; j < 5; ++j) {
      colour(kPanel);
      fill(kGridX + kColPitch * c, kGridY + kRowPitch * j, kButW, kButH);
      colour(page.choices[c] >> j & 1 ? kText : kLabel);
      text(kGridX + kColPitch * c + kColumns[c].offset, 95 + kRowPitch * j, kColumns[c].labels[j], kColumns[c].len);
    }
  }
  drawButtons(kBottom, 8, static_cast<unsigned>(page.litButtons));
}

void showLettersPage(AppState&, LettersPage& page) {
  colour(kBox);
  for (const Column& c : kColumns)
    text(c.headX, 70, c.heading, static_cast<int>(std::char_traits<char>::length(c.heading)));
  text(261, 70, "OUTPUT FILE", 11);
  colour(kLabel);
  for (int i = 0; i < 7; ++i) {
    std::string line = kSteps[i];
    line.resize(kStepLen, ' ');
    text(24, 230 + 18 * i, line.c_str(), kStepLen);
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
    page.generationFailure = generateOutput(page);
    showOutputStatus(page, kOutputDone);
  }
  if (c == kOutputChoice)
    openWith(
        app.settings, Program::kTextEditor,
        outputFileName(j, highestLitBit(page.choices[kRegionChoice]), highestLitBit(page.choices[kProfileChoice])));
}

void lettersEdit(AppState& app, LettersPage& page) {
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

void lettersMerge(LettersPage& page) {
  page.litButtons ^= kLettersMergeBit;
  showLettersButtons(page);
}

void handleLettersClick(AppState& app, LettersPage& page) {
  int c = hit(kColHit, 5, app.clickX), j = hit(kRowHit, 5, app.clickY);
  if (c >= 0 && j >= 0) {
    pressChoice(app, page, c, j);
    return;
  }
  switch (hitButton(kBottom, 8, app.clickX)) {
    case kEdit: lettersEdit(app, page); break;
    case kMerge: lettersMerge(page); break;
    case kHelp: tabHelp(app); break;
    default: break;
  }
}
