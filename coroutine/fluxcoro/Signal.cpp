/*
 * Delivers signal bits to the handlers registered through slots, and on to chained child signals.
 * Each slot pushes one shared state onto its signal's list; raise records the bits, then walks
 * that list and lets each state run its matching handlers. Installing and raising may race, so a
 * handler cell is claimed by atomic exchange, and a tag marks a once-only cell whose signal has
 * been delivered.
 */
#include "coroutine/fluxcoro/Signal.h"

namespace fluxcoro {
namespace detail {

// Only the address matters: it differs from null and from each heap-allocated handler, and it must
// never be called or deleted.
SignalHandler* emittedTag() noexcept {
    static SignalHandler tag;
    return &tag;
}

SignalSlotSharedState::~SignalSlotSharedState() {
    Node* n = handlers.load(std::memory_order_acquire);
    while (n != nullptr) {
        SignalHandler* h = n->handler.load(std::memory_order_acquire);
        if (h != nullptr && h != emittedTag()) {
            delete h;
        }
        Node* next = n->next;
        delete n;
        n = next;
    }
}

void SignalSlotSharedState::deliver(SignalType bits, Signal* signal) {
    uint64_t remaining = bits & filter;
    if (remaining == 0) {
        return;
    }
    // The forwarder runs before the local handlers and gets the bits that passed the filter.
    if (auto fw = forwarder.load()) {
        (*fw)(static_cast<SignalType>(remaining));
    }
    for (Node* n = handlers.load(std::memory_order_seq_cst); n != nullptr && remaining != 0; n = n->next) {
        uint64_t bit = uint64_t{1} << n->key;
        if ((remaining & bit) == 0) {
            continue;
        }
        if (isOnceSignal(n->key)) {
            // The exchange leaves the tag even in an empty cell, so a later install fails. Whoever
            // takes the handler out owns it and deletes it after the call.
            SignalHandler* h = n->handler.exchange(emittedTag(), std::memory_order_seq_cst);
            if (h != nullptr && h != emittedTag()) {
                (*h)(static_cast<SignalType>(remaining), signal);
                delete h;
            }
        } else {
            SignalHandler* h = n->handler.load(std::memory_order_acquire);
            if (h != nullptr && h != emittedTag()) {
                (*h)(static_cast<SignalType>(remaining), signal);
            }
        }
        remaining &= ~bit;
    }
}

}  // namespace detail

Signal::~Signal() {
    auto* s = chain_.load(std::memory_order_acquire);
    while (s != nullptr) {
        auto* next = s->next;
        delete s;
        s = next;
    }
}

// A failed exchange reloads head, so s->next is set again on each try.
void Signal::push(detail::SignalSlotSharedState* s) noexcept {
    auto* head = chain_.load(std::memory_order_relaxed);
    do {
        s->next = head;
    } while (!chain_.compare_exchange_weak(head, s, std::memory_order_seq_cst));
}

SignalType Signal::raise(SignalType type) noexcept {
    if (type == SignalType::NoSignal) {
        return SignalType::NoSignal;
    }
    uint64_t old = state_.fetch_or(type, std::memory_order_seq_cst);
    constexpr uint64_t onceMask = 0xffffffffull;
    // Bits 0 to 31 are delivered only the first time; higher bits pass on each raise. With old
    // 0b001 and type 0b101, delivered is 0b100.
    uint64_t delivered = type & ~(old & onceMask);
    if (delivered != 0) {
        for (auto* s = chain_.load(std::memory_order_seq_cst); s != nullptr; s = s->next) {
            s->deliver(static_cast<SignalType>(delivered), this);
        }
    }
    return static_cast<SignalType>(delivered);
}

Slot::Slot(Signal* signal, SignalType filter)
    : signal_(signal->shared_from_this()), state_(new detail::SignalSlotSharedState(filter)) {
    index_.max_load_factor(1.0f);
    signal_->push(state_);
}

// The state stays on the signal's list and is freed by ~Signal; only forwarding ends here.
Slot::~Slot() { state_->forwarder.store(nullptr); }

bool Slot::install(SignalType type, detail::SignalHandler* handler) {
    uint8_t key = static_cast<uint8_t>(std::countr_zero(static_cast<uint64_t>(type)));
    auto it = index_.find(key);
    std::atomic<detail::SignalHandler*>* cell;
    if (it == index_.end()) {
        auto* node = new detail::SignalSlotSharedState::Node{key, {nullptr}, nullptr};
        node->next = state_->handlers.load(std::memory_order_relaxed);
        // The node is published before state_ is read below, while raise sets state_ before it
        // walks the nodes. Linking is a plain store, so installs on one slot must not overlap.
        state_->handlers.store(node, std::memory_order_seq_cst);
        cell = &node->handler;
        index_.emplace(key, cell);
    } else {
        cell = it->second;
    }
    bool repeatable = !detail::isOnceSignal(key);
    if (repeatable || (signal_->state_.load(std::memory_order_seq_cst) & type) == 0) {
        auto* old = cell->load(std::memory_order_seq_cst);
        if (old != detail::emittedTag()) {
            // If a raise put the tag in after the load, the exchange fails and the handler is
            // dropped. On either path install has taken ownership of handler.
            if (cell->compare_exchange_strong(old, handler, std::memory_order_seq_cst)) {
                delete old;
                return true;
            }
        }
    }
    delete handler;
    return false;
}

bool Slot::clear(SignalType type) {
    detail::checkSingleSignal(type);
    uint8_t key = static_cast<uint8_t>(std::countr_zero(static_cast<uint64_t>(type)));
    auto it = index_.find(key);
    if (it == index_.end()) {
        return false;
    }
    auto* old = it->second->load(std::memory_order_seq_cst);
    if (old == nullptr || old == detail::emittedTag()) {
        return false;
    }
    if (!it->second->compare_exchange_strong(old, nullptr, std::memory_order_seq_cst)) {
        return false;
    }
    delete old;
    return true;
}

void Slot::chainedSignal(Signal* child) {
    // A weak reference, so chaining does not keep the child alive; once it is gone, forwarded bits
    // are dropped.
    std::weak_ptr<Signal> weak = child->weak_from_this();
    auto fw = std::make_shared<detail::SignalForwarder>([weak](SignalType bits) {
        if (auto c = weak.lock(); c && bits != SignalType::NoSignal) {
            c->raise(bits);
        }
    });
    state_->forwarder.store(std::move(fw));
}

void signalHelper::checkHasCanceled(Slot* slot, const std::string& message) const {
    if (slot == nullptr) {
        return;
    }
    detail::checkSingleSignal(type);
    // Removing a handler that is still waiting means its signal had not claimed it, so the task
    // goes on without an exception. Otherwise canceled() decides.
    if (slot->clear(type)) {
        return;
    }
    if (slot->canceled()) {
        throw SignalException(type, message.empty() ? "flux-coro signal triggered and throw exception, signal no: " +
                                                          std::to_string(std::countr_zero(static_cast<uint64_t>(type)))
                                                    : message);
    }
}

}  // namespace fluxcoro
