// Fixture for the layer check: the upper module, which includes the lower one.
#pragma once

#include <string>

#include "low/low.h"

namespace fixture::high {

inline std::string title() { return "title"; }

}  // namespace fixture::high
