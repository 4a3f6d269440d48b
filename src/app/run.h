// The start of the desktop program.
#pragma once

namespace vespolin::app {

// Exit status of every start-up failure.
inline constexpr int kStartupFailureStatus = 101;

// Assembles the application and runs it until its window is closed; returns the
// process's exit status. Arguments: `--automation` lets WebDriver drive the window.
int run(int argc, char** argv);

}  // namespace vespolin::app
