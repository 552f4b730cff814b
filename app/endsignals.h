#pragma once

// A logout, a shutdown or `kill` ends the program with SIGTERM, SIGHUP or
// SIGINT. Those are turned into a call on the event loop, so that the window
// saves the board and closes as it does when the user closes it. Nothing but a
// write to a socket happens inside the signal handler itself.

#include <functional>

class QObject;

// Calls `handler` on the event loop of the calling thread when one of those
// signals arrives. The first signal is handled this way; the ones that follow
// within a few seconds are ignored, so the save the first one started is not
// cut short, and after that one ends the program at once, as the signal's
// default does, so a save that hangs cannot keep it alive. Does nothing where
// there are no such signals.
void watch_end_signals(QObject* owner, std::function<void()> handler);
