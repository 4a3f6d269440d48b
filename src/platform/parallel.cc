#include "platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vespolin::platform {
namespace {

// Fewer indexes than this per thread are not worth starting a thread for.
constexpr size_t kIndexesPerThread = 256;

}  // namespace

void for_each_index(size_t count, const std::function<void(size_t)>& work) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min(cores, std::max<size_t>(1, count / kIndexesPerThread));
  std::atomic<size_t> next{0};
  auto take_indexes = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  };
  std::vector<std::jthread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(take_indexes);
  take_indexes();
}

}  // namespace vespolin::platform
