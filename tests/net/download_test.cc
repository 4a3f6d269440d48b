/*
 * Runs download_url against HTTP servers on the loopback address and checks what it returns, what
 * it sends and when it stops. Each server gets a function that turns a received request into a
 * TestResponse, where a test sets status, headers, framing and pauses. The server's record of
 * requests and connections then shows what the client really did. Failures are told apart by error
 * kind and message text, so rewording a message in the downloader breaks tests here.
 */
#include "net/download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "support/loopback_http_server.h"
#include "support/test_certificate.h"

namespace vespolin::net::download {
namespace {

using namespace std::chrono_literals;
using test_support::HeaderList;
using test_support::LoopbackHttpServer;
using test_support::ReceivedRequest;
using test_support::TestResponse;

constexpr std::uint64_t kCap = 64;
// The wording is fixed and does not follow the configured cap: tests that set the cap to 64 bytes
// expect this same text.
const std::string kTooLarge = "100MB を超えるファイルは URL 取り込みできません";

// Longer than any time limit below: a client that waited for these would fail
// on its time limit instead of passing.
constexpr auto kForever = 30s;

// Tests that contact a loopback server have to use TEST_F with this fixture. Its suite setup runs
// once, before the first of them, and overwrites proxy exceptions already set in the environment.
class DownloadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The loopback server must be reached directly even where a proxy is configured.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
  }

  // A small cap, and a time limit that turns a client stuck on a stalled server into a failure.
  static DownloadOptions small_cap() {
    DownloadOptions options;
    options.max_bytes = kCap;
    options.time_limit = 10s;
    return options;
  }
};

// Compares only the start of the detail, since what follows may come from a library and vary.
// Success is ruled out first because error() may be read only on a failed result.
testing::AssertionResult fails_with(const Result<Download>& result, ErrorKind kind, std::string_view prefix) {
  if (result) return testing::AssertionFailure() << "downloaded " << result->body.size() << " bytes";
  const AppError& error = result.error();
  if (error.kind() != kind || !error.detail().starts_with(prefix)) {
    return testing::AssertionFailure() << "failed with " << error.code() << ": " << error.detail();
  }
  return testing::AssertionSuccess();
}

// The colon at the end of the prefix matters: a bad status gives the same opening words followed
// by " (HTTP 404)", so it does not count as a transfer failure.
testing::AssertionResult is_transfer_failure(const Result<Download>& result) {
  return fails_with(result, ErrorKind::Library, "ダウンロードに失敗しました: ");
}

testing::AssertionResult is_too_large(const Result<Download>& result) {
  auto verdict = fails_with(result, ErrorKind::InvalidInput, kTooLarge);
  // The shared helper would accept extra text after the prefix, so the complete message is
  // compared here. The verdict is tested first, as only a failed download has an error to read.
  if (verdict && result.error().detail() != kTooLarge) return testing::AssertionFailure() << result.error().detail();
  return verdict;
}

TEST(CheckUrlScheme, AcceptsOnlyHttpAndHttpsAsWritten) {
  for (std::string url : {"http://example.test/a", "https://example.test", "http://"}) {
    EXPECT_TRUE(check_url_scheme(url)) << url;
  }
  for (std::string url : {"HTTP://example.test", "Https://example.test", " http://example.test", "ftp://example.test",
                          "file:///etc/passwd", "http:/example.test", "example.test", ""}) {
    auto checked = check_url_scheme(url);
    ASSERT_FALSE(checked) << url;
    EXPECT_EQ(checked.error(), AppError::invalid_input("http(s) の URL を指定してください")) << url;
  }
}

TEST_F(DownloadTest, DownloadsTheBodyAndNamesItAfterTheUrlPath) {
  // The explicit length of 8 keeps the bytes after the NUL; without it the string would end after
  // "%PDF". The NUL, the 0xFF byte and the line ending must all arrive unchanged.
  const std::string body("%PDF\0\xFF\r\n", 8);
  LoopbackHttpServer server([&](const ReceivedRequest&) {
    TestResponse response = TestResponse::ok(body);
    response.headers.emplace_back("Content-Type", "text/plain");
    return response;
  });

  // The text/plain header adds nothing to the name, because the URL already supplies an extension.
  auto download = download_url(server.url("/docs/report.pdf?page=2#top"));
  ASSERT_TRUE(download) << download.error().display();
  EXPECT_EQ(download->body, body);
  EXPECT_EQ(download->file_name, "report.pdf");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The query is sent to the server, but the fragment stays with the client.
  EXPECT_EQ(requests[0].target, "/docs/report.pdf?page=2");
  // Nothing of our own: only what every HTTP/1.1 request carries.
  std::set<std::string> header_names;
  for (const auto& [name, value] : requests[0].headers) header_names.insert(name);
  EXPECT_EQ(header_names, (std::set<std::string>{"Host", "Accept"}));
  EXPECT_FALSE(requests[0].has_header("User-Agent"));
}

TEST_F(DownloadTest, NamesAUrlWithoutPathFromTheFirstUsableContentType) {
  struct Case {
    HeaderList headers;
    std::string name;
  };
  // The path "/" gives the bare name "download", so an extension can come only from the header.
  // With two headers the first decides, giving .txt and not .pdf. One byte outside ASCII discards
  // the whole value, even though its media type is readable.
  const Case cases[] = {
      {{{"Content-Type", "application/pdf"}}, "download.pdf"},
      {{{"Content-Type", "text/html"}}, "download"},
      {{}, "download"},
      {{{"Content-Type", "text/plain"}, {"Content-Type", "application/pdf"}}, "download.txt"},
      // A value with anything but visible ASCII and tabs counts as no Content-Type.
      {{{"Content-Type", "application/pdf; name=\xE5\x86\x99"}}, "download"},
      {{{"Content-Type", "application/pdf;\tname=a"}}, "download.pdf"},
  };
  for (const auto& c : cases) {
    // The handler refers to the loop's case, so the server is created inside the loop and is gone
    // before the next case begins.
    LoopbackHttpServer server([&](const ReceivedRequest&) {
      TestResponse response = TestResponse::ok("x");
      response.headers.insert(response.headers.end(), c.headers.begin(), c.headers.end());
      return response;
    });
    auto download = download_url(server.url("/"));
    ASSERT_TRUE(download) << download.error().display();
    EXPECT_EQ(download->file_name, c.name) << c.headers.size();
  }
}

TEST_F(DownloadTest, FollowsTenRedirectsInARowButNotEleven) {
  // "/hop/<n>" is n redirects away from the file.
  LoopbackHttpServer server([](const ReceivedRequest& request) {
    // Skips the five characters of "/hop/", so "/hop/10" yields 10.
    int remaining = std::atoi(request.target.c_str() + 5);
    if (remaining == 0) return TestResponse::ok("arrived");
    return TestResponse::redirect("/hop/" + std::to_string(remaining - 1));
  });

  auto ten = download_url(server.url("/hop/10"), small_cap());
  ASSERT_TRUE(ten) << ten.error().display();
  EXPECT_EQ(ten->body, "arrived");
  // Named after the URL asked for, not the one the redirects reached.
  EXPECT_EQ(ten->file_name, "10");
  // Ten redirects and the final answer make eleven requests.
  EXPECT_EQ(server.requests().size(), 11u);

  EXPECT_TRUE(is_transfer_failure(download_url(server.url("/hop/11"), small_cap())));
  // The server keeps counting across downloads. The second one asks for /hop/11 down to /hop/1,
  // again eleven requests, and the redirect to /hop/0 is not followed.
  EXPECT_EQ(server.requests().size(), 11u + 11u);
}

TEST_F(DownloadTest, SpeaksNoOtherProtocolThanHttpAndHttps) {
  LoopbackHttpServer target([](const ReceivedRequest&) { return TestResponse::ok("never"); });
  std::string port = std::to_string(target.port());
  const std::string elsewhere_urls[] = {"ftp://127.0.0.1:" + port + "/file", "file:///etc/passwd",
                                        "dict://127.0.0.1:" + port + "/x", "gopher://127.0.0.1:" + port + "/x"};
  for (const std::string& elsewhere : elsewhere_urls) {
    LoopbackHttpServer server([&](const ReceivedRequest&) { return TestResponse::redirect(elsewhere); });
    EXPECT_TRUE(is_transfer_failure(download_url(server.url("/go"), small_cap()))) << "redirect to " << elsewhere;
    // Asked for directly, such a URL also ends as a transfer failure and not as invalid input, so
    // the clearer message about http(s) comes only from calling check_url_scheme.
    EXPECT_TRUE(is_transfer_failure(download_url(elsewhere, small_cap()))) << elsewhere;
  }
  // Connections are counted here and not requests, since a client speaking another protocol could
  // connect without ever sending a valid HTTP request.
  EXPECT_EQ(target.connection_count(), 0);
}

TEST_F(DownloadTest, RequiresASuccessStatus) {
  struct Case {
    int status;
    std::string body;
  };
  // A 302 without a Location leaves nowhere to go, so it is reported by its status like the
  // others. The 404 appears with and without a body because the body must not affect the message.
  const Case failing[] = {{404, "not here"}, {404, ""}, {500, "broken"}, {302, "no location"}};
  for (const auto& c : failing) {
    LoopbackHttpServer server([&](const ReceivedRequest&) {
      TestResponse response = TestResponse::ok(c.body);
      response.status = c.status;
      return response;
    });
    auto download = download_url(server.url("/file.txt"), small_cap());
    ASSERT_FALSE(download) << c.status;
    EXPECT_EQ(download.error(),
              AppError::library("ダウンロードに失敗しました (HTTP " + std::to_string(c.status) + ")"));
  }
  for (int status : {200, 204, 299}) {
    LoopbackHttpServer server([&](const ReceivedRequest&) {
      // HTTP allows no body with a 204, so that answer is empty and must still count as a success.
      TestResponse response = TestResponse::ok(status == 204 ? "" : "fine");
      response.status = status;
      return response;
    });
    EXPECT_TRUE(download_url(server.url("/file.txt"), small_cap())) << status;
  }
}

TEST_F(DownloadTest, TakesExactlyTheCapAndNotOneByteMore) {
  // The framing decides when the client can know the size: from the head if it is announced,
  // otherwise only by counting bytes as they arrive. Without a length or chunks, the body ends
  // when the connection closes.
  enum class Framing { announced, unannounced, chunked };
  for (Framing framing : {Framing::announced, Framing::unannounced, Framing::chunked}) {
    // The cap is inclusive: 64 bytes are accepted and 65 are refused.
    for (std::uint64_t size : {kCap, kCap + 1}) {
      LoopbackHttpServer server([&](const ReceivedRequest&) {
        std::string body(size, 'b');
        if (framing == Framing::announced) return TestResponse::ok(body);
        TestResponse response = TestResponse::unannounced(body);
        response.chunked = framing == Framing::chunked;
        return response;
      });
      auto download = download_url(server.url("/f.bin"), small_cap());
      SCOPED_TRACE(testing::Message() << "framing " << static_cast<int>(framing) << ", size " << size);
      if (size == kCap) {
        ASSERT_TRUE(download) << download.error().display();
        EXPECT_EQ(download->body, std::string(kCap, 'b'));
      } else {
        EXPECT_TRUE(is_too_large(download));
      }
    }
  }
}

TEST_F(DownloadTest, StopsAtTheCapWithoutWaitingForTheRest) {
  // Each server sends at most a little more than the cap and then holds the
  // connection open: a client that read on would run into its time limit.
  auto stalled = [](TestResponse response) {
    response.stall_after_body = kForever;
    return response;
  };
  // Starts from an unannounced response so that the header added next is its only Content-Length.
  // It promises 65 bytes while just one is sent.
  TestResponse announced_too_long = TestResponse::unannounced("b");
  announced_too_long.headers.emplace_back("Content-Length", std::to_string(kCap + 1));
  // The head alone decides: the body never comes.
  TestResponse announced_without_body = announced_too_long;
  announced_without_body.pause_before_body = kForever;
  TestResponse unannounced = TestResponse::unannounced(std::string(kCap + 1, 'b'));
  // Chunked framing overrides the Content-Length, which lies about a small body.
  TestResponse lying_length = TestResponse::unannounced(std::string(kCap + 1, 'b'));
  // A client that relied on this length would stop after one byte and report success, although 65
  // are sent.
  lying_length.headers.emplace_back("Content-Length", "1");
  lying_length.chunked = true;

  for (const TestResponse& response : {announced_too_long, announced_without_body, unannounced, lying_length}) {
    LoopbackHttpServer server([&](const ReceivedRequest&) { return stalled(response); });
    EXPECT_TRUE(is_too_large(download_url(server.url("/f.bin"), small_cap())));
  }
}

TEST_F(DownloadTest, ABodyShorterThanAnnouncedIsABrokenTransfer) {
  // Four of eight promised bytes arrive. Both numbers are below the cap, so only the early end can
  // cause the failure, and the partial body is not returned as a file.
  TestResponse response = TestResponse::unannounced("half");
  response.headers.emplace_back("Content-Length", "8");
  LoopbackHttpServer server([&](const ReceivedRequest&) { return response; });
  EXPECT_TRUE(is_transfer_failure(download_url(server.url("/f.bin"), small_cap())));
}

TEST_F(DownloadTest, TheDefaultCapIs100MiB) {
  // 100 * 1024 * 1024 is 104,857,600, so the limit is counted in binary units.
  EXPECT_EQ(DownloadOptions{}.max_bytes, 104'857'600u);
  EXPECT_EQ(DownloadOptions{}.time_limit, 60s);

  // The announced length decides at the real cap; no 100 MiB needs to travel.
  for (std::uint64_t announced : {std::uint64_t{104'857'600}, std::uint64_t{104'857'601}}) {
    TestResponse response = TestResponse::unannounced("b");
    response.headers.emplace_back("Content-Length", std::to_string(announced));
    LoopbackHttpServer server([&](const ReceivedRequest&) { return response; });
    DownloadOptions options;
    options.time_limit = 10s;
    auto download = download_url(server.url("/big.bin"), options);
    // Both downloads fail, and the kind of failure shows where. One byte over the cap is refused
    // by the length check, while exactly the cap passes it and fails only because one byte arrives
    // instead of the announced number.
    if (announced > kMaxDownloadBytes) {
      EXPECT_TRUE(is_too_large(download));
    } else {
      // Accepted, then cut short by the server.
      EXPECT_TRUE(is_transfer_failure(download));
    }
  }
}

TEST_F(DownloadTest, GivesUpWhenTheTimeLimitRunsOut) {
  TestResponse slow = TestResponse::ok("late");
  // Only the body is held back, so the time limit must also cover waiting for data after the
  // request has been sent.
  slow.pause_before_body = kForever;
  LoopbackHttpServer server([&](const ReceivedRequest&) { return slow; });
  DownloadOptions options = small_cap();
  options.time_limit = 300ms;
  EXPECT_TRUE(is_transfer_failure(download_url(server.url("/slow.txt"), options)));
  // A single request shows that the client does not try again after running out of time.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(DownloadTest, FailsWithoutAServerOrAUsableUrl) {
  std::string closed = "http://127.0.0.1:" + std::to_string(test_support::unused_loopback_port()) + "/a.txt";
  // The last two URLs have no host and an unclosed IPv6 bracket. Both are reported in the same way
  // as a port where nothing listens, so callers need to handle only one kind of failure.
  for (std::string url : {closed, std::string("http://"), std::string("http://[::1/x")}) {
    EXPECT_TRUE(is_transfer_failure(download_url(url, small_cap()))) << url;
  }
}

TEST_F(DownloadTest, DownloadsOverHttpsFromATrustedServerOnly) {
  // The server is given this object's address, so the certificate is declared first and destroyed
  // last.
  test_support::TestCertificate certificate;
  LoopbackHttpServer server([](const ReceivedRequest&) { return TestResponse::ok("secret"); }, &certificate);

  // These options differ from those of the final call only in ca_file, so that setting alone turns
  // the failure into a success.
  DownloadOptions trusting = small_cap();
  trusting.ca_file = certificate.ca_file();
  auto download = download_url(server.url("/a/notes.md"), trusting);
  ASSERT_TRUE(download) << download.error().display();
  EXPECT_EQ(download->body, "secret");
  EXPECT_EQ(download->file_name, "notes.md");

  // The system's authorities know nothing of the test certificate.
  EXPECT_TRUE(is_transfer_failure(download_url(server.url("/a/notes.md"), small_cap())));
}

}  // namespace
}  // namespace vespolin::net::download
