#include "wirax-store/core/http/CurlHttpPool.h"

#include <signal.h>

#include <algorithm>

#include "wirax-store/core/http/CurlLibrary.h"

CurlHttpPool& CurlHttpPool::getInstance() {
    static CurlHttpPool* pool = new CurlHttpPool();
    return *pool;
}

CurlHttpPool::CurlHttpPool() {
    // A peer closing a connection must not end the process. Handles run with
    // CURLOPT_NOSIGNAL; ignoring SIGPIPE covers the TLS library's own writes. An existing
    // handler of the program is kept.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
}

void CurlHttpPool::setLimits(int32_t maxHandles, int32_t timeoutMs, int32_t connectTimeoutMs, int32_t idleTimeoutMs) {
    maxHandles_ = maxHandles;
    timeoutMs_ = timeoutMs;
    connectTimeoutMs_ = connectTimeoutMs;
    idleTimeoutMs_ = idleTimeoutMs;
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
    curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs_.load()));
    curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_.load()));
    curl->easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(idleTimeoutMs_.load() / 1000));
    curl->easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

size_t CurlHttpPool::idleCount() {
    std::lock_guard<std::mutex> guard(poolMutex_);
    return idle_.size();
}

void* CurlHttpPool::Acquire() {
    const CurlLibrary* curl = CurlLibrary::get();
    if (curl == nullptr) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(poolMutex_);
        if (!idle_.empty()) {
            void* handle = idle_.back();
            idle_.pop_back();
            return handle;
        }
    }
    {
        std::lock_guard<std::mutex> guard(createMutex_);
        const int64_t max = maxHandles_.load();
        const int64_t made = created_.load();
        if (made < max) {
            const int64_t n = std::min<int64_t>(max - made, 2 * std::max<int64_t>(made, 1));
            for (int64_t i = 0; i < n; ++i) {
                CURL* handle = curl->easy_init();
                if (handle == nullptr) {
                    break;
                }
                applyDefaults(handle);
                ++created_;
                std::lock_guard<std::mutex> guard(poolMutex_);
                idle_.push_back(handle);
                available_.notify_one();
            }
        }
    }
    std::unique_lock<std::mutex> lock(poolMutex_);
    if (created_.load() == 0 && idle_.empty()) {
        return nullptr;  // the library could not make a single handle
    }
    available_.wait(lock, [this] { return !idle_.empty(); });
    void* handle = idle_.back();
    idle_.pop_back();
    return handle;
}

void CurlHttpPool::release(void* h, bool failed) {
    const CurlLibrary* curl = CurlLibrary::get();
    CURL* handle = static_cast<CURL*>(h);
    curl->easy_reset(handle);
    if (failed) {
        if (CURL* fresh = curl->easy_init(); fresh != nullptr) {
            curl->easy_cleanup(handle);
            handle = fresh;
        }
    }
    applyDefaults(handle);
    std::lock_guard<std::mutex> guard(poolMutex_);
    idle_.push_back(handle);
    available_.notify_one();
}
