/*
 * Checks how a camera's make and model are joined into one display name, through a table of cases.
 */
#include "services/camera.h"

#include <gtest/gtest.h>

namespace vespolin::services::camera {
namespace {

TEST(CameraName, JoinsMakeAndModelUnlessTheModelNamesTheMake) {
  struct Case {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> name;
  };
  // The make is left out when the model already names it in full, ignoring case. NIKON CORPORATION
  // does not occur in NIKON Z 6, so both are kept and NIKON appears twice.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"Canon", std::nullopt, "Canon"},
      {std::nullopt, "EOS R5", "EOS R5"},
      {"Canon", "Canon EOS R5", "Canon EOS R5"},
      {"CANON", "canon eos r5", "canon eos r5"},                       // letter case ignored
      {"NIKON CORPORATION", "NIKON Z 6", "NIKON CORPORATION NIKON Z 6"},  // a suffix the model lacks
      {"Apple", "iPhone 15", "Apple iPhone 15"},
      {"ÉCLAIR", "éclair ACL", "éclair ACL"},  // lower case beyond ASCII
      {"ÉCLAIR", "Eclair ACL", "ÉCLAIR Eclair ACL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera_name(c.make, c.model), c.name) << c.make.value_or("-") << " / " << c.model.value_or("-");
  }
}

}  // namespace
}  // namespace vespolin::services::camera
