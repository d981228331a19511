// The X events of the one window, handed to the handlers in the order they came.
#pragma once

struct AppState;

// The descriptor of the display connection, which the event loop sleeps on.
int displayDescriptor();
// Handles every event that has come, each to its end before the next; false once one of
// them is the window manager's request to close the window.
bool handleQueuedEvents(AppState& app);
