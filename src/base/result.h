#pragma once
// The project-wide result type: an operation answers either a value or its component's error.

#include <type_traits>
#include <utility>
#include <variant>

namespace voro {

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Err<E> failure) : data_(std::in_place_index<1>, std::move(failure.error)) {}  // NOLINT
  template <class F, class = std::enable_if_t<std::is_convertible_v<F, E> && !std::is_same_v<F, E>>>
  Result(Err<F> failure) : data_(std::in_place_index<1>, E(std::move(failure.error))) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { return std::get<1>(data_); }
  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(Err<E> failure) : error_(std::move(failure.error)), ok_(false) {}  // NOLINT
  template <class F, class = std::enable_if_t<std::is_convertible_v<F, E> && !std::is_same_v<F, E>>>
  Result(Err<F> failure) : error_(E(std::move(failure.error))), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  E& error() & { return error_; }
  const E& error() const& { return error_; }

 private:
  E error_{};
  bool ok_ = true;
};

}  // namespace voro
