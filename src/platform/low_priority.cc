#include "platform/low_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace vespolin::platform {
namespace {

constexpr int kLowestPriority = 19;

}  // namespace

void run_at_lowest_priority(const std::function<void()>& work) {
  std::jthread worker([&] {
    // A failure leaves the thread at its priority: the work runs all the same.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
    work();
  });  // joined here
}

}  // namespace vespolin::platform
