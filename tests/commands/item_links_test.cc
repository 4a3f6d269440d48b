/*
 * Drives the item link commands against an open library holding three items and reads the results
 * back through item_links. A link is directed: its source shows it under links, its target under
 * backlinks, and the sides helper returns both lists in that order. The deletion and trash tests
 * change items beneath the command layer, then check which links the commands still show.
 */
#include "commands/item_links.h"

#include <gtest/gtest.h>

#include "services/item_service/trash.h"
#include "support/open_app.h"

namespace vespolin::commands {
namespace {

using test_support::is_error;
using Json = json::Value;

class ItemLinkCommands : public test_support::OpenAppTest {
 protected:
  void SetUp() override {
    OpenAppTest::SetUp();
    for (const char* id : {"a", "b", "c"}) add_item(id);
  }
  std::vector<std::string> ids(const Json& views) {
    std::vector<std::string> out;
    for (const auto& view : views) out.push_back(view["id"]);
    return out;
  }
  using Sides = std::pair<std::vector<std::string>, std::vector<std::string>>;
  Sides sides(const std::string& id) {
    Json linked = ok("item_links", {{"id", id}});
    // Alphabetical order would put backlinks first, so this also pins the order in which the reply
    // writes its keys.
    EXPECT_EQ(linked.begin().key(), "links");
    return {ids(linked["links"]), ids(linked["backlinks"])};
  }
};

TEST_F(ItemLinkCommands, LinksShowOnBothSides) {
  EXPECT_EQ(sides("a"), Sides());
  EXPECT_EQ(sides("unknown"), Sides());
  ok("item_link_add", {{"from", "a"}, {"to", "b"}});
  // Adding the same link twice succeeds and leaves one.
  ok("item_link_add", {{"from", "a"}, {"to", "b"}});
  EXPECT_EQ(sides("a"), Sides({"b"}, {}));
  EXPECT_EQ(sides("b"), Sides({}, {"a"}));

  EXPECT_TRUE(
      is_error(call("item_link_add", {{"from", "a"}, {"to", "a"}}), "invalid_input", "自分自身へはリンクできません"));
  // Neither end exists, and the message names x: the source is checked first.
  EXPECT_TRUE(
      is_error(call("item_link_add", {{"from", "x"}, {"to", "y"}}), "invalid_input", "アイテムが見つかりません: x"));
  EXPECT_TRUE(
      is_error(call("item_link_add", {{"from", "a"}, {"to", "y"}}), "invalid_input", "アイテムが見つかりません: y"));

  ok("item_link_remove", {{"from", "b"}, {"to", "a"}});
  EXPECT_EQ(sides("a"), Sides({"b"}, {})) << "links are directed";
  ok("item_link_remove", {{"from", "a"}, {"to", "b"}});
  EXPECT_EQ(sides("a"), Sides());
}

TEST_F(ItemLinkCommands, ViewsCarryTagIds) {
  std::string tag = ok("tag_create", {{"name", "t"}})["id"];
  ok("items_add_tags", {{"itemIds", {"b"}}, {"tagIds", {tag}}});
  ok("item_link_add", {{"from", "a"}, {"to", "b"}});
  Json view = ok("item_links", {{"id", "a"}})["links"][0];
  EXPECT_EQ(view["tagIds"], Json::array({tag}));
  EXPECT_TRUE(view["thumbPath"].is_null());
  EXPECT_EQ(view.size(), 17u);
}

TEST_F(ItemLinkCommands, BulkLinkSkipsTheTargetAndUnknownItems) {
  EXPECT_TRUE(is_error(call("items_link_add", {{"fromIds", {"a"}}, {"to", "nope"}}), "invalid_input",
                       "アイテムが見つかりません: nope"));
  EXPECT_EQ(sides("a"), Sides());
  // c is the target itself and ghost is unknown, so only a and b are linked; the single command
  // refuses both cases.
  ok("items_link_add", {{"fromIds", {"c", "ghost", "a", "b"}}, {"to", "c"}});
  EXPECT_EQ(sides("c").second.size(), 2u);
  EXPECT_EQ(sides("a"), Sides({"c"}, {}));
}

TEST_F(ItemLinkCommands, DeletedItemsTakeTheirLinksAlong) {
  ok("item_link_add", {{"from", "a"}, {"to", "b"}});
  // b is the target of one link and the source of the other, so its deletion has to clear both
  // directions.
  ok("item_link_add", {{"from", "b"}, {"to", "c"}});
  {
    // The service is called without the command layer, so the test takes the mutex itself; the
    // block frees it before the next commands.
    std::lock_guard lock(app_.state.library.mutex);
    auto deleted = services::item_service::delete_permanently(*app_.state.library.value, {"b"});
    ASSERT_TRUE(deleted) << deleted.error().display();
  }
  EXPECT_EQ(sides("a"), Sides());
  EXPECT_EQ(sides("c"), Sides());
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_links"), 0);
}

TEST_F(ItemLinkCommands, TrashedItemsStayOnBothSides) {
  ok("item_link_add", {{"from", "a"}, {"to", "b"}});
  // RETURNING 0 lets the count helper run an update: the 0 is that literal, not a number of
  // changed rows.
  EXPECT_EQ(count("UPDATE items SET trashed_at = 5 RETURNING 0"), 0);
  EXPECT_EQ(sides("a"), Sides({"b"}, {}));
  EXPECT_EQ(sides("b"), Sides({}, {"a"}));
}

}  // namespace
}  // namespace vespolin::commands
