// Downloading one file from an http(s) URL for the URL import.
//
// The download is one GET request made with libcurl: only http and https are
// spoken, for the first request and for every redirect (at most 10 in a row);
// the whole exchange has a time limit; a status outside 200-299 fails; the body
// is held in memory and never grows past a byte cap, whether or not the server
// announces its length truthfully. The request carries no header of our own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"

namespace vespolin::net::download {

// 100 MiB: the largest body the URL import takes (exactly this many bytes pass).
inline constexpr std::uint64_t kMaxDownloadBytes = 104'857'600;
// Covers connecting, the response and the whole body.
inline constexpr std::chrono::milliseconds kDownloadTimeLimit{60'000};

struct DownloadOptions {
  std::uint64_t max_bytes = kMaxDownloadBytes;
  std::chrono::milliseconds time_limit = kDownloadTimeLimit;
  // Certificate authorities to trust instead of the system's; empty for the system's.
  std::filesystem::path ca_file;
};

struct Download {
  std::string body;       // the response body, bytes as received
  std::string file_name;  // from the URL, with an extension from Content-Type where it had none
};

// Succeeds when `url` begins with "https://" or "http://", byte for byte (letter
// case matters, nothing is skipped); else InvalidInput "http(s) の URL を指定してください".
Result<void> check_url_scheme(std::string_view url);

// Fetches `url` (the text as given; redirects are followed but the name comes
// from `url` itself). Touches no file and no library. Failures:
//   Library "HTTP クライアントの初期化に失敗: {}"   libcurl cannot be set up
//   Library "ダウンロードに失敗しました: {}"        unparsable URL, unreachable server, other
//                                               protocol, redirect limit, time limit, broken transfer
//   Library "ダウンロードに失敗しました (HTTP {})"   final status outside 200-299
//   InvalidInput "100MB を超えるファイルは URL 取り込みできません"
//                                               announced length or body above `max_bytes`;
//                                               an announced length is refused before the body
//                                               is read, an unannounced one as soon as it passes
Result<Download> download_url(std::string_view url, const DownloadOptions& options = {});

}  // namespace vespolin::net::download
