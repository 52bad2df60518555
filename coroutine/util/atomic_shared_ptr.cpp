/*
 * Reaches the control block inside a std::shared_ptr so that its use count can be changed by
 * several references in one atomic step. Each tag is paired with an explicit instantiation that
 * defines its get() function, and the functions below chain the resulting member pointers. They
 * work on bare control blocks, so the caller must keep track of the references it owns.
 */
#include "coroutine/util/atomic_shared_ptr.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zdq::util::detail {

namespace {

using control_block = shared_ptr_internals::control_block;

// Explicit instantiation may name private members; the friend function hands the member
// pointer out. This is the one place that knows libstdc++'s shared_ptr layout.
template <typename Tag, typename Tag::type Member>
struct member_access {
    friend typename Tag::type get(Tag) { return Member; }
};

struct refcount_tag {
    using type = std::__shared_count<> std::__shared_ptr<void>::*;
    friend type get(refcount_tag);
};
template struct member_access<refcount_tag, &std::__shared_ptr<void>::_M_refcount>;

struct pi_tag {
    using type = control_block* std::__shared_count<>::*;
    friend type get(pi_tag);
};
template struct member_access<pi_tag, &std::__shared_count<>::_M_pi>;

struct use_count_tag {
    using type = _Atomic_word control_block::*;
    friend type get(use_count_tag);
};
template struct member_access<use_count_tag, &control_block::_M_use_count>;

}  // namespace

void shared_ptr_internals::mark_reachable([[maybe_unused]] const void* record) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    // Tells the leak checker not to report this record; in other builds the function does nothing.
    __lsan_ignore_object(record);
#endif
}

control_block* shared_ptr_internals::block(const std::shared_ptr<void>& p) noexcept {
    // Borrows the pointer without changing the count; an empty shared_ptr gives null.
    return (p.*get(refcount_tag{})).*get(pi_tag{});
}

std::shared_ptr<void> shared_ptr_internals::adopt(control_block* cb) noexcept {
    // Takes over a reference the caller already owns, so the count is not raised. The result's
    // stored pointer stays null, though it still releases the reference when destroyed.
    std::shared_ptr<void> result;
    (result.*get(refcount_tag{})).*get(pi_tag{}) = cb;
    return result;
}

void shared_ptr_internals::add_use(control_block* cb, int n) noexcept {
    __atomic_fetch_add(&(cb->*get(use_count_tag{})), n, __ATOMIC_ACQ_REL);
}

void shared_ptr_internals::release_use(control_block* cb, int n) noexcept {
    // fetch_sub returns the count before the change. With 3 uses, releasing 3 returns 3 and
    // destroys the object; releasing 2 leaves 1 and does nothing more.
    if (__atomic_fetch_sub(&(cb->*get(use_count_tag{})), n, __ATOMIC_ACQ_REL) == n) {
        cb->_M_dispose();
        cb->_M_weak_release();
    }
}

}  // namespace zdq::util::detail
