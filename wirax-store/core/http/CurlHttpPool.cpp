#include "wirax-store/core/http/CurlHttpPool.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "wirax-store/core/http/CurlLibrary.h"

namespace {

curl_socket_t curlOpenSocket(void* clientp, curlsocktype /*purpose*/, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype, address->protocol);
    if (fd < 0) {
        return CURL_SOCKET_BAD;
    }
    static_cast<CurlHttpPool::HandleSockets*>(clientp)->fds.push_back(fd);
    return fd;
}

int curlCloseSocket(void* clientp, curl_socket_t fd) {
    std::erase(static_cast<CurlHttpPool::HandleSockets*>(clientp)->fds, fd);
    return ::close(fd);
}

// Whether bytes wait on a kept connection between transfers: nobody asked for them (a TLS
// peer's closing alert is such bytes too). A connection the peer closed or reset in clear
// has none, and curl's own check on reuse drops it.
bool curlBytesWait(const CurlHttpPool::HandleSockets& sockets) {
    for (const int fd : sockets.fds) {
        char probe;
        if (::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

CurlHttpPool::CurlHttpPool(int32_t maxHandles, int32_t timeoutMs, int32_t connectTimeoutMs, int32_t idleTimeoutMs)
    : maxHandles_(maxHandles),
      timeoutMs_(timeoutMs),
      connectTimeoutMs_(connectTimeoutMs),
      idleTimeoutMs_(idleTimeoutMs) {
    // A peer closing a connection must not end the process. Handles run with
    // CURLOPT_NOSIGNAL; ignoring SIGPIPE covers the TLS library's own writes. An existing
    // handler of the program is kept.
    static std::once_flag pipeIgnored;
    std::call_once(pipeIgnored, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            signal(SIGPIPE, SIG_IGN);
        }
    });
}

CurlHttpPool::~CurlHttpPool() {
    if (idle_.empty()) {
        // Nothing to clean: the library is not opened for it, least of all at exit, after
        // the TLS library it sets up may be gone (a pool whose requests never ran).
        return;
    }
    const CurlLibrary* curl = CurlLibrary::get();
    if (curl == nullptr) {
        return;  // no handle exists without the library
    }
    for (void* handle : idle_) {
        curl->easy_cleanup(static_cast<CURL*>(handle));  // closes its connections through the callback
    }
}

void CurlHttpPool::applyDefaults(void* h) {
    const CurlLibrary* curl = CurlLibrary::get();
    if (curl == nullptr) {
        return;  // no handle exists without the library
    }
    CURL* handle = static_cast<CURL*>(h);
    curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    curl->easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs_));
    curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_));
    curl->easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(idleTimeoutMs_ / 1000));
    curl->easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // A connection keeps the close callback it was opened with, through resets of its handle.
    HandleSockets* sockets = socketsOf(handle);
    curl->easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &curlOpenSocket);
    curl->easy_setopt(handle, CURLOPT_OPENSOCKETDATA, sockets);
    curl->easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &curlCloseSocket);
    curl->easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, sockets);
}

CurlHttpPool::HandleSockets* CurlHttpPool::socketsOf(void* handle) {
    std::lock_guard<std::mutex> guard(poolMutex_);
    auto& entry = sockets_[handle];
    if (!entry) {
        entry = std::make_unique<HandleSockets>();
    }
    return entry.get();
}

// An answer nobody asked for waits on a kept connection: curl would read it as the next
// transfer's answer, so the handle does not carry another transfer on that connection.
void* CurlHttpPool::inStep(void* handle) {
    if (!curlBytesWait(*socketsOf(handle))) {
        return handle;
    }
    void* fresh = renew(handle);
    if (fresh == handle) {
        CurlLibrary::get()->easy_setopt(static_cast<CURL*>(handle), CURLOPT_FRESH_CONNECT, 1L);
    } else {
        applyDefaults(fresh);
    }
    return fresh;
}

void* CurlHttpPool::renew(void* handle) {
    const CurlLibrary* curl = CurlLibrary::get();
    CURL* fresh = curl->easy_init();
    if (fresh == nullptr) {
        return handle;
    }
    curl->easy_cleanup(static_cast<CURL*>(handle));  // closes its sockets through the callback
    std::lock_guard<std::mutex> guard(poolMutex_);
    sockets_.erase(handle);
    return fresh;
}

uint32_t CurlHttpPool::created() {
    std::lock_guard<std::mutex> guard(poolMutex_);
    return created_;
}

size_t CurlHttpPool::idleCount() {
    std::lock_guard<std::mutex> guard(poolMutex_);
    return idle_.size();
}

size_t CurlHttpPool::waitingCount() {
    std::lock_guard<std::mutex> guard(poolMutex_);
    return waiters_.size();
}

void CurlHttpPool::offerLocked(void* handle) {
    if (waiters_.empty()) {
        idle_.push_back(handle);
        return;
    }
    waiters_.front()->handle = handle;
    waiters_.pop_front();
    // Each waiter waits for its own handle: all wake, and only the one served leaves.
    available_.notify_all();
}

void CurlHttpPool::grow() {
    const CurlLibrary* curl = CurlLibrary::get();
    std::lock_guard<std::mutex> guard(createMutex_);
    const int64_t max = maxHandles_;
    const int64_t made = created();
    if (made >= max) {
        return;
    }
    const int64_t n = std::min<int64_t>(max - made, 2 * std::max<int64_t>(made, 1));
    for (int64_t i = 0; i < n; ++i) {
        CURL* handle = curl->easy_init();
        if (handle == nullptr) {
            break;
        }
        applyDefaults(handle);
        std::lock_guard<std::mutex> lock(poolMutex_);
        ++created_;
        offerLocked(handle);
    }
}

CurlHttpPool::Lending CurlHttpPool::Acquire(std::chrono::milliseconds wait) {
    const CurlLibrary* curl = CurlLibrary::get();
    if (curl == nullptr) {
        return {};
    }
    if (maxHandles_ <= 0) {
        // No connection is kept (release closes it): each transfer has a handle of its own,
        // as the other transports open a connection of its own for each request.
        CURL* handle = curl->easy_init();
        if (handle == nullptr) {
            return {};
        }
        applyDefaults(handle);
        std::lock_guard<std::mutex> guard(poolMutex_);
        ++created_;
        return {handle, Outcome::Lent};
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // An idle handle is there only while nobody waits (a handle that comes back goes to the
    // first waiter), so taking it serves nobody out of turn.
    const auto takeIdle = [this]() -> void* {
        std::lock_guard<std::mutex> guard(poolMutex_);
        if (idle_.empty()) {
            return nullptr;
        }
        void* handle = idle_.back();
        idle_.pop_back();
        return handle;
    };
    if (void* lent = takeIdle()) {
        return {inStep(lent), Outcome::Lent};
    }
    grow();
    std::unique_lock<std::mutex> lock(poolMutex_);
    if (!idle_.empty()) {
        void* lent = idle_.back();
        idle_.pop_back();
        lock.unlock();
        return {inStep(lent), Outcome::Lent};
    }
    if (created_ == 0) {
        return {};  // the library could not make a single handle
    }
    // The limit is this pool's own and fixed: every handle lent comes back to this pool, and
    // each return serves the first waiter.
    Waiter self;
    waiters_.push_back(&self);
    const auto served = [&self] { return self.handle != nullptr; };
    if (wait.count() > 0) {
        available_.wait_until(lock, deadline, served);
    } else {
        available_.wait(lock, served);
    }
    if (self.handle == nullptr) {
        std::erase(waiters_, &self);
        return {nullptr, Outcome::TimedOut};
    }
    void* lent = self.handle;
    lock.unlock();
    return {inStep(lent), Outcome::Lent};
}

void CurlHttpPool::release(void* h, bool failed) {
    const CurlLibrary* curl = CurlLibrary::get();
    CURL* handle = static_cast<CURL*>(h);
    if (maxHandles_ <= 0) {
        curl->easy_cleanup(handle);  // closes its connections through the callback
        std::lock_guard<std::mutex> guard(poolMutex_);
        --created_;
        sockets_.erase(handle);
        return;
    }
    curl->easy_reset(handle);
    if (failed) {
        handle = static_cast<CURL*>(renew(handle));
    }
    applyDefaults(handle);
    std::lock_guard<std::mutex> guard(poolMutex_);
    offerLocked(handle);
}
