#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "lodestow/importer.h"
#include "lodestow/stop_signals.h"

int main(int argc, char** argv) {
  namespace lodestow = vespolin::lodestow;
  lodestow::stop_signals::install();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = lodestow::kExitFailed;
  try {
    status = lodestow::run(arguments, std::cout, std::cerr, lodestow::stop_signals::requested);
  } catch (const std::exception& error) {
    // Caught here so that the stack unwinds and the target's .lock is removed.
    std::cerr << "予期しないエラー: " << error.what() << '\n';
  }
  std::cout.flush();
  lodestow::stop_signals::end_by_requesting_signal();
  return status;
}
