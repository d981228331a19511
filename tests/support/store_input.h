// ADDRESS-tab actions made the way a user makes them, through handleClick and handleKey: the buttons,
// editing a name line, and the search field's rows. The ADDRESS tab must be current.
#pragma once
#include <string>

void clickNew();
void clickDelete();
void clickPrev();
void clickNext();
// Opens name line n (0..13) with a click, deletes its text, types text and saves it
// with Return (which opens the line below).
void editLine(int n, const std::string& text);
// Opens selector row 0..4 (RecNum, S Code, P Code, Phone, Trawl), types text and
// presses Return.
void searchRow(int row, const std::string& text);

// One of those actions as data, for tests that make up sequences of them.
struct FormOp {
  enum Kind { New, Delete, Edit, Search, Prev, Next } kind;
  int row = 0;       // Edit: the name line; Search: the selector row
  std::string text;  // what Edit and Search type
};
void runOp(const FormOp& op);
std::string describe(const FormOp& op);  // one line, for failure messages
