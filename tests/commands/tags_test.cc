/*
 * Runs the tag and tag group commands against an open library and checks replies, stored pairs and
 * the order in which faults are reported. Tags and items meet in the item_tags table: assigning,
 * merging and removing change its rows, and the counts in the lists are drawn from them. Tests act
 * through commands and use direct SQL to see or set what the commands do not offer. Names are
 * trimmed and matched without ASCII case, whereas ids must match exactly.
 */
#include "commands/tags.h"

#include <gtest/gtest.h>

#include <cctype>

#include "support/open_app.h"

namespace vespolin::commands {
namespace {

using test_support::is_error;
using test_support::is_ok;
using Json = json::Value;

// The helpers that create or assign go through the commands themselves, so test data is made under
// the same rules as a user's.
class TagCommands : public test_support::OpenAppTest {
 protected:
  std::string create_tag(const std::string& name) { return ok("tag_create", {{"name", name}})["id"]; }
  std::string create_group(const std::string& name) { return ok("tag_group_create", {{"name", name}})["id"]; }
  void tag(const std::vector<std::string>& items, const std::vector<std::string>& tags) {
    ok("items_add_tags", {{"itemIds", items}, {"tagIds", tags}});
  }
  // Counts the table's rows directly, so pairs of trashed items are included, unlike the itemCount
  // of tags_list.
  int64_t pairs(const std::string& tag_id) { return count("SELECT COUNT(*) FROM item_tags WHERE tag_id = ?1", tag_id); }
  // Fetches the list anew at each call, so the result shows changes made since the last one. The
  // name must match exactly, case included; with no match the result is null.
  Json tag_named(const std::string& name) {
    for (const auto& tag : ok("tags_list")) {
      if (tag["name"] == name) return tag;
    }
    return Json();
  }
};

TEST_F(TagCommands, NamesAreTrimmedAndMatchedWithoutAsciiCase) {
  std::string photo = create_tag("Photo");
  struct Case {
    std::string sent;
    std::string stored;  // the name of the tag replied
    bool same_as_photo;
  };
  // Creating a name that exists is no error: the reply is the stored tag with its first spelling.
  // "Éte" and "éte" become two tags because É lies outside ASCII.
  const Case cases[] = {
      {"  photo\t", "Photo", true},
      {"PHOTO\u3000", "Photo", true},         // ideographic space trimmed
      {"\u3000写真\u3000", "写真", false},    // Japanese, ideographic spaces around it
      {"\u00A0夏 休み\n", "夏 休み", false},  // inner white space stays
      {"Éte", "Éte", false},
      {"éte", "éte", false},  // NOCASE folds ASCII letters only
  };
  for (const auto& c : cases) {
    Json tag = ok("tag_create", {{"name", c.sent}});
    EXPECT_EQ(tag["name"], c.stored) << c.sent;
    EXPECT_EQ(tag["id"] == photo, c.same_as_photo) << c.sent;
  }
  EXPECT_EQ(create_tag("写真"), tag_named("写真")["id"]) << "a second create finds the first";
  // Photo, 写真, 夏 休み, Éte and éte: the other creates found one of these.
  EXPECT_EQ(ok("tags_list").size(), 5u);
  // Line separators and rarer Unicode spaces are trimmed too, so such names count as blank.
  for (std::string blank : {"", "  \t", "\u3000\u3000", "\u2028\u205F"}) {
    EXPECT_TRUE(is_error(call("tag_create", {{"name", blank}}), "invalid_input", "タグ名を入力してください"));
    EXPECT_TRUE(is_error(call("tag_group_create", {{"name", blank}}), "invalid_input", "グループ名を入力してください"));
  }
}

TEST_F(TagCommands, NewTagAndNewGroupShape) {
  Json tag = ok("tag_create", {{"name", "new"}});
  // id, name, groupId, sortOrder and lastUsedAt. The item count is added only in tags_list.
  EXPECT_EQ(tag.size(), 5u);
  EXPECT_TRUE(tag["groupId"].is_null());
  EXPECT_EQ(tag["sortOrder"], 0);
  // Creation already stamps the tag as used, before it is put on an item.
  EXPECT_GT(tag["lastUsedAt"].get<int64_t>(), 1'600'000'000);
  EXPECT_EQ(std::string(tag["id"]).size(), 26u);
  Json group = ok("tag_group_create", {{"name", "g"}});
  EXPECT_EQ(group, (Json{{"id", group["id"]}, {"name", "g"}, {"color", nullptr}, {"sortOrder", 0}}));
  EXPECT_EQ(ok("tag_groups_list"), Json::array({group}));
}

TEST_F(TagCommands, RenameRefusesAnotherTagsNameInAnyCase) {
  std::string photo = create_tag("Photo");
  std::string travel = create_tag("Travel");
  // The message quotes the stored spelling, "Photo", not the one sent.
  EXPECT_TRUE(is_error(call("tag_rename", {{"id", travel}, {"name", " photo "}}), "invalid_input",
                       "タグ「Photo」は既に存在します"));
  EXPECT_TRUE(is_error(call("tag_rename", {{"id", "nope"}, {"name", "TRAVEL"}}), "invalid_input",
                       "タグ「Travel」は既に存在します"))
      << "the name is checked before the id";
  EXPECT_TRUE(
      is_error(call("tag_rename", {{"id", "nope"}, {"name", "free"}}), "invalid_input", "タグが見つかりません: nope"));
  std::string upper_id = photo;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper_id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(is_error(call("tag_rename", {{"id", upper_id}, {"name", "free"}}), "invalid_input",
                       "タグが見つかりません: " + upper_id))
      << "ids are not case-folded";
  // The tag's own name does not count as taken, so a change of case alone goes through.
  ok("tag_rename", {{"id", photo}, {"name", "PHOTO"}});
  EXPECT_EQ(tag_named("PHOTO")["id"], photo);

  std::string work = create_group("Work");
  std::string home = create_group("home");
  EXPECT_TRUE(is_error(call("tag_group_rename", {{"id", home}, {"name", "WORK"}}), "invalid_input",
                       "グループ「Work」は既に存在します"));
  EXPECT_TRUE(is_error(call("tag_group_rename", {{"id", "nope"}, {"name", "x"}}), "invalid_input",
                       "グループが見つかりません: nope"));
  ok("tag_group_rename", {{"id", work}, {"name", "work"}});
  // Trimmed and folded, the name finds the group just renamed, and its id comes back instead of a
  // new one.
  EXPECT_EQ(create_group("WORK\u3000"), work);
  EXPECT_EQ(ok("tag_groups_list")[0]["name"], "home") << "ordered by name without ASCII case";
}

TEST_F(TagCommands, MergeMovesAssignmentsWithoutDuplicates) {
  for (const char* id : {"i1", "i2", "i3"}) add_item(id);
  std::string from = create_tag("from");
  std::string into = create_tag("into");
  // i2 carries both tags, the case where simply moving the pairs would make a duplicate.
  tag({"i1", "i2"}, {from});
  tag({"i2", "i3"}, {into});

  EXPECT_TRUE(
      is_error(call("tag_merge", {{"from", from}, {"into", from}}), "invalid_input", "同じタグへは統合できません"));
  // The two ids are compared before either is looked up: "x" does not exist, yet the reply is
  // about merging a tag into itself.
  EXPECT_TRUE(
      is_error(call("tag_merge", {{"from", "x"}, {"into", "x"}}), "invalid_input", "同じタグへは統合できません"));
  EXPECT_TRUE(
      is_error(call("tag_merge", {{"from", from}, {"into", "x"}}), "invalid_input", "統合先のタグがありません"));
  EXPECT_TRUE(
      is_error(call("tag_merge", {{"from", "x"}, {"into", into}}), "invalid_input", "統合元のタグがありません"));
  // The refused merges left the pairs as they were.
  EXPECT_EQ(pairs(from), 2);
  EXPECT_EQ(pairs(into), 2);

  ok("tag_merge", {{"from", from}, {"into", into}});
  // i1, i2 and i3: two and two pairs give three, since i2 had both tags.
  EXPECT_EQ(pairs(into), 3);
  EXPECT_EQ(pairs(from), 0);
  // The merged tag itself is gone, not just emptied.
  EXPECT_EQ(ok("tags_list"), (Json{tag_named("into")}));
  EXPECT_EQ(tag_named("into")["itemCount"], 3);
}

TEST_F(TagCommands, ListCountsItemsOutsideTheTrash) {
  for (const char* id : {"live", "trashed"}) add_item(id);
  std::string both = create_tag("b-both");
  std::string only_trashed = create_tag("A-trashed");
  create_tag("c-unused");
  tag({"live", "trashed"}, {both});
  tag({"trashed"}, {only_trashed});
  // RETURNING 0 gives the update a result row, which count() can read like that of a query.
  EXPECT_EQ(count("UPDATE items SET trashed_at = 5 WHERE id = ?1 RETURNING 0", "trashed"), 0);

  Json list = ok("tags_list");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "A-trashed");
  // Its one item is in the trash, so nothing is counted, but the tag is still listed.
  EXPECT_EQ(list[0]["itemCount"], 0);
  EXPECT_EQ(list[1]["itemCount"], 1);
  EXPECT_EQ(list[2]["itemCount"], 0);
  EXPECT_EQ(list[1].size(), 6u);

  // "b-both" is on live and trashed and gets 2, "A-trashed" gets 1. The unused tag has no entry,
  // and the unknown id is passed over.
  Json usage = ok("items_tags", {{"itemIds", {"live", "trashed", "live", "unknown"}}});
  ASSERT_EQ(usage.size(), 2u) << "trashed items count here; an id given twice counts once";
  for (const auto& entry : usage) EXPECT_EQ(entry["count"], entry["tagId"] == both ? 2 : 1);
  EXPECT_EQ(ok("items_tags", {{"itemIds", Json::array()}}), Json::array());
}

TEST_F(TagCommands, AssignmentIsAllOrNothing) {
  add_item("i1");
  std::string a = create_tag("a");
  ASSERT_TRUE(is_ok(call("tag_rename", {{"id", a}, {"name", "a"}})));
  // Sets the stamp to a known old value, so that any later stamping shows.
  EXPECT_EQ(count("UPDATE tags SET last_used_at = 1 RETURNING 0"), 0);

  // One unknown id fails the whole call, and the valid pair of i1 and a is not kept either.
  EXPECT_TRUE(is_error(call("items_add_tags", {{"itemIds", {"i1", "ghost"}}, {"tagIds", {a}}}), "db"));
  EXPECT_TRUE(is_error(call("items_add_tags", {{"itemIds", {"i1"}}, {"tagIds", {a, "ghost"}}}), "db"));
  EXPECT_EQ(pairs(a), 0);
  EXPECT_EQ(tag_named("a")["lastUsedAt"], 1) << "rolled back with the pairs";

  tag({"i1"}, {a});
  // Assigning again is accepted and adds no second row.
  tag({"i1"}, {a});
  EXPECT_EQ(pairs(a), 1);
  EXPECT_GT(tag_named("a")["lastUsedAt"].get<int64_t>(), 1);

  EXPECT_EQ(count("UPDATE tags SET last_used_at = 1 RETURNING 0"), 0);
  // Without items there is no pair to store, so the unknown tag id does not fail here as it did
  // above.
  tag({}, {a, "ghost"});
  EXPECT_GT(tag_named("a")["lastUsedAt"].get<int64_t>(), 1) << "an empty selection still stamps the tags";

  // Removing ignores unknown ids, while adding refuses them.
  ok("items_remove_tags", {{"itemIds", {"i1", "ghost"}}, {"tagIds", {a, "ghost"}}});
  EXPECT_EQ(pairs(a), 0);
}

TEST_F(TagCommands, DeletingAGroupKeepsItsTags) {
  add_item("i1");
  std::string group = create_group("Places");
  std::string tokyo = create_tag("Tokyo");
  tag({"i1"}, {tokyo});
  // Both ids are unknown, and the group is reported: it is checked before the tag.
  EXPECT_TRUE(
      is_error(call("tag_set_group", {{"id", "nope"}, {"groupId", "nope"}}), "invalid_input", "グループがありません"));
  EXPECT_TRUE(is_error(call("tag_set_group", {{"id", "nope"}, {"groupId", group}}), "invalid_input",
                       "タグが見つかりません: nope"));
  ok("tag_set_group", {{"id", tokyo}, {"groupId", group}});
  EXPECT_EQ(tag_named("Tokyo")["groupId"], group);

  ok("tag_group_delete", {{"id", group}});
  // Deleting a group that does not exist succeeds and changes nothing.
  ok("tag_group_delete", {{"id", "nope"}});
  // The tag only loses its group; its name and its item stay.
  EXPECT_TRUE(tag_named("Tokyo")["groupId"].is_null());
  EXPECT_EQ(tag_named("Tokyo")["itemCount"], 1);
  EXPECT_EQ(ok("tag_groups_list"), Json::array());

  std::string again = create_group("Places");
  ok("tag_set_group", {{"id", tokyo}, {"groupId", again}});
  // Leaving groupId out takes the tag out of its group.
  ok("tag_set_group", {{"id", tokyo}});
  EXPECT_TRUE(tag_named("Tokyo")["groupId"].is_null());
}

TEST_F(TagCommands, GroupColours) {
  std::string group = create_group("g");
  // The mixed case comes back as sent: colours are checked but not normalised.
  ok("tag_group_set_color", {{"id", group}, {"color", "#00ff7F"}});
  EXPECT_EQ(ok("tag_groups_list")[0]["color"], "#00ff7F");
  // Too short, no #, a letter beyond f, spaces that are not trimmed, nothing at all, and
  // full-width letters. The id is unknown as well, so the colour must be checked before the group
  // is looked up.
  for (std::string bad : {"#abc", "00ff7f", "#00ff7g", " #00ff7F", "#00ff7F ", "", "#00ｆｆ7F"}) {
    EXPECT_TRUE(is_error(call("tag_group_set_color", {{"id", "nope"}, {"color", bad}}), "invalid_input",
                         "色は #RRGGBB 形式で指定してください: " + bad));
  }
  EXPECT_TRUE(is_error(call("tag_group_set_color", {{"id", "nope"}, {"color", "#000000"}}), "invalid_input",
                       "グループが見つかりません: nope"));
  // null is a valid colour and clears the stored one.
  ok("tag_group_set_color", {{"id", group}, {"color", nullptr}});
  EXPECT_TRUE(ok("tag_groups_list")[0]["color"].is_null());
}

TEST_F(TagCommands, NeedAnOpenLibraryBeforeAnyCheck) {
  ok("library_close");
  // Several of these arguments would be refused by themselves, such as blank names, a merge into
  // the same tag or a bad colour. The missing library must still be the answer, so it has to be
  // checked before them.
  const std::pair<const char*, Json> calls[] = {
      {"tags_list", Json::object()},
      {"tag_create", {{"name", " "}}},
      {"tag_rename", {{"id", "x"}, {"name", ""}}},
      {"tag_delete", {{"id", "x"}}},
      {"tag_merge", {{"from", "x"}, {"into", "x"}}},
      {"tag_set_group", {{"id", "x"}}},
      {"items_add_tags", {{"itemIds", Json::array()}, {"tagIds", Json::array()}}},
      {"items_remove_tags", {{"itemIds", Json::array()}, {"tagIds", Json::array()}}},
      {"items_tags", {{"itemIds", Json::array()}}},
      {"tag_groups_list", Json::object()},
      {"tag_group_create", {{"name", ""}}},
      {"tag_group_rename", {{"id", "x"}, {"name", ""}}},
      {"tag_group_delete", {{"id", "x"}}},
      {"tag_group_set_color", {{"id", "x"}, {"color", "bad"}}},
  };
  for (const auto& [name, args] : calls) {
    EXPECT_TRUE(is_error(call(name, args), "no_library_open", "ライブラリが開かれていません")) << name;
  }
}

}  // namespace
}  // namespace vespolin::commands
