// The desktop's selections: COPY offers the clip text as CLIPBOARD and PRIMARY, answered
// from the event loop while the program owns them, and a paste types the first line of
// one of them into the open field as if it had been typed.
#pragma once
#include <string>

union _XEvent;
struct AppState;

// Selections are taken and asked for at the X server time of the input event being
// handled (AppState::inputTime).

// Takes CLIPBOARD and PRIMARY with the text (Latin-1, as the store holds it) at `time`.
void offerSelections(const std::string& latin1, unsigned long time);
// The text the program offers, empty when it owns neither selection.
const std::string& offeredText();
// Answers another program's request for a selection the program owns, or notes that
// it has lost one; false for any other event.
bool answerSelection(const union _XEvent& e);
// Types the first line of CLIPBOARD (or PRIMARY) into the open field, each character
// through the field's own rules and length. Waits at most a second for the owner.
void pasteSelection(AppState& app, bool primary);
// Types the first line of the Latin-1 text into the open field, as pasteSelection does.
void pasteText(AppState& app, const std::string& latin1);
