#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "coroutine/fluxcoro/MoveOnlyFunction.h"
#include "coroutine/util/atomic_shared_ptr.h"

// Cooperative, lock-free cancellation. A Signal is shared by a group of tasks; each task
// reaches it through its own Slot. An interruptible wait registers a handler for a signal
// type in the slot and withdraws it when the wait ends normally; raising the type on the
// signal runs each registered handler once (bits 0-31) or on every raise (bits 32-63).
// Slots are used by one task at a time; raise may come from any thread.

namespace fluxcoro {

enum SignalType : uint64_t {
    NoSignal = 0,
    Cancel = 1,
    AllSignals = ~uint64_t{0},
};

// Thrown by an operation that a signal cut short.
class SignalException : public std::runtime_error {
public:
    SignalException(SignalType type, const std::string& message) : std::runtime_error(message), type_(type) {}
    SignalType value() const noexcept { return type_; }

private:
    SignalType type_;
};

class Signal;

namespace detail {

using SignalHandler = util::move_only_function<void(SignalType, Signal*)>;
using SignalForwarder = util::move_only_function<void(SignalType)>;

// Per-slot record owned by the signal's chain; it outlives the slot so that a delivery
// never walks freed memory.
struct SignalSlotSharedState {
    struct Node {
        uint8_t key;
        std::atomic<SignalHandler*> handler{nullptr};
        Node* next;
    };

    explicit SignalSlotSharedState(SignalType f) : filter(f) {}
    ~SignalSlotSharedState();
    void deliver(SignalType bits, Signal* signal);

    std::atomic<Node*> handlers{nullptr};
    // Shared so a delivery that is calling the forwarder keeps it alive while the slot
    // replaces or drops it.
    zdq::util::atomic_shared_ptr<SignalForwarder> forwarder;
    SignalType filter;
    SignalSlotSharedState* next = nullptr;
};

// Marks a handler cell consumed by the delivery of a once-signal.
SignalHandler* emittedTag() noexcept;

inline bool isOnceSignal(uint8_t key) noexcept { return key < 32; }

inline void checkSingleSignal(SignalType type) {
    if (std::popcount(static_cast<uint64_t>(type)) != 1) {
        throw std::logic_error("It's not allow to emplace for multiple signals");
    }
}

}  // namespace detail

class Signal : public std::enable_shared_from_this<Signal> {
public:
    // Signals are created only through create(), so slots can share them.
    static std::shared_ptr<Signal> create() { return std::shared_ptr<Signal>(new Signal()); }
    virtual ~Signal();

    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Delivers the types not yet delivered (repeatable types always); returns them.
    SignalType raise(SignalType type) noexcept;
    SignalType state() const noexcept { return static_cast<SignalType>(state_.load()); }

private:
    friend class Slot;
    Signal() = default;
    void push(detail::SignalSlotSharedState* s) noexcept;

    std::atomic<uint64_t> state_{0};
    std::atomic<detail::SignalSlotSharedState*> chain_{nullptr};
};

class Slot {
public:
    explicit Slot(Signal* signal, SignalType filter = SignalType::AllSignals);
    ~Slot();

    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Registers a handler built from args for one signal type. False when that signal was
    // already delivered (the handler is then destroyed unrun).
    template <typename... Args>
    bool emplace(SignalType type, Args&&... args) {
        detail::checkSingleSignal(type);
        auto* handler = new detail::SignalHandler(std::forward<Args>(args)...);
        return install(type, handler);
    }

    // Removes the handler of a type; true when one was removed before any delivery.
    bool clear(SignalType type);

    // Passes every signal delivered to this slot on to child (held weakly).
    void chainedSignal(Signal* child);

    bool canceled() const noexcept { return (signal_->state() & state_->filter & SignalType::Cancel) != 0; }
    Signal* signal() const noexcept { return signal_.get(); }

private:
    bool install(SignalType type, detail::SignalHandler* handler);

    std::unordered_map<uint8_t, std::atomic<detail::SignalHandler*>*> index_;
    std::shared_ptr<Signal> signal_;
    detail::SignalSlotSharedState* state_;
};

struct signalHelper {
    SignalType type;

    // After an interruptible wait: withdraws the wait's handler, or throws
    // SignalException when the signal cut the wait short.
    void checkHasCanceled(Slot* slot, const std::string& message = "") const;
};

}  // namespace fluxcoro
