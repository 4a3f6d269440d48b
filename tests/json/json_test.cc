/*
 * Fixes the behaviour of the JSON reader and writer: number types, exact error messages with
 * positions, duplicate keys, escapes and output bytes.
 */
#include "json/json.h"

#include <gtest/gtest.h>

namespace vespolin::json {
namespace {

TEST(JsonParse, KeepsIntegersAndFloatsApart) {
  // The last number is the smallest int64_t; its digits without the sign would not fit that type.
  auto value = parse(R"({"a": 1, "b": 1.0, "c": 1e3, "d": -9223372036854775808})");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_TRUE((*value)["a"].is_number_integer());
  EXPECT_TRUE((*value)["b"].is_number_float());
  EXPECT_TRUE((*value)["c"].is_number_float());
  EXPECT_EQ((*value)["d"].get<int64_t>(), INT64_MIN);
}

TEST(JsonParse, RefusesWithPosition) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Lines and columns count from 1 and point to where parsing stopped. In {"a" 1} the sixth
  // character is the 1, found where a colon was due; the lone surrogate is noticed at the closing
  // quote, column 8.
  const Case cases[] = {
      {"{\"text\": 1,\n \"text\": 2}", "duplicate field `text` at line 2 column 2"},
      {"\xEF\xBB\xBF{}", "byte-order mark is not allowed at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "expected value at line 1 column 4"},
      {"\"\xFF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\\ud800\"", "lone leading surrogate at line 1 column 8"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
  };
  for (const auto& c : cases) {
    auto value = parse(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error().message, c.message) << c.text;
  }
}

TEST(JsonParse, DuplicateKeysOnlyWithinOneObject) {
  EXPECT_TRUE(parse(R"({"a": {"b": 1}, "c": {"b": 2}})"));
  // Equal values do not excuse a repeated key.
  EXPECT_FALSE(parse(R"([{"a": 1, "a": 1}])"));
}

TEST(JsonParse, DecodesEscapesAndSurrogatePairs) {
  auto value = parse(R"("\u3042\ud83d\ude00\n\"")");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->get<std::string>(), "あ😀\n\"");
}

TEST(JsonWrite, KeepsKeyOrderAndReplacesInvalidUtf8) {
  Value object = Value::object();
  object["z"] = 1;
  object["a"] = std::string("bad\xFF");
  // Keys keep the order of insertion, and the stray byte becomes U+FFFD, which is EF BF BD in
  // UTF-8.
  EXPECT_EQ(write(object), "{\"z\":1,\"a\":\"bad\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace vespolin::json
