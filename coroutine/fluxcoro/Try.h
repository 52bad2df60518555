#pragma once

#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

// Result holder of the coroutine runtime: nothing yet, a value, or the exception an
// operation failed with. Failures are captured where work completes and rethrown only
// where the value is read. Not thread-safe: one owner at a time.

namespace fluxcoro {

// An empty value type, for results that carry nothing but "done".
struct Unit {
    constexpr bool operator==(const Unit&) const = default;
};

// Guards the runtime's usage rules; throws std::logic_error(message) when violated.
inline void logicAssert(bool condition, const char* message) {
    if (!condition) {
        throw std::logic_error(message);
    }
}

template <typename T>
class Try {
public:
    Try() = default;
    Try(const T& value) : value_(std::in_place_index<1>, value) {}
    Try(T&& value) : value_(std::in_place_index<1>, std::move(value)) {}
    Try(std::exception_ptr e) : value_(std::in_place_index<2>, std::move(e)) {}

    Try(Try&&) = default;
    Try& operator=(Try&&) = default;
    Try(const Try&) = default;
    Try& operator=(const Try&) = default;

    bool available() const noexcept { return value_.index() != 0; }
    bool hasError() const noexcept { return value_.index() == 2; }
    const std::exception_ptr& getException() const {
        logicAssert(hasError(), "Try object do not has an exception");
        return std::get<2>(value_);
    }

    void setException(std::exception_ptr e) {
        if (value_.index() == 2 && std::get<2>(value_) == e) {
            return;
        }
        value_.template emplace<2>(std::move(e));
    }

    T& value() & {
        check();
        return std::get<1>(value_);
    }
    const T& value() const& {
        check();
        return std::get<1>(value_);
    }
    T&& value() && {
        check();
        return std::move(std::get<1>(value_));
    }

private:
    void check() const {
        if (value_.index() == 2) {
            std::rethrow_exception(std::get<2>(value_));
        }
        if (value_.index() == 0) {
            throw std::logic_error("Try object is empty");
        }
    }

    std::variant<std::monostate, T, std::exception_ptr> value_;
};

// Try<void>: success unless an exception pointer is held.
template <>
class Try<void> {
public:
    Try() = default;
    Try(std::exception_ptr e) : error_(std::move(e)) {}

    bool available() const noexcept { return true; }
    bool hasError() const noexcept { return error_ != nullptr; }
    const std::exception_ptr& getException() const { return error_; }
    void setException(std::exception_ptr e) { error_ = std::move(e); }

    void value() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    std::exception_ptr error_;
};

}  // namespace fluxcoro
