// Fixture for the layer check: the lower module.
#pragma once

#include <string>

namespace fixture::low {

std::string name();

}  // namespace fixture::low
