/*
 * Bounds a fuzz loop by a count of inputs or by a deadline fixed at construction, with settings
 * read from the environment.
 */
#include "support/fuzz_budget.h"

#include <cstdlib>

namespace vespolin::test_support {
uint64_t env_number(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

FuzzBudget::FuzzBudget(uint64_t default_inputs)
    : inputs_(env_number("VESPOLIN_FUZZ_INPUTS", default_inputs)),
      deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(env_number("VESPOLIN_FUZZ_SECONDS", 0))),
      timed_(env_number("VESPOLIN_FUZZ_SECONDS", 0) > 0),
      random_(env_number("VESPOLIN_FUZZ_SEED", 24)) {}

bool FuzzBudget::next() {
  // A timed run ignores the input count, and its deadline is checked only between inputs.
  const bool more = timed_ ? std::chrono::steady_clock::now() < deadline_ : run_ < inputs_;
  if (more) ++run_;
  return more;
}

}  // namespace vespolin::test_support
