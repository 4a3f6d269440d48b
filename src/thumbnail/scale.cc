#include "thumbnail/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace vespolin::thumbnail {
namespace {

// The source pixels that make one target pixel along one axis: `count` pixels from
// `first`, weighted `first_weight`, then `interior_weight` each, then `last_weight`
// (a single pixel carries `first_weight` alone). Weights are exact integers.
struct Tap {
  uint32_t first;
  uint32_t count;
  uint64_t first_weight;
  uint64_t last_weight;
};

struct AxisTaps {
  std::vector<Tap> taps;
  uint64_t interior_weight = 0;
  // What the weights of every target pixel add up to.
  uint64_t total = 0;

  uint64_t weight(const Tap& tap, uint32_t k) const {
    if (k == 0) return tap.first_weight;
    return k + 1 == tap.count ? tap.last_weight : interior_weight;
  }
};

// Shrinking. Measured in units where a source pixel is `target` long and a target
// pixel `source` long, both rows are source × target long and every overlap of a
// source pixel with a target pixel is a whole number.
AxisTaps box_taps(uint32_t source, uint32_t target) {
  AxisTaps axis;
  axis.interior_weight = target;
  axis.total = source;
  axis.taps.reserve(target);
  for (uint32_t i = 0; i < target; ++i) {
    uint64_t start = uint64_t{i} * source;
    uint64_t end = start + source;
    uint64_t first = start / target;
    uint64_t last = (end - 1) / target;
    uint64_t count = last - first + 1;
    uint64_t first_weight = std::min(end, (first + 1) * target) - start;
    uint64_t last_weight = end - std::max(start, last * target);
    axis.taps.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(count), first_weight,
                         count == 1 ? first_weight : last_weight});
  }
  return axis;
}

// Enlarging: the centre of target pixel i lies at source position
// ((2i + 1) × source − target) / (2 × target), measured from the first pixel's centre.
AxisTaps linear_taps(uint32_t source, uint32_t target) {
  AxisTaps axis;
  axis.total = uint64_t{2} * target;
  axis.taps.reserve(target);
  const int64_t last_centre = static_cast<int64_t>(axis.total) * (source - 1);
  for (uint32_t i = 0; i < target; ++i) {
    int64_t centre = (2 * int64_t{i} + 1) * source - target;
    centre = std::clamp<int64_t>(centre, 0, last_centre);
    auto first = static_cast<uint32_t>(centre / static_cast<int64_t>(axis.total));
    auto fraction = static_cast<uint64_t>(centre % static_cast<int64_t>(axis.total));
    if (fraction == 0) {
      axis.taps.push_back({first, 1, axis.total, axis.total});
    } else {
      axis.taps.push_back({first, 2, axis.total - fraction, fraction});
    }
  }
  return axis;
}

AxisTaps make_taps(uint32_t source, uint32_t target) {
  return target <= source ? box_taps(source, target) : linear_taps(source, target);
}

// Horizontal pass of one source row: each channel as a fixed-point value with 8
// fraction bits, so the vertical pass loses nothing to early rounding.
void resample_row(const uint8_t* row, const AxisTaps& axis, uint32_t* out) {
  const double scale = 256.0 / static_cast<double>(axis.total);
  for (const Tap& tap : axis.taps) {
    const uint8_t* pixel = row + size_t{tap.first} * 4;
    std::array<uint64_t, 4> sum{};
    for (int c = 0; c < 4; ++c) sum[c] = pixel[c] * tap.first_weight;
    if (tap.count > 1) {
      // Interior pixels share one weight: add them up first, multiply once.
      std::array<uint64_t, 4> interior{};
      const uint8_t* end = pixel + size_t{tap.count - 1} * 4;
      for (const uint8_t* p = pixel + 4; p < end; p += 4) {
        for (int c = 0; c < 4; ++c) interior[c] += p[c];
      }
      for (int c = 0; c < 4; ++c) sum[c] += interior[c] * axis.interior_weight + end[c] * tap.last_weight;
    }
    for (int c = 0; c < 4; ++c) *out++ = static_cast<uint32_t>(static_cast<double>(sum[c]) * scale + 0.5);
  }
}

// The last two horizontally resampled rows. Target rows ask for source rows in
// rising order and share at most two with the row before, so two slots suffice
// and every source row is resampled once.
class RowCache {
 public:
  RowCache(const RgbaImage& source, const AxisTaps& horizontal) : source_(source), horizontal_(horizontal) {
    for (auto& row : rows_) row.resize(horizontal.taps.size() * 4);
  }

  const uint32_t* get(uint32_t y) {
    for (int slot = 0; slot < 2; ++slot) {
      if (index_[slot] == y) return rows_[slot].data();
    }
    int slot = index_[0] == kEmpty ? 0 : index_[1] == kEmpty ? 1 : index_[0] < index_[1] ? 0 : 1;
    resample_row(source_.row(y), horizontal_, rows_[slot].data());
    index_[slot] = y;
    return rows_[slot].data();
  }

 private:
  static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
  const RgbaImage& source_;
  const AxisTaps& horizontal_;
  std::array<uint32_t, 2> index_{kEmpty, kEmpty};
  std::array<std::vector<uint32_t>, 2> rows_;
};

}  // namespace

PixelSize fit_in_box(PixelSize source, uint32_t box) {
  double ratio = std::min(static_cast<double>(box) / source.width, static_cast<double>(box) / source.height);
  auto side = [ratio](uint32_t length) {
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::round(length * ratio)));
  };
  return {side(source.width), side(source.height)};
}

RgbaImage resample(const RgbaImage& source, PixelSize target) {
  const AxisTaps horizontal = make_taps(source.width(), target.width);
  const AxisTaps vertical = make_taps(source.height(), target.height);
  const double scale = 1.0 / (256.0 * static_cast<double>(vertical.total));
  const size_t values = size_t{target.width} * 4;

  RgbaImage result(target);
  RowCache rows(source, horizontal);
  std::vector<uint64_t> sum(values);
  for (uint32_t y = 0; y < target.height; ++y) {
    const Tap& tap = vertical.taps[y];
    std::fill(sum.begin(), sum.end(), 0);
    for (uint32_t k = 0; k < tap.count; ++k) {
      const uint32_t* row = rows.get(tap.first + k);
      const uint64_t weight = vertical.weight(tap, k);
      for (size_t i = 0; i < values; ++i) sum[i] += row[i] * weight;
    }
    uint8_t* out = result.row(y);
    for (size_t i = 0; i < values; ++i) {
      out[i] = static_cast<uint8_t>(std::min(255.0, static_cast<double>(sum[i]) * scale + 0.5));
    }
  }
  return result;
}

}  // namespace vespolin::thumbnail
