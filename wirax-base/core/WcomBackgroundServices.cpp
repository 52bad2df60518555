#include "wirax-base/core/WcomBackgroundServices.h"

#include <openssl/crypto.h>

#include "coroutine/coro_io/io_context_pool.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable done;
    std::map<WcomBackgroundServices::Id, std::function<void()>> stops;  // by entry order
    WcomBackgroundServices::Id next = 1;
    WcomBackgroundServices::Id running = 0;  // the stop stopAll is running now
    std::thread::id stopper;                 // the thread running it
    bool ended = false;
};

// Never destroyed: a service's destructor may withdraw its stop during static teardown.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

WcomBackgroundServices::Id WcomBackgroundServices::add(std::function<void()> stop) {
    if (!stop) {
        return 0;
    }
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.ended) {
        return 0;
    }
    const Id id = r.next++;
    r.stops.emplace(id, std::move(stop));
    return id;
}

void WcomBackgroundServices::remove(Id id) {
    if (id == 0) {
        return;
    }
    auto& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.stops.erase(id);
    if (r.stopper != std::this_thread::get_id()) {
        r.done.wait(lock, [&] { return r.running != id; });
    }
}

void WcomBackgroundServices::stopAll() {
    auto& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.ended = true;
    if (r.stopper == std::this_thread::get_id()) {
        return;  // called by one of the stops: the loop below goes on with the rest
    }
    // One stop at a time and outside the lock: a stop may withdraw or enter entries itself.
    // A second caller waits for the first to finish, so no service outlives either call.
    r.done.wait(lock, [&] { return r.running == 0; });
    while (!r.stops.empty()) {
        auto last = std::prev(r.stops.end());
        const Id id = last->first;
        std::function<void()> stop = std::move(last->second);
        r.stops.erase(last);
        r.running = id;
        r.stopper = std::this_thread::get_id();
        lock.unlock();
        try {
            stop();
        } catch (...) {
            // A stop that throws ends its own service only as far as it got; the others
            // still end.
        }
        lock.lock();
        r.running = 0;
        r.stopper = {};
        r.done.notify_all();
    }
}

bool WcomBackgroundServices::stopped() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.ended;
}

WcomBackgroundServices::Scope::Scope() {
    // The TLS library registers its own exit handler when it is first set up; set up here
    // first, it runs after the handlers below, so an exit() ends the loops and the services
    // while it stands.
    OPENSSL_init_crypto(0, nullptr);
    // The event loops are entered first, so they end last: every service that may still
    // hand them work has ended by then.
    coro_io::start_process_pools();
    add([] { coro_io::stop_process_pools(); });
    static const bool registered = [] {
        std::atexit([] { WcomBackgroundServices::stopAll(); });
        return true;
    }();
    static_cast<void>(registered);
}

WcomBackgroundServices::Scope::~Scope() { stopAll(); }
