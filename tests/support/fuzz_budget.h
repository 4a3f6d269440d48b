// How long a fuzz test runs: a number of inputs from a fixed seed, small in the
// suite and larger by hand through the environment:
//   VESPOLIN_FUZZ_INPUTS   inputs per fuzz test (default: the test's own)
//   VESPOLIN_FUZZ_SECONDS  run for this long instead, however many inputs that is
//   VESPOLIN_FUZZ_SEED     seed of the random inputs (default 24)
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace vespolin::test_support {

// The number in the environment variable `name`, or `fallback` when it is unset or empty.
uint64_t env_number(const char* name, uint64_t fallback);

class FuzzBudget {
 public:
  explicit FuzzBudget(uint64_t default_inputs);

  // True while inputs remain; counts the input it allows.
  bool next();
  uint64_t inputs_run() const { return run_; }
  std::mt19937_64& random() { return random_; }

 private:
  uint64_t inputs_;
  std::chrono::steady_clock::time_point deadline_;
  bool timed_;
  uint64_t run_ = 0;
  std::mt19937_64 random_;
};

}  // namespace vespolin::test_support
