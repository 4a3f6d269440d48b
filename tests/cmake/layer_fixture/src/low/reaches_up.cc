// Fixture for the layer check: a file of the lower module that includes the upper one.
#include "high/high.h"
#include "low/low.h"

namespace fixture::low {

std::string name() { return high::title(); }

}  // namespace fixture::low
