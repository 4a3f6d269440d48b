// Fuzzing of metadata.json reading: mutated metadata texts must read as an item
// or fail with a message that shows on one line. Run with the sanitizers by
// hand for longer (see support/fuzz_budget.h).
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "lodestow/eagle_item.h"
#include "support/fuzz_budget.h"
#include "support/random_json.h"
#include "text/text.h"

namespace vespolin::lodestow {
namespace {

const std::vector<std::string> kSeeds = {
    R"({"id":"K1","name":"photo","ext":"jpg","tags":["旅行","2020"],"isDeleted":false,"size":1024})",
    R"(["photo","png",["a","b"],true])",
    R"({"name":"a","tags":[],"folders":[{"x":[1,2.5,null]}],"annotation":"line\nfeed\u0000"})",
    "{}",
};

TEST(EagleItemFuzz, EveryMutatedMetadataReadsOrFailsOnOneLine) {
  test_support::FuzzBudget budget(5'000);
  test_support::RandomJson random_json(budget.random(), {"name", "ext", "tags", "isDeleted"});
  std::uniform_int_distribution<size_t> seed_index(0, kSeeds.size());
  while (budget.next() && !HasFailure()) {
    const size_t pick = seed_index(budget.random());
    // Mostly edits of real metadata, sometimes a random value written out.
    const std::string text = pick < kSeeds.size() ? random_json.mutate(kSeeds[pick]) : json::write(random_json.value());
    auto item = parse_eagle_item(text);
    if (item) continue;
    const std::string line = text::to_one_line(item.error().message);
    EXPECT_FALSE(line.empty()) << text;
    EXPECT_EQ(line.find('\n'), std::string::npos) << text;
  }
  std::cout << "metadata fuzz inputs: " << budget.inputs_run() << '\n';
}

}  // namespace
}  // namespace vespolin::lodestow
