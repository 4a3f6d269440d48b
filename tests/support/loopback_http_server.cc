#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace vespolin::test_support {
namespace {

// perror reads errno, so this must directly follow the call it checks.
void require(bool ok, const char* what) {
  if (ok) return;
  std::perror(what);
  std::abort();
}

int bind_loopback(std::uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  require(fd >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  require(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  socklen_t length = sizeof address;
  require(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
  *port = ntohs(address.sin_port);
  return fd;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Test";
  }
}

ReceivedRequest parse_request(std::string_view head) {
  ReceivedRequest request;
  size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  size_t first_space = request_line.find(' ');
  size_t second_space = request_line.find(' ', first_space + 1);
  request.method = request_line.substr(0, first_space);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
  // position 4.
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  while (line_end != std::string_view::npos) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end - start);
    size_t colon = line.find(':');
    // This also passes over the blank line that ends the head.
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  return request;
}

}  // namespace

bool ReceivedRequest::has_header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Header names compare without regard to case. The length check comes first, since otherwise a
    // longer name starting with the wanted one would match.
    if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0) return true;
  }
  return false;
}

TestResponse TestResponse::ok(std::string body) {
  TestResponse response;
  response.headers.emplace_back("Content-Length", std::to_string(body.size()));
  response.body = std::move(body);
  return response;
}

// No Content-Length is sent, so unless the response is chunked, only the closing of the connection
// marks the end of the body.
TestResponse TestResponse::unannounced(std::string body) {
  TestResponse response;
  response.body = std::move(body);
  return response;
}

TestResponse TestResponse::redirect(std::string location) {
  TestResponse response;
  response.status = 302;
  response.headers = {{"Location", std::move(location)}, {"Content-Length", "0"}};
  return response;
}

TestResponse TestResponse::status_only(int status) {
  // The body is the number as text, so status 404 sends "404" with a Content-Length of 3.
  TestResponse response = ok(std::to_string(status));
  response.status = status;
  return response;
}

// One accepted socket, plain or TLS. Reads give up after a few seconds so that
// a client that never speaks cannot hold the server.
class LoopbackHttpServer::Connection {
 public:
  Connection(int fd, SSL_CTX* tls_context) : fd_(fd) {
    timeval timeout{.tv_sec = 5, .tv_usec = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (tls_context != nullptr) {
      ssl_ = SSL_new(tls_context);
      SSL_set_fd(ssl_, fd_);
    }
  }
  ~Connection() {
    if (ssl_ != nullptr) {
      // OpenSSL allows a shutdown only on a session whose handshake succeeded.
      if (handshake_done_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }

  bool handshake() {
    if (ssl_ == nullptr) return true;
    handshake_done_ = SSL_accept(ssl_) == 1;
    return handshake_done_;
  }

  // Reads up to the blank line that ends a request head; false when the client went away.
  bool read_head(std::string* head) {
    char buffer[4096];
    // The whole text is searched after each read, because the blank line may be split between two
    // reads.
    while (head->find("\r\n\r\n") == std::string::npos) {
      long got = ssl_ != nullptr ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero means the client closed; a negative result is an error or the receive timeout.
      if (got <= 0) return false;
      head->append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  // Waits `duration` unless the client hangs up first or `wake_fd` turns
  // readable; true when the whole time passed.
  bool hold(std::chrono::milliseconds duration, int wake_fd) {
    // Without this, poll would return at once and unread client bytes would make a zero wait count
    // as cut short.
    if (duration.count() == 0) return true;
    pollfd watched[2] = {{.fd = fd_, .events = POLLIN, .revents = 0}, {.fd = wake_fd, .events = POLLIN, .revents = 0}};
    // Only a timeout gives 0. Unread bytes from the client end the wait just as a hang-up does.
    return ::poll(watched, 2, static_cast<int>(duration.count())) == 0;
  }

  // False when the client went away.
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      // A plain send can suppress SIGPIPE by flag; SSL_write has no such flag and relies on the
      // signal mask set in serve().
      long sent = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                  : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  bool handshake_done_ = false;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const TestCertificate* tls) : handler_(std::move(handler)) {
  if (tls != nullptr) tls_context_ = tls->make_server_context();
  listen_fd_ = bind_loopback(&port_);
  require(::listen(listen_fd_, 16) == 0, "listen");
  require(::pipe2(wake_pipe_, O_CLOEXEC) == 0, "pipe2");
  // The thread starts last because it uses the listening socket, the pipe and the TLS context at
  // once.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Nobody reads this byte, so the pipe stays readable: it can end a hold in progress and then the
  // accept loop too.
  char wake = 1;
  (void)!::write(wake_pipe_[1], &wake, 1);
  // The thread still polls these descriptors, so they are closed only after it has ended.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
  if (tls_context_ != nullptr) SSL_CTX_free(tls_context_);
}

std::string LoopbackHttpServer::url(std::string_view target) const {
  return std::string(tls_context_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(target);
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LoopbackHttpServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return connection_count_;
}

void LoopbackHttpServer::serve() {
  // A client that hangs up mid-body must end the write with EPIPE, not kill
  // the test program; the signal is synchronous, so blocking it here suffices.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  pollfd watched[2] = {{.fd = listen_fd_, .events = POLLIN, .revents = 0},
                       {.fd = wake_pipe_[0], .events = POLLIN, .revents = 0}};
  while (true) {
    // An interrupted poll is simply tried again.
    if (::poll(watched, 2, -1) < 0) continue;
    // The wake pipe is checked before the listening socket, so shutdown wins over a waiting
    // client.
    if (watched[1].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // Counted before the handshake, so a client that rejects the certificate still shows up in
      // connection_count().
      ++connection_count_;
    }
    Connection connection(fd, tls_context_);
    if (connection.handshake()) answer(connection);
  }
}

void LoopbackHttpServer::answer(Connection& connection) {
  std::string head;
  if (!connection.read_head(&head)) return;
  ReceivedRequest request = parse_request(head);
  {
    std::lock_guard lock(mutex_);
    // Recording comes before the answer, so a client that has its response finds its request in
    // requests(). The lock is released before the handler runs, so the handler may call requests()
    // itself.
    requests_.push_back(request);
  }
  TestResponse response = handler_(request);

  std::string response_head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason_phrase(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers) response_head += name + ": " + value + "\r\n";
  if (response.chunked) response_head += "Transfer-Encoding: chunked\r\n";
  response_head += "Connection: close\r\n\r\n";
  if (!connection.write_all(response_head)) return;

  if (!connection.hold(response.pause_before_body, wake_pipe_[0])) return;
  std::string body = response.body;
  if (response.chunked) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    // The size is in hexadecimal: "hello" is sent as 5, CRLF, hello, CRLF, then the closing 0
    // chunk. An empty body is the closing chunk alone, since a chunk of size 0 already ends the
    // body.
    body = body.empty() ? "0\r\n\r\n" : size + body + "\r\n0\r\n\r\n";
  }
  if (!connection.write_all(body)) return;
  // The connection closes when serve() drops it, so this wait delays the close that the client
  // sees.
  connection.hold(response.stall_after_body, wake_pipe_[0]);
}

std::uint16_t unused_loopback_port() {
  // The socket is closed straight away, so nothing listens on the port, but nothing reserves it
  // either.
  std::uint16_t port = 0;
  ::close(bind_loopback(&port));
  return port;
}

}  // namespace vespolin::test_support
