// A bound on the end of the program once SIGTERM or SIGINT has come. The
// window's main loop ends the program on them, but only once the main
// thread is back in it: a command held up by a share that stopped
// answering would keep the program running until the share answers.
//
//   host->post([] { app::end_after_signal(std::chrono::milliseconds(4500)); });
#pragma once

#include <chrono>

namespace chiplore::app {

// From the first SIGTERM or SIGINT on, the process ends `grace` later, with
// the exit code 128 + the signal's number, unless it has ended by then.
// Nothing is flushed or closed on the way out: the database's write-ahead
// log keeps what was committed, and copies under way stay under their
// partial names. The handler each signal has now keeps running, first, so
// call this once the main loop's own handlers are in place; a signal that
// is ignored or has its default action is left as it is. Only the first
// call installs anything.
void end_after_signal(std::chrono::milliseconds grace);

}  // namespace chiplore::app
