/*
 * Checks the GPU test against made-up device folders, where only a render node counts and an empty
 * or absent folder means no GPU.
 */
#include "host/gpu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vespolin::host {
namespace {

using test_support::TempDir;
using test_support::write_file;

TEST(GpuTest, ARenderNodeIsAGpuToDrawOn) {
  struct Case {
    std::vector<std::string> nodes;
    bool expected;
  };
  const Case cases[] = {
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
      {{"card0"}, false},  // a display controller alone draws nothing
      {{}, false},
  };
  for (const Case& c : cases) {
    const TempDir dri;
    // Empty regular files are enough here, so the answer rests on the names in the folder.
    for (const std::string& node : c.nodes) write_file(dri / node, "");
    EXPECT_EQ(has_gpu_render_node(dri.path()), c.expected) << testing::PrintToString(c.nodes);
  }
  EXPECT_FALSE(has_gpu_render_node(TempDir() / "dri")) << "no device folder at all";
}

}  // namespace
}  // namespace vespolin::host
