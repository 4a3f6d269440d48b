// Ctrl-C, a terminal hang-up or a kill: the importer stops between two item
// folders instead of in the middle of one, so no half-copied item stays in the
// target and its .lock is removed before the process ends.
#pragma once

namespace vespolin::lodestow::stop_signals {

// Catches SIGINT, SIGTERM and SIGHUP from now on; each only records the request.
void install();

// True once one of them has arrived.
bool requested();

// Ends the process by the signal that arrived, with its default action, so the
// caller sees the same status as without the handlers. Returns when none arrived.
void end_by_requesting_signal();

}  // namespace vespolin::lodestow::stop_signals
