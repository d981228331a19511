#include "shell/buttons.h"

#include "shell/screen.h"

#include <cctype>

void drawButtons(std::span<const Button> buttons, unsigned lit) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Button& b = buttons[i];
    colour(kPanel);
    fill(b.x, kButtonTop, b.w, kButtonH);
    colour(lit >> i & 1 ? kText : kLabel);
    text(b.labelX, kButtonBase, b.label, b.labelLength);
  }
}

int hitButton(std::span<const Button> buttons, int x) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (x >= buttons[i].hitLo && x <= buttons[i].hitHi) return static_cast<int>(i);
  return -1;
}

std::vector<KeyedButton> keyedButtons(std::span<const Button> row) {
  std::vector<KeyedButton> keyed;
  for (const Button& b : row) {
    std::string_view label(b.label, static_cast<size_t>(b.labelLength));
    if (b.hitLo > b.hitHi || label.find_first_not_of(' ') == std::string_view::npos) continue;
    keyed.push_back({label, static_cast<short>((b.hitLo + b.hitHi) / 2), kButtonTop + kButtonH / 2});
  }
  return keyed;
}

namespace {
// The keys a label offers, best first.
std::vector<char> keysOffered(std::string_view label) {
  auto key = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  std::vector<char> digitWords, initials, rest;
  for (size_t i = 0; i < label.size(); ++i) {
    if (!alnum(label[i])) continue;
    bool starts = i == 0 || !alnum(label[i - 1]);
    bool oneDigit = starts && std::isdigit(static_cast<unsigned char>(label[i])) &&
                    (i + 1 == label.size() || !alnum(label[i + 1]));
    (oneDigit ? digitWords : starts ? initials : rest).push_back(key(label[i]));
  }
  digitWords.insert(digitWords.end(), initials.begin(), initials.end());
  digitWords.insert(digitWords.end(), rest.begin(), rest.end());
  return digitWords;
}
}  // namespace

char buttonKey(std::span<const KeyedButton> page, size_t i) {
  std::vector<char> taken;
  for (size_t b = 0; b <= i && b < page.size(); ++b) {
    char chosen = 0;
    for (char k : keysOffered(page[b].label)) {
      bool free = true;
      for (char t : taken) free = free && t != k;
      if (free) {
        chosen = k;
        break;
      }
    }
    if (b == i) return chosen;
    if (chosen) taken.push_back(chosen);
  }
  return 0;
}
