/*
 * Streams a file through BLAKE3 and returns the digest as hexadecimal text. Both entry points
 * share one read loop, which the plain one runs with a stop that never says yes.
 */
#include "media/hashing.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "blake3.h"
#include "io/unique_fd.h"

namespace vespolin::media::hashing {
namespace {

// Large reads let BLAKE3 hash many 1 KiB chunks per call with its SIMD kernels
// and cost fewer system calls; 1 MiB measured fastest (8 KiB, 64 KiB and 8 MiB
// were all slower).
constexpr size_t kReadSize = size_t{1} << 20;

// High half first: byte 0xAF becomes "af", so 32 bytes give 64 digits.
std::string to_hex(const std::array<uint8_t, BLAKE3_OUT_LEN>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

}  // namespace

Result<std::string> blake3_file_hex(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(hex, blake3_file_hex_until(path, [] { return false; }));
  // The optional holds a value here, since only a yes from stop leaves it empty.
  return std::move(hex).value();
}

Result<std::optional<std::string>> blake3_file_hex_until(const std::filesystem::path& path,
                                                         const std::function<bool()>& stop) {
  io::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return AppError::from_errno(errno, path.string());
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kReadSize);
  for (;;) {
    // Also asked before the read that finds the end, so a yes after the last data still discards
    // the hash.
    if (stop()) return std::optional<std::string>();
    ssize_t count = ::read(file.get(), buffer.get(), kReadSize);
    if (count < 0) {
      // An interrupted read has consumed nothing, so retrying neither skips nor repeats bytes.
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, path.string());
    }
    // An empty file ends here at once and still gets a digest.
    if (count == 0) break;
    blake3_hasher_update(&hasher, buffer.get(), static_cast<size_t>(count));
  }
  std::array<uint8_t, BLAKE3_OUT_LEN> digest;
  blake3_hasher_finalize(&hasher, digest.data(), digest.size());
  return std::optional<std::string>(to_hex(digest));
}

}  // namespace vespolin::media::hashing
