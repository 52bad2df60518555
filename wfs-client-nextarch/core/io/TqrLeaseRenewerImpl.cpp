#include "wfs-client-nextarch/core/io/TqrLeaseRenewerImpl.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "coroutine/coro_io/thread_start.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/io/WfsLeaseRenewerInfo.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenewLeaseCall.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

const std::string kFailed = "Failed to renew lease for filesystem which client name is ";

std::string clientNameOf(const std::shared_ptr<WfsStoreContext>& context) {
    return wcomOrNull(context ? context->getClientName() : nullptr);
}

}  // namespace

TqrLeaseRenewerImpl::~TqrLeaseRenewerImpl() { interruptAndJoin(); }

size_t TqrLeaseRenewerImpl::registered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return registry_.size();
}

void TqrLeaseRenewerImpl::StartRenew(const std::shared_ptr<WfsStoreSystem>& fs,
                                     const std::shared_ptr<WfsHttpOptions>& options) {
    auto context = fs ? fs->getWfsStoreContext() : nullptr;
    if (!context) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& entry = registry_[context.get()];
    if (!entry) entry = std::make_shared<WfsLeaseRenewerInfo>(fs, options);
    context->registerOpenedOutputStream();
    if (stop_.load() && !registry_.empty()) {
        // A thread that ended by itself set the stop flag under this mutex and touches
        // nothing afterwards, so joining it here cannot wait on us.
        if (thread_.joinable()) thread_.join();
        stop_.store(false);
        const sigset_t old = ThreadBlockSignal();
        const std::error_code failed = coro_io::start_thread(thread_, [this] { renewer(); });
        ThreadUnBlockSignal(old);
        if (failed) {
            // Like a failed renewal: logged, and tried again by the next stream that opens.
            stop_.store(true);
            LOG(ERROR) << coro_io::thread_start_failure("the lease renewer thread", failed);
        }
    }
}

void TqrLeaseRenewerImpl::StopRenew(const std::shared_ptr<WfsStoreSystem>& fs) {
    auto context = fs ? fs->getWfsStoreContext() : nullptr;
    if (!context) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (context->unregisterOpenedOutputStream()) registry_.erase(context.get());
    // With nothing left to renew the thread ends now rather than after its whole interval.
    if (registry_.empty()) wakeUp_.notify_all();
}

void TqrLeaseRenewerImpl::interruptAndJoin() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    wakeUp_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TqrLeaseRenewerImpl::renewer() {
    std::unique_lock<std::mutex> lock(mutex_);
    int32_t wait = interval_.load();
    try {
        while (!stop_.load()) {
            wakeUp_.wait_for(lock, std::chrono::milliseconds(wait),
                             [this] { return stop_.load() || registry_.empty(); });
            if (stop_.load() || registry_.empty()) break;
            std::vector<std::pair<const WfsStoreContext*, std::shared_ptr<WfsLeaseRenewerInfo>>> entries(
                registry_.begin(), registry_.end());
            lock.unlock();
            // The renewals go out without the mutex: a slow or failing service must not hold
            // up the streams that open and close meanwhile.
            bool failed = false;
            std::vector<const WfsStoreContext*> idle;
            for (const auto& [key, info] : entries) {
                if (!info || !info->fs) {
                    LOG(ERROR) << kFailed << kWcomNullText << ", since " << (info ? "fs" : "renewInfo")
                               << " is nullptr";
                    continue;
                }
                auto context = info->fs->getWfsStoreContext();
                try {
                    WfsRenewLeaseCall call(info->options);
                    auto handle = info->fs->createWfsStoreHandleCtx(nullptr);
                    call.execute(handle);
                    if (!handle->isOk()) {
                        LOG(ERROR) << kFailed << clientNameOf(context) << ", since:\n"
                                   << handle->getWfsStatus()->toString();
                        failed = true;
                    } else if (!call.getResponse()->getResult()) {
                        idle.push_back(key);
                    }
                } catch (const std::exception& error) {
                    LOG(ERROR) << kFailed << clientNameOf(context) << ", since:\n" << error.what();
                    failed = true;
                    break;
                }
            }
            lock.lock();
            // A store whose last stream closed while its renewal was out leaves now; one that
            // opened a stream meanwhile stays.
            for (const auto* key : idle) {
                auto it = registry_.find(key);
                if (it != registry_.end() && key->getOpenedOutputStream() == 0) registry_.erase(it);
            }
            if (registry_.empty()) break;
            wait = failed ? std::min(retryInterval_.load(), interval_.load()) : interval_.load();
        }
    } catch (const std::bad_alloc&) {
        if (!lock.owns_lock()) lock.lock();
    } catch (const std::exception& error) {
        if (!lock.owns_lock()) lock.lock();
        LOG(ERROR) << "Lease renewer will exit since unexpected exception: " << error.what();
    }
    // Under the mutex, so a StartRenew that comes next sees the flag and starts a new thread.
    stop_.store(true);
}
