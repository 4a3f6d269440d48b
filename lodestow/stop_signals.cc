#include "lodestow/stop_signals.h"

#include <csignal>

namespace vespolin::lodestow::stop_signals {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t arrived_signal = 0;

void record(int signal_number) { arrived_signal = signal_number; }

}  // namespace

void install() {
  struct sigaction action {};
  action.sa_handler = record;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress go on; the walk looks at the request between folders.
  action.sa_flags = SA_RESTART;
  for (int signal_number : kSignals) ::sigaction(signal_number, &action, nullptr);
}

bool requested() { return arrived_signal != 0; }

void end_by_requesting_signal() {
  const int signal_number = arrived_signal;
  if (signal_number == 0) return;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace vespolin::lodestow::stop_signals
