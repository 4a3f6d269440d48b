/*
 * Builds a router over fake facilities and turns its callback answers into plain return values.
 * Both call functions pass a delivery step to one shared sender, which supplies the responder,
 * waits on a future and returns the reply. The checks then compare a reply's kind and contents,
 * printing the whole reply on a mismatch. A missing command or a timeout fails the test and yields
 * a refusal, so callers get a reply either way.
 */
#include "support/router_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace vespolin::test_support {
namespace {

// Hands a call to the router through `deliver` and waits for its one answer.
template <class Deliver>
platform::CommandReply send(std::string_view name, Deliver deliver) {
  // Shared with the responder, so an answer that arrives after the wait has timed out still finds
  // a live promise. A second answer to the same call would make set_value throw.
  auto answer = std::make_shared<std::promise<platform::CommandReply>>();
  std::future<platform::CommandReply> future = answer->get_future();
  bool handled = deliver([answer](platform::CommandReply reply) { answer->set_value(std::move(reply)); });
  // Returns before the wait, since an unhandled name would otherwise cost the full minute.
  if (!handled) {
    ADD_FAILURE() << "no such command: " << name;
    return platform::CommandReply::refusal("no such command");
  }
  if (future.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer from " << name;
    return platform::CommandReply::refusal("no answer");
  }
  return future.get();
}

std::string describe(const platform::CommandReply& reply) {
  switch (reply.kind) {
    case platform::CommandReply::Kind::Ok:
      return "ok " + json::write(reply.value);
    case platform::CommandReply::Kind::Error:
      return "error " + json::write(reply.value);
    case platform::CommandReply::Kind::Refusal:
      return "refusal \"" + reply.text + "\"";
  }
  return "?";
}

}  // namespace

// The context is built from the other members, which works because router is declared last and so
// is initialised after them. A pool passed in by the caller must outlive this object.
TestApp::TestApp(platform::BlockingPool* async_pool, commands::CommandTable table)
    : router(std::make_unique<commands::Router>(context(async_pool ? *async_pool : pool),
                                                std::make_unique<InlinePool>(), std::move(table))) {}

commands::Context TestApp::context(platform::BlockingPool& async_pool) {
  return commands::Context{state, events, async_pool, file_scope, clipboard, launcher, recent_list_file()};
}

std::filesystem::path TestApp::create_library(std::string_view name) {
  std::filesystem::path root = dir / name;
  json::Value args = {{"path", root.string()}};
  // A failed expectation doesn't stop the function, so the path comes back even when no library
  // was created.
  EXPECT_TRUE(is_ok(call(*router, "library_create", json::write(args))));
  return root;
}

platform::CommandReply call(commands::Router& router, std::string_view name, std::string_view args_json) {
  return send(name, [&](platform::Responder respond) {
    return router.handle_text(std::string(name), args_json, std::move(respond));
  });
}

platform::CommandReply call_with_bytes(commands::Router& router, std::string_view name) {
  return send(name, [&](platform::Responder respond) {
    return router.handle(std::string(name), std::vector<uint8_t>{1, 2, 3}, std::move(respond));
  });
}

testing::AssertionResult is_ok(const platform::CommandReply& reply) {
  if (reply.kind == platform::CommandReply::Kind::Ok) return testing::AssertionSuccess();
  return testing::AssertionFailure() << describe(reply);
}

// The object must have exactly two members, with "code" coming first and "message" present; an
// extra field fails the check. The tests run left to right, so neither member is read before it is
// known to exist. An empty expected message accepts any text.
testing::AssertionResult is_error(const platform::CommandReply& reply, std::string_view code,
                                  std::string_view message) {
  const json::Value& error = reply.value;
  bool matches = reply.kind == platform::CommandReply::Kind::Error && error.size() == 2 &&
                 error.begin().key() == "code" && error.contains("message") && error["code"] == code &&
                 (message.empty() || error["message"] == message);
  if (matches) return testing::AssertionSuccess();
  return testing::AssertionFailure() << describe(reply) << ", expected code " << code << " " << message;
}

testing::AssertionResult is_refusal(const platform::CommandReply& reply, std::string_view text) {
  if (reply.kind == platform::CommandReply::Kind::Refusal && reply.text == text) return testing::AssertionSuccess();
  return testing::AssertionFailure() << describe(reply) << ", expected refusal \"" << text << "\"";
}

}  // namespace vespolin::test_support
