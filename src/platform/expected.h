// A value or the text of what went wrong. Expected failures (a bad answer, an unreadable
// date) travel as values; only the fatal stop of the logger unwinds to main().
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace seatrelay::platform {

// The description of a failure, worded for the log.
struct Error {
  std::string message;
  // Set by the HTTP client when no answer arrived for a reason that another attempt may not
  // meet (refused or reset connection, time limit, name resolution); never for a certificate
  // that does not verify or a request that cannot be built.
  bool transient = false;
  // Set by the HTTP client for a redirect it did not follow: the answer's status.
  long redirectStatus = 0;
};

// A failure must be looked at: discarding an Expected is a warning.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Expected(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  // Precondition: ok().
  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // Precondition: !ok().
  const std::string& error() const { return std::get<Error>(state_).message; }
  const Error& failure() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace seatrelay::platform
