#pragma once

#include <memory>
#include <mutex>

class WfsHttpOptions;
class WfsStoreSystem;

// The process-wide service that keeps the write leases of open output streams alive. Every
// output stream registers its file system when it has opened its file and unregisters it
// when it closes; one background thread renews each registered file system's leases once per
// interval, started on demand and ending by itself when nothing is left to renew. Renewal
// failures never reach the streams: they are logged and retried. Safe from any thread.
class WfsLeaseRenewer {
public:
    virtual ~WfsLeaseRenewer() = default;

    virtual void StartRenew(const std::shared_ptr<WfsStoreSystem>& fs,
                            const std::shared_ptr<WfsHttpOptions>& options) = 0;
    virtual void StopRenew(const std::shared_ptr<WfsStoreSystem>& fs) = 0;
    // Stops the thread and waits for it; a later StartRenew starts a new one.
    virtual void interruptAndJoin() = 0;

    // The single instance, made on first use.
    static WfsLeaseRenewer* GetLeaseRenewer();
    static std::shared_ptr<WfsLeaseRenewer> GetLeaseRenewerPtr();
    static void CreateSinglten();

protected:
    static std::shared_ptr<WfsLeaseRenewer> _renewer;
    static std::once_flag _once;
};
