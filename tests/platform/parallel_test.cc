/*
 * Checks that for_each_index passes each index below the count to the function once, from an empty
 * range up to 20,000.
 */
#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vespolin::platform {
namespace {

TEST(ForEachIndex, CallsEveryIndexExactlyOnce) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{255}, size_t{20'000}}) {
    // The counters are atomic because calls may run on several threads.
    std::vector<std::atomic<int>> calls(count);
    for_each_index(count, [&](size_t i) { calls[i].fetch_add(1); });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i].load(), 1) << i << " of " << count;
  }
}

}  // namespace
}  // namespace vespolin::platform
