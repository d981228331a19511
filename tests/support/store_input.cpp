/*
 * Turns form actions into clicks and key presses at fixed pixel positions. runOp and describe
 * switch over the same kinds, so a sequence of FormOp values can be both played and printed, and
 * the row and text of an operation count just for Edit and Search.
 */
#include "tests/support/store_input.h"

#include <X11/keysym.h>

#include "tests/support/input.h"

namespace {
constexpr int kButtonY = 350;
// Buttons lie 57 pixels apart: button 2 is clicked at x = 152.
void button(int i) { click(38 + 57 * i, kButtonY); }
}  // namespace

void clickDelete() { button(0); }
void clickNew() { button(2); }
void clickPrev() { button(5); }
void clickNext() { button(6); }

void editLine(int n, const std::string& text) {
  click(124, 84 + 18 * n);  // cursor at the start of the line
  // A name line stores at most 31 characters, so this many presses empty a full one.
  for (int i = 0; i < 31; ++i) press(XK_Delete);
  type(text);
  press(XK_Return);
}

void searchRow(int row, const std::string& text) {
  click(420, 245 + 20 * row);
  type(text);
  press(XK_Return);
}

void runOp(const FormOp& op) {
  switch (op.kind) {
    case FormOp::New: clickNew(); break;
    case FormOp::Delete: clickDelete(); break;
    case FormOp::Edit: editLine(op.row, op.text); break;
    case FormOp::Search: searchRow(op.row, op.text); break;
    case FormOp::Prev: clickPrev(); break;
    case FormOp::Next: clickNext(); break;
  }
}

std::string describe(const FormOp& op) {
  switch (op.kind) {
    case FormOp::New: return "NEW";
    case FormOp::Delete: return "DELETE";
    case FormOp::Edit: return "edit line " + std::to_string(op.row) + " to \"" + op.text + "\"";
    case FormOp::Search: return "search row " + std::to_string(op.row) + " for \"" + op.text + "\"";
    case FormOp::Prev: return "PREV";
    case FormOp::Next: return "NEXT";
  }
  return "?";
}
