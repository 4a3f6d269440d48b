// Work on many independent items (file status tests, file reads) spread over
// the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace vespolin::platform {

// Calls work(i) for every i in [0, count) on up to one thread per core, the
// calling thread among them, each thread taking the next index; returns when
// every call has ended. Calls for distinct indexes must not race with each other.
void for_each_index(size_t count, const std::function<void(size_t)>& work);

}  // namespace vespolin::platform
