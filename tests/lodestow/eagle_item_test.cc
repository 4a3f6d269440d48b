/*
 * Checks parse_eagle_item from both sides: texts that must give an exact item, with defaults for
 * absent keys and unknown keys passed over, and texts that must fail with a given part in the
 * message. Both tests walk a table of cases and print the text that went wrong.
 */
#include "lodestow/eagle_item.h"

#include <gtest/gtest.h>

namespace vespolin::lodestow {
namespace {

TEST(EagleItemParse, ReadsTheFourKeysWithDefaultsAndIgnoresTheRest) {
  struct Case {
    const char* text;
    EagleItem item;
  };
  const Case cases[] = {
      {"{}", {}},
      {R"({"name":"photo","ext":"jpg","tags":["a","b"],"isDeleted":true})", {"photo", "jpg", {"a", "b"}, true}},
      {R"({"id":"K1","size":5,"palettes":[{"color":[1,2]}],"folders":{},"star":null,"name":"n"})",
       {"n", "", {}, false}},
      {R"( ["n", "png"] )", {"n", "png", {}, false}},
      {R"(["n", "png", ["t"], true])", {"n", "png", {"t"}, true}},
      {"[]", {}},
  };
  for (const auto& c : cases) {
    auto item = parse_eagle_item(c.text);
    ASSERT_TRUE(item) << c.text << ": " << item.error().message;
    EXPECT_EQ(*item, c.item) << c.text;
  }
}

TEST(EagleItemParse, RefusesWhatCannotBeTakenAtFaceValue) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  // The column counts from 1 and points at the last character of the offending value: in
  // {"name":null} the null fills columns 9 to 12, hence 12. A list with a fifth element is refused
  // at its closing bracket, column 28.
  const Case cases[] = {
      {R"({"name":null})", "expected a string at line 1 column 12"},
      {R"({"name":"a","name":"b"})", "line 1"},
      {R"({"tags":["a",1]})", "expected a string at line 1 column 14"},
      {R"({"tags":"a"})", "expected a sequence at line 1 column 11"},
      {R"({"isDeleted":"true"})", "expected a boolean at line 1 column 19"},
      {R"({} x)", "line 1"},
      {R"(["n","png",[],false,"extra"])", "expected struct EagleItem with 4 elements at line 1 column 28"},
      {"42", "expected struct EagleItem at line 1 column 2"},
      {"{\n \"tags\": [\n  \"a\",\n  {}\n ]\n}", "expected a string at line 4 column 4"},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto item = parse_eagle_item(c.text);
    ASSERT_FALSE(item) << c.text;
    EXPECT_NE(item.error().message.find(c.message_part), std::string::npos) << c.text << ": " << item.error().message;
  }
}

}  // namespace
}  // namespace vespolin::lodestow
