/*
 * Checks that generated ids are 26 lower-case base-32 characters, begin with the creation time in
 * milliseconds, and sort as text in the order they were made.
 */
#include "ulid/ulid.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vespolin::ulid {
namespace {

TEST(Ulid, LowerCaseCrockfordWithTheTimeInFront) {
  auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string id = generate();
  ASSERT_EQ(id.size(), 26u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz"), std::string::npos) << id;
  int64_t time = 0;
  // Ten characters of five bits each hold the time, highest digit first; the alphabet check above
  // ensures find() succeeds.
  for (char c : id.substr(0, 10))
    time = time * 32 + static_cast<int64_t>(std::string_view("0123456789abcdefghjkmnpqrstvwxyz").find(c));
  EXPECT_GE(time, before);
  EXPECT_LE(time, before + 1000);
}

TEST(Ulid, StrictlyIncreasingWithinTheProcess) {
  std::string previous = generate();
  for (int i = 0; i < 10000; ++i) {
    std::string next = generate();
    ASSERT_LT(previous, next);
    previous = next;
  }
}

}  // namespace
}  // namespace vespolin::ulid
