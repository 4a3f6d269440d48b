// Points the system's temporary folder (TMPDIR) at a fresh folder of the test's
// own while it lives, so a test can see everything code writes there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace vespolin::test_support {

class TmpdirOverride {
 public:
  TmpdirOverride();
  ~TmpdirOverride();
  TmpdirOverride(const TmpdirOverride&) = delete;
  TmpdirOverride& operator=(const TmpdirOverride&) = delete;

  // The folder TMPDIR now names.
  const std::filesystem::path& path() const { return folder_.path(); }
  bool is_empty() const { return std::filesystem::is_empty(path()); }

 private:
  TempDir folder_;
  std::optional<std::string> previous_;
};

}  // namespace vespolin::test_support
