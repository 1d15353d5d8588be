// The library's one error type: a failure's French message, and the system
// error number behind it when there is one. Every layer returns an Expected<T>,
// which holds either the result or the Error that took its place.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vaskol {

class Error
{
public:
    explicit Error(std::string message, int code = 0) : message_(std::move(message)), code_(code) {}
    // "<what> : <the French text of `code`>."
    static Error system(const std::string &what, int code);

    const std::string &message() const { return message_; }
    int code() const { return code_; } // the errno value, 0 when none
private:
    std::string message_;
    int code_;
};

// The French text of an errno value, or its number for the rare ones.
std::string describeSystemError(int code);

template <typename T> class [[nodiscard]] Expected
{
public:
    Expected(T value) : state_(std::move(value)) {}
    Expected(Error error) : state_(std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T &operator*() { return std::get<0>(state_); }
    const T &operator*() const { return std::get<0>(state_); }
    T *operator->() { return &std::get<0>(state_); }
    const T *operator->() const { return &std::get<0>(state_); }
    const Error &error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <> class [[nodiscard]] Expected<void>
{
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error)) {}

    explicit operator bool() const { return !error_; }
    const Error &error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace vaskol
