/*
 * Checks that the code and display text of an AppError come back unchanged in the JSON object
 * built for IPC, and that format_message fills its placeholders from left to right.
 */
#include "error.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace vespolin {
namespace {

TEST(AppError, CodesAndDisplayTexts) {
  struct Case {
    AppError error;
    std::string code;
    std::string display;
  };
  const Case cases[] = {
      {AppError::io("No such file"), "io", "I/O エラー: No such file"},
      {AppError::db("UNIQUE constraint failed: tags.name"), "db",
       "データベースエラー: UNIQUE constraint failed: tags.name"},
      {AppError::json("EOF at line 1 column 2"), "json", "設定の読み書きに失敗しました: EOF at line 1 column 2"},
      {AppError::invalid_input("アイテムが見つかりません: x"), "invalid_input", "アイテムが見つかりません: x"},
      {AppError::no_library_open(), "no_library_open", "ライブラリが開かれていません"},
      {AppError::library(""), "library", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(json::write(c.error.to_ipc_error()),
              json::write(json::Value::object({{"code", c.code}, {"message", c.display}})));
  }
}

TEST(AppError, IpcErrorHasCodeThenMessage) {
  // The literal text fixes the key order as well as the content. The table test above builds its
  // expectation with the same writer, so it would not notice a change in how that writer prints.
  EXPECT_EQ(json::write(AppError::library("x").to_ipc_error()), R"({"code":"library","message":"x"})");
}

TEST(FormatMessage, FillsPlaceholdersInOrder) {
  EXPECT_EQ(format_message("PID {} / {}", {"42", "x"}), "PID 42 / x");
  // With one value for two placeholders, the second {} stays as literal text.
  EXPECT_EQ(format_message("v{} > v{}", {"2"}), "v2 > v{}");
  EXPECT_EQ(format_message("none", {"1"}), "none");
}

}  // namespace
}  // namespace vespolin
