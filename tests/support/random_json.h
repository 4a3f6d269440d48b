// Random JSON values and texts for fuzz tests, drawn to hit the edges readers
// get wrong: NUL and control characters, invalid UTF-8, lone surrogates, huge
// and fractional numbers, deep nesting, empty and oversized containers.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "json/json.h"

namespace vespolin::test_support {

class RandomJson {
 public:
  // `texts` are strings the values are often drawn from (ids, paths, names
  // that mean something to the code under test).
  RandomJson(std::mt19937_64& random, std::vector<std::string> texts) : random_(random), texts_(std::move(texts)) {}

  json::Value value(int depth = 0);
  std::string text();
  // `text` changed by a few random edits: bytes flipped, inserted, removed or
  // repeated, JSON tokens put in, the end cut off.
  std::string mutate(std::string text);

 private:
  size_t below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random_); }

  std::mt19937_64& random_;
  std::vector<std::string> texts_;
};

}  // namespace vespolin::test_support
