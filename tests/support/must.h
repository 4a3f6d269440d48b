// must(result): the value (if any) of a Result that the test expects to succeed; a failure
// ends the test with the error's text.
#pragma once

#include <stdexcept>
#include <string>

#include "error.h"
#include "json/json.h"

namespace vespolin::test_support {

inline std::string describe_error(const AppError& error) { return error.display(); }
inline std::string describe_error(const json::DecodeError& error) { return error.message; }

template <class T, class E>
T must(Result<T, E> result) {
  if (!result) throw std::runtime_error("unexpected failure: " + describe_error(result.error()));
  return std::move(result).value();
}

template <class E>
void must(Result<void, E> result) {
  if (!result) throw std::runtime_error("unexpected failure: " + describe_error(result.error()));
}

}  // namespace vespolin::test_support
