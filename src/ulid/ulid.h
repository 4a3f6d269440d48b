// ULID identifiers: 26 characters of Crockford base 32 in lower case, the first
// ten the time in milliseconds. Monotonic within the process: an id made in the
// same millisecond as the previous one is that one plus 1, so ids sort in the
// order they were made.
#pragma once

#include <string>

namespace vespolin::ulid {

std::string generate();

}  // namespace vespolin::ulid
