#include "ulid/ulid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace vespolin::ulid {
namespace {

constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";

struct Generator {
  std::mutex mutex;
  std::random_device seed;
  std::mt19937_64 random{(static_cast<uint64_t>(seed()) << 32) ^ seed()};
  uint64_t last_millis = 0;
  // 80 random bits: the high 16 in `random_high`, the low 64 in `random_low`.
  uint16_t random_high = 0;
  uint64_t random_low = 0;
};

Generator& generator() {
  static Generator instance;
  return instance;
}

}  // namespace

std::string generate() {
  Generator& g = generator();
  std::lock_guard lock(g.mutex);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto millis = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  if (millis > g.last_millis) {
    g.last_millis = millis;
    g.random_high = static_cast<uint16_t>(g.random());
    g.random_low = g.random();
  } else if (++g.random_low == 0 && ++g.random_high == 0) {
    // The 80 random bits ran over within one millisecond: borrow the next millisecond.
    ++g.last_millis;
  }

  std::array<char, 26> out{};
  uint64_t time = g.last_millis;
  for (int i = 9; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kAlphabet[time & 31];
    time >>= 5;
  }
  // 80 random bits as 16 characters of 5 bits, most significant first.
  uint64_t low = g.random_low;
  uint64_t high = g.random_high;
  for (int i = 25; i >= 10; --i) {
    out[static_cast<size_t>(i)] = kAlphabet[low & 31];
    low = (low >> 5) | ((high & 31) << 59);
    high >>= 5;
  }
  return std::string(out.data(), out.size());
}

}  // namespace vespolin::ulid
