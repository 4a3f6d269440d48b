#include "net/download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

#include "net/download_name.h"

namespace vespolin::net::download {
namespace {

constexpr std::string_view kTooLarge = "100MB を超えるファイルは URL 取り込みできません";

AppError client_failure(std::string_view reason) {
  return AppError::library(format_message("HTTP クライアントの初期化に失敗: {}", {reason}));
}

AppError transfer_failure(std::string_view reason) {
  return AppError::library(format_message("ダウンロードに失敗しました: {}", {reason}));
}

// libcurl's global set-up is not safe to race with the first easy handle of
// another thread, so it runs once for the process.
CURLcode ensure_curl_initialised() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

// The state the write callback fills while the body streams in.
struct Transfer {
  CURL* handle = nullptr;
  std::uint64_t max_bytes = 0;
  std::string body;
  bool head_checked = false;
  // Why the callback stopped the transfer, when it did.
  std::optional<AppError> stopped_by;
};

// The status and the announced length of the final response, checked once it is
// known (at the end of a successful head, else at its first body bytes or after
// an empty body).
Result<void> check_response_head(CURL* handle, std::uint64_t max_bytes) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return AppError::library(format_message("ダウンロードに失敗しました (HTTP {})", {std::to_string(status)}));
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && static_cast<std::uint64_t>(announced) > max_bytes) {
    return AppError::invalid_input(std::string(kTooLarge));
  }
  return {};
}

// At the end of each response head: a successful response (always the final
// one) whose announced length is over the cap is refused before any of its body
// is waited for. Other statuses are left to check_response_head, which tests
// the status first. Returning less than the offered size aborts the transfer.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line != "\r\n" && line != "\n") return line.size();
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return line.size();
  transfer.head_checked = true;
  if (auto head = check_response_head(transfer.handle, transfer.max_bytes); !head) {
    transfer.stopped_by = std::move(head).error();
    return 0;
  }
  return line.size();
}

// Returning less than the offered size makes libcurl abort with CURLE_WRITE_ERROR.
size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  size_t length = size * count;
  if (!transfer.head_checked) {
    transfer.head_checked = true;
    if (auto head = check_response_head(transfer.handle, transfer.max_bytes); !head) {
      transfer.stopped_by = std::move(head).error();
      return 0;
    }
  }
  if (transfer.body.size() + length > transfer.max_bytes) {
    transfer.stopped_by = AppError::invalid_input(std::string(kTooLarge));
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

// The value of the final response's first Content-Type header when it holds
// only visible ASCII and tabs; empty otherwise.
std::string first_content_type(CURL* handle) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, "Content-Type", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
  std::string_view value = header->value;
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
  }
  return std::string(value);
}

// Every setting of the request; any refusal means libcurl cannot serve us.
Result<void> configure(CURL* handle, std::string_view url, const DownloadOptions& options, Transfer& transfer,
                       char* error_text) {
  std::string url_text(url);
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_text);
  set(CURLOPT_URL, url_text.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
  // Downloads run on worker threads: no signals for time-outs.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HEADERFUNCTION, &on_header_line);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, &on_body_bytes);
  set(CURLOPT_WRITEDATA, &transfer);
  std::string ca_file = options.ca_file.string();
  if (!ca_file.empty()) set(CURLOPT_CAINFO, ca_file.c_str());
  if (code != CURLE_OK) return client_failure(curl_easy_strerror(code));
  return {};
}

}  // namespace

Result<void> check_url_scheme(std::string_view url) {
  if (url.starts_with("https://") || url.starts_with("http://")) return {};
  return AppError::invalid_input("http(s) の URL を指定してください");
}

Result<Download> download_url(std::string_view url, const DownloadOptions& options) {
  if (CURLcode code = ensure_curl_initialised(); code != CURLE_OK) return client_failure(curl_easy_strerror(code));
  EasyHandle handle(curl_easy_init());
  if (!handle) return client_failure(curl_easy_strerror(CURLE_FAILED_INIT));

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.max_bytes = options.max_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  VESPOLIN_TRY(configure(handle.get(), url, options, transfer, error_text));

  CURLcode code = curl_easy_perform(handle.get());
  if (transfer.stopped_by) return std::move(*transfer.stopped_by);
  if (code != CURLE_OK) return transfer_failure(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
  if (!transfer.head_checked) VESPOLIN_TRY(check_response_head(handle.get(), options.max_bytes));

  std::string name = add_extension_for_content_type(file_name_from_url(url), first_content_type(handle.get()));
  return Download{.body = std::move(transfer.body), .file_name = std::move(name)};
}

}  // namespace vespolin::net::download
