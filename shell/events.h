// The X events of the one window, handed to the handlers in the order they came, and
// the signals that ask the program to end.
#pragma once

struct AppState;

// The descriptor of the display connection, which the event loop sleeps on.
int displayDescriptor();
// Handles every event that has come, each to its end before the next; false once one of
// them is the window manager's request to close the window.
bool handleQueuedEvents(AppState& app);

// Makes the pipe that SIGTERM, SIGHUP and SIGINT write to (instead of ending the program
// where it stands); the loop sleeps on the descriptor returned too.
int watchEndSignals();
// Whether one of those signals came since the last call: the program then ends as the
// window manager's close request ends it, between events, with the store closed cleanly.
bool endRequested();
