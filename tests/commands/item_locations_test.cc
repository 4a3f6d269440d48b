/*
 * Sets, clears and lists item positions through the commands, for one item and for several at
 * once. The tests write with the set commands and read back through items_locations, which lists
 * just the items that have a position and pass the filter. Refused input must leave the stored
 * positions as they were, so several checks look at the map after an error.
 */
#include "commands/item_locations.h"

#include <gtest/gtest.h>

#include "support/open_app.h"

namespace vespolin::commands {
namespace {

using test_support::is_error;
using test_support::is_refusal;
using Json = json::Value;

constexpr const char* kPair = "緯度と経度は必ずペアで指定してください";
constexpr const char* kRange = "緯度は -90〜90、経度は -180〜180 の範囲で指定してください";

class ItemLocationCommands : public test_support::OpenAppTest {
 protected:
  void SetUp() override {
    OpenAppTest::SetUp();
    for (const char* id : {"a", "b", "c"}) add_item(id);
  }
  std::vector<std::string> located(const Json& filter = Json::object()) {
    std::vector<std::string> out;
    for (const auto& view : ok("items_locations", {{"filter", filter}})) out.push_back(view["id"]);
    return out;
  }
  // Returns the first view for the id, or a null value when the item is not on the map.
  Json position(const std::string& id) {
    for (const auto& view : ok("items_locations", {{"filter", {{"ids", {id}}}}})) {
      return Json{view["latitude"], view["longitude"]};
    }
    return Json();
  }
};

TEST_F(ItemLocationCommands, PositionsAreValidatedBeforeTheItem) {
  struct Case {
    Json args;
    const char* message;  // null: accepted
  };
  // The cases run in order on the same item. Both bounds are inclusive, and the second case leaves
  // -90 and 180, which the refused ones after it must not change. An unknown item with half a
  // position gets the pair message, so the position is checked first.
  const Case cases[] = {
      {{{"id", "a"}, {"latitude", 90}, {"longitude", -180}}, nullptr},
      {{{"id", "a"}, {"latitude", -90.0}, {"longitude", 180.0}}, nullptr},
      {{{"id", "a"}, {"latitude", 90.0001}, {"longitude", 0}}, kRange},
      {{{"id", "a"}, {"latitude", 0}, {"longitude", -180.5}}, kRange},
      {{{"id", "a"}, {"latitude", 35}}, kPair},
      {{{"id", "nope"}, {"longitude", 35}, {"latitude", nullptr}}, kPair},
      {{{"id", "nope"}, {"latitude", 35}, {"longitude", 139}}, "アイテムが見つかりません: nope"},
  };
  for (const auto& c : cases) {
    auto reply = call("item_set_location", c.args);
    if (c.message == nullptr) {
      EXPECT_TRUE(test_support::is_ok(reply)) << c.args;
    } else {
      EXPECT_TRUE(is_error(reply, "invalid_input", c.message)) << c.args;
    }
  }
  EXPECT_EQ(position("a"), (Json{-90.0, 180.0}));
  // A value of the wrong type is turned down as a refusal, not as an invalid_input error.
  EXPECT_TRUE(is_refusal(call("item_set_location", {{"id", "a"}, {"latitude", "35"}, {"longitude", 1}}),
                         "invalid args `latitude` for command `item_set_location`: invalid type: string \"35\", "
                         "expected f64"));
}

TEST_F(ItemLocationCommands, IntegersAreStoredAsRealsAndClearingRemovesFromTheMap) {
  ok("item_set_location", {{"id", "a"}, {"latitude", 35}, {"longitude", 139}});
  EXPECT_TRUE(position("a")[0].is_number_float());
  EXPECT_EQ(position("a"), (Json{35.0, 139.0}));
  // false does not ask for items without a position: the located item is still listed.
  EXPECT_EQ(located({{"hasLocation", false}}), std::vector<std::string>{"a"});
  // Leaving out both coordinates clears the position; the pair error is for exactly one.
  ok("item_set_location", {{"id", "a"}});
  EXPECT_EQ(located(), std::vector<std::string>{});
}

TEST_F(ItemLocationCommands, ManyItemsChangeTogetherOrNotAtAll) {
  // The unknown id stands between two known ones, so a write made item by item would already have
  // placed a.
  EXPECT_TRUE(is_error(call("items_set_location", {{"itemIds", {"a", "nope", "b"}}, {"latitude", 1}, {"longitude", 2}}),
                       "invalid_input", "アイテムが見つかりません: nope"));
  EXPECT_EQ(located(), std::vector<std::string>{});
  EXPECT_TRUE(is_error(call("items_set_location", {{"itemIds", {"a"}}, {"latitude", 1}}), "invalid_input", kPair));
  ok("items_set_location", {{"itemIds", Json::array()}, {"latitude", 1}, {"longitude", 2}});
  ok("items_set_location", {{"itemIds", {"a", "b"}}, {"latitude", 1}, {"longitude", 2}});
  EXPECT_EQ(located().size(), 2u);
  // Trashed by SQL, b keeps its position but moves from the default map to the one for the trash.
  EXPECT_EQ(count("UPDATE items SET trashed_at = 5 WHERE id = ?1 RETURNING 0", "b"), 0);
  EXPECT_EQ(located(), std::vector<std::string>{"a"});
  EXPECT_EQ(located({{"inTrash", true}}), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace vespolin::commands
