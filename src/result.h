// Result<T, E>: the value of a fallible operation, or the error that stopped it.
//
// Cheap on success, carried by value, never thrown. Errors default to AppError;
// the JSON decoders use their own error type (json::DecodeError) because their
// failures become different things for different callers.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vespolin {

class AppError;

template <class E>
struct Failure {
  E error;
};

// Makes a failure that converts into any Result<T, E>.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E = AppError>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F>>>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F>>>
  Result(Failure<F> failure) : error_(E(std::move(failure.error))), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const E& error() const& {
    assert(failed_);
    return *error_;
  }
  E&& error() && {
    assert(failed_);
    return std::move(*error_);
  }

 private:
  std::optional<E> error_;
  bool failed_ = false;
};

}  // namespace vespolin

#define VESPOLIN_CONCAT_INNER(a, b) a##b
#define VESPOLIN_CONCAT(a, b) VESPOLIN_CONCAT_INNER(a, b)

// Returns the error of a failed Result from the enclosing function.
#define VESPOLIN_TRY(expr) VESPOLIN_TRY_NAMED(VESPOLIN_CONCAT(vespolin_try_result_, __COUNTER__), expr)
#define VESPOLIN_TRY_NAMED(name, expr)                             \
  do {                                                             \
    if (auto name = (expr); !name) return std::move(name).error(); \
  } while (0)

// Declares `var` from a Result's value, or returns its error from the enclosing function.
#define VESPOLIN_TRY_ASSIGN(var, expr)                         \
  auto var##_result_ = (expr);                                 \
  if (!var##_result_) return std::move(var##_result_).error(); \
  auto var = std::move(var##_result_).value()
