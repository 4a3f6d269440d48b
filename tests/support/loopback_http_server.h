// A small HTTP/1.1 server for tests of the download: it listens on 127.0.0.1
// at a port the system picks, serves one connection at a time on a thread of
// its own, and answers every request with what the test's handler returns. Each
// response closes its connection. With a TestCertificate it speaks TLS instead.
//
// Responses can misbehave on purpose: a body without a length (ended by the
// closed connection), a Content-Length that does not match the body, a chunked
// body, a pause before the body, a connection held open after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_certificate.h"

namespace vespolin::test_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
  std::string method;
  std::string target;
  HeaderList headers;  // in the order received

  bool has_header(std::string_view name) const;
};

struct TestResponse {
  int status = 200;
  HeaderList headers;  // sent as given; "Connection: close" is always added
  std::string body;
  // Sends the body as one chunk of "Transfer-Encoding: chunked" (header added).
  bool chunked = false;
  // Waits this long after the head, unless the client hangs up first.
  std::chrono::milliseconds pause_before_body{0};
  // Keeps the connection open this long after the body, unless the client hangs up first.
  std::chrono::milliseconds stall_after_body{0};

  // 200 with the body and its true Content-Length.
  static TestResponse ok(std::string body);
  // 200 with the body and no length: the closed connection ends it.
  static TestResponse unannounced(std::string body);
  static TestResponse redirect(std::string location);
  static TestResponse status_only(int status);
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<TestResponse(const ReceivedRequest&)>;

  // Starts listening at once; with `tls` every connection speaks TLS.
  explicit LoopbackHttpServer(Handler handler, const TestCertificate* tls = nullptr);
  // Cuts pauses and stalls short and waits for the server thread.
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><target>" (https with TLS).
  std::string url(std::string_view target) const;
  // The requests answered so far.
  std::vector<ReceivedRequest> requests() const;
  // The connections accepted so far, whether or not they brought a request.
  int connection_count() const;

 private:
  class Connection;

  void serve();
  void answer(Connection& connection);

  Handler handler_;
  SSL_CTX* tls_context_ = nullptr;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  int connection_count_ = 0;

  std::thread thread_;
};

// A TCP port on 127.0.0.1 that nothing listens on.
std::uint16_t unused_loopback_port();

}  // namespace vespolin::test_support
