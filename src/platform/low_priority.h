// Work that nobody waits for, run so that it yields the processor to the work
// someone does wait for.
#pragma once

#include <functional>

namespace vespolin::platform {

// Runs `work` on a thread of its own at the lowest processor priority, which
// the threads it starts inherit, and returns when it has ended. The calling
// thread keeps its own priority.
void run_at_lowest_priority(const std::function<void()>& work);

}  // namespace vespolin::platform
