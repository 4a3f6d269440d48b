/*
 * Runs the importer with the stop signals caught from before its start.
 */
#include <iostream>
#include <string>
#include <vector>

#include "lodestow/importer.h"
#include "lodestow/stop_signals.h"

int main(int argc, char** argv) {
  namespace lodestow = vespolin::lodestow;
  lodestow::stop_signals::install();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status =
      lodestow::run_reporting_exceptions(arguments, std::cout, std::cerr, lodestow::stop_signals::requested);
  // A signal's default action ends the process without flushing streams, so the summary goes out
  // first.
  std::cout.flush();
  lodestow::stop_signals::end_by_requesting_signal();
  return status;
}
