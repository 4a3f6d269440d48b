/*
 * Remembers whether TMPDIR was set and to what, so that destruction can put back the value or its
 * absence.
 */
#include "support/tmpdir_override.h"

#include <stdlib.h>

namespace vespolin::test_support {

TmpdirOverride::TmpdirOverride() {
  if (const char* previous = std::getenv("TMPDIR")) previous_ = previous;
  ::setenv("TMPDIR", folder_.path().c_str(), 1);
}

TmpdirOverride::~TmpdirOverride() {
  if (previous_) {
    ::setenv("TMPDIR", previous_->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace vespolin::test_support
