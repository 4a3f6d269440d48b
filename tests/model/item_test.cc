/*
 * Pins down the JSON form of the model types in both directions. Reading goes from text to an
 * ItemFilter, or from a JSON value to an enum, and either gives the decoded value or an error
 * whose exact wording and position are compared. Writing compares the complete output text, so key
 * order, nulls and number format are all part of the contract. A change to a field or a message
 * therefore has to be made here too.
 */
#include "model/item.h"

#include <gtest/gtest.h>

#include "model/smart_filter.h"
#include "model/tag.h"

namespace vespolin::model {
namespace {

// Starts from text and not from a parsed value, because the messages checked below contain a line
// and a column.
json::Decoded<ItemFilter> read_filter(const std::string& text) { return item_filter_from_text(text); }

TEST(ItemFilterReader, EmptyObjectAndNullOptionalsGiveDefaults) {
  ItemFilter defaults;
  // For these three keys null means the same as leaving the key out. The empty array is the
  // positional form with every value left out.
  for (const char* text : {"{}", R"({"text": null, "ids": null, "modifiedFrom": null})", "[]"}) {
    auto filter = read_filter(text);
    ASSERT_TRUE(filter) << text << ": " << filter.error().message;
    EXPECT_EQ(*filter, defaults) << text;
  }
}

TEST(ItemFilterReader, ReadsEveryKey) {
  // An unknown key is skipped together with its nested value. Bounds are not compared with each
  // other: modifiedFrom 1700000000 is accepted beside modifiedTo 2, and a negative time is
  // accepted as well.
  auto filter = read_filter(R"({"text": "旅行", "tagIds": ["a", "b"], "tagMode": "or", "untaggedOnly": true,
      "kinds": ["image", "note"], "inTrash": true, "hasLocation": true, "modifiedFrom": 1700000000,
      "modifiedTo": 2, "createdFrom": -3, "createdTo": 4, "ids": ["x"], "unknown": {"deep": [1, {"a": null}]}})");
  ASSERT_TRUE(filter) << filter.error().message;
  EXPECT_EQ(filter->text, "旅行");
  EXPECT_EQ(filter->tag_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(filter->tag_mode, TagMode::Or);
  EXPECT_TRUE(filter->untagged_only);
  EXPECT_EQ(filter->kinds, (std::vector<ItemKind>{ItemKind::Image, ItemKind::Note}));
  EXPECT_TRUE(filter->in_trash);
  EXPECT_TRUE(filter->has_location);
  EXPECT_EQ(filter->modified_from, 1700000000);
  EXPECT_EQ(filter->modified_to, 2);
  EXPECT_EQ(filter->created_from, -3);
  EXPECT_EQ(filter->created_to, 4);
  EXPECT_EQ(filter->ids, (std::vector<std::string>{"x"}));
}

TEST(ItemFilterReader, ArrayFormReadsByPosition) {
  auto filter = read_filter(R"(["t", ["a"], "or"])");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->text, "t");
  EXPECT_EQ(filter->tag_mode, TagMode::Or);
  // This array has thirteen values for twelve fields. The surplus one is refused, whereas an
  // unknown key in the object form is ignored.
  EXPECT_FALSE(read_filter(R"([null, [], "and", false, [], false, false, null, null, null, null, null, 1])"));
}

TEST(ItemFilterReader, LowerCaseKeyIsUnknownAndIgnored) {
  // A misspelt key raises no error, so the filter silently keeps the default mode.
  auto filter = read_filter(R"({"tagmode": "or"})");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->tag_mode, TagMode::And);
}

TEST(ItemFilterReader, RefusesWrongValues) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns count from 1: in the first row null fills columns 12 to 15, and 15 is reported. The
  // duplicate key differs, as it is reported at the opening quote of its second occurrence. 1.7e9
  // is a whole number but is refused for being written as a floating point one.
  const Case cases[] = {
      {R"({"tagIds": null})", "invalid type: null, expected a sequence at line 1 column 15"},
      {R"({"kinds": null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"inTrash": null})", "invalid type: null, expected a boolean at line 1 column 16"},
      {R"({"tagMode": "OR"})", "unknown variant `OR`, expected one of `and` or `or` at line 1 column 16"},
      {R"({"kinds": ["image", "video"]})",
       "unknown variant `video`, expected one of `note`, `image`, `document` or `other` at line 1 column 27"},
      {R"({"modifiedFrom": 1.7e9})", "invalid type: floating point `1700000000.0`, expected i64 at line 1 column 22"},
      {R"({"modifiedFrom": "1700000000"})", "invalid type: string \"1700000000\", expected i64 at line 1 column 29"},
      {R"({"text": "a", "text": "b"})", "duplicate field `text` at line 1 column 15"},
      {R"("filter")", "invalid type: string \"filter\", expected struct ItemFilter at line 1 column 8"},
  };
  for (const auto& c : cases) {
    auto filter = read_filter(c.text);
    ASSERT_FALSE(filter) << c.text;
    EXPECT_EQ(filter.error().message, c.message) << c.text;
  }
  // The position is that of the faulty value's last character, also across lines.
  auto nested = read_filter("{\n  \"text\": \"ü\",\n  \"kinds\": [\n    \"note\",\n    7\n  ]\n}");
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().message, "invalid type: integer `7`, expected enum ItemKind at line 5 column 5");
}

TEST(EnumReaders, ExactNamesOrUnitObject) {
  EXPECT_EQ(*item_sort_from_json("nameAsc"), ItemSort::NameAsc);
  // A variant may also be written as an object with its name as the key, but only with null as the
  // value, so 1 is refused below.
  EXPECT_EQ(*item_sort_from_json(json::Value::object({{"sizeAsc", nullptr}})), ItemSort::SizeAsc);
  EXPECT_FALSE(item_sort_from_json("NameAsc"));
  EXPECT_FALSE(item_sort_from_json("name_asc"));
  EXPECT_FALSE(item_sort_from_json(json::Value::object({{"sizeAsc", 1}})));
  EXPECT_EQ(*tag_mode_from_json(json::Value::object({{"or", nullptr}})), TagMode::Or);
}

TEST(ItemJson, WritesAll15KeysWithNulls) {
  // Values are given by position: the six nullopt run from excerpt to trashedAt. The three times
  // differ so that swapping two of them would show in the output.
  Item item{"01h",
            "name",
            "name.txt",
            "txt",
            ItemKind::Document,
            5,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            10,
            11,
            12};
  EXPECT_EQ(json::write(to_json(item)),
            R"({"id":"01h","displayName":"name","fileName":"name.txt","ext":"txt","kind":"document","size":5,)"
            R"("excerpt":null,"width":null,"height":null,"latitude":null,"longitude":null,"trashedAt":null,)"
            R"("importedAt":10,"modifiedAt":11,"createdAt":12})");
  // A whole-numbered coordinate keeps its ".0", so it still reads as a floating point number.
  item.latitude = 35.0;
  item.longitude = 139.6917;
  EXPECT_NE(json::write(to_json(item)).find(R"("latitude":35.0,"longitude":139.6917)"), std::string::npos);
}

TEST(RecordJson, TagsGroupsUsagesAndSmartFilters) {
  Tag tag{"t1", "旅行", std::nullopt, 2, 0};
  EXPECT_EQ(json::write(to_json(tag)), R"({"id":"t1","name":"旅行","groupId":null,"sortOrder":2,"lastUsedAt":0})");
  // The count follows the tag's own keys in the same object; the tag is not nested under a key of
  // its own.
  EXPECT_EQ(json::write(to_json(TagWithCount{tag, 7})),
            R"({"id":"t1","name":"旅行","groupId":null,"sortOrder":2,"lastUsedAt":0,"itemCount":7})");
  EXPECT_EQ(json::write(to_json(TagGroup{"g", "G", "#ff0000", 1})),
            R"({"id":"g","name":"G","color":"#ff0000","sortOrder":1})");
  EXPECT_EQ(json::write(to_json(TagUsage{"t1", 3})), R"({"tagId":"t1","count":3})");
  // The query is held as text, so its quotes are escaped and a reader has to parse it a second
  // time to get the filter.
  EXPECT_EQ(json::write(to_json(SmartFilter{"s", "S", R"({"text":"a"})", 0})),
            R"({"id":"s","name":"S","query":"{\"text\":\"a\"}","sortOrder":0})");
}

}  // namespace
}  // namespace vespolin::model
