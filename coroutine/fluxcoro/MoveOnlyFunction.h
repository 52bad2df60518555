/*
 * Hides a callable of a known signature behind a heap-allocated base object, so that callables
 * which can't be copied can still be stored and passed on. Construction wraps the callable, and a
 * call reaches it through one virtual function.
 */
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace fluxcoro::util {

template <typename Signature>
class move_only_function;

// A move-only callable holder: the callable lives on the heap. Calling an empty one
// throws std::bad_function_call.
template <typename R, typename... Args>
class move_only_function<R(Args...)> {
public:
    move_only_function() noexcept = default;
    move_only_function(std::nullptr_t) noexcept {}

    // The exclusion keeps a non-const lvalue holder from matching this template instead of the
    // deleted copy constructor. A null function pointer is still wrapped, so the holder then tests
    // as non-empty.
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, move_only_function>>>
    move_only_function(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

    move_only_function(move_only_function&&) noexcept = default;
    move_only_function& operator=(move_only_function&&) noexcept = default;

    explicit operator bool() const noexcept { return impl_ != nullptr; }

    R operator()(Args... args) {
        if (!impl_) {
            throw std::bad_function_call();
        }
        return impl_->call(std::forward<Args>(args)...);
    }

private:
    struct Base {
        // Virtual because impl_ deletes the callable through Base.
        virtual ~Base() = default;
        virtual R call(Args... args) = 0;
    };
    template <typename F>
    struct Impl final : Base {
        template <typename G>
        explicit Impl(G&& g) : f(std::forward<G>(g)) {}
        R call(Args... args) override { return f(std::forward<Args>(args)...); }
        F f;
    };
    std::unique_ptr<Base> impl_;
};

}  // namespace fluxcoro::util
