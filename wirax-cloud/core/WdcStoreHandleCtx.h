#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

class WdcIOContext;
class WdcStoreContext;
class WdcStoreSystem;

// The handle context of one object-store request: a store handle context that the object
// layer's helpers report into. An object inner call hands it the response's own status
// object, so what the response learns after the exchange (the bytes received, a failed
// check) is what the caller reads here. Its own failures and clear() always install a new
// object status, so a status object another holder read earlier keeps its outcome. One
// request at a time.
class WdcStoreHandleCtx : public WdoStoreHandleCtx {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // A fresh context whose OK status is an object status.
    WdcStoreHandleCtx() { setStatus(std::make_shared<WdcObjectStatus>()); }
    // The context of one request of an object store: the store (weakly), its context and,
    // for a stream's request, the stream's IO context.
    WdcStoreHandleCtx(std::weak_ptr<WdoStore> store, std::shared_ptr<WdoStoreContext> storeContext,
                      std::shared_ptr<WdoIOContext> ioContext = nullptr)
        : WdoStoreHandleCtx(std::make_shared<WdcObjectStatus>(), std::move(store), std::move(storeContext),
                            std::move(ioContext)) {}

    // A new object status with the code and a copy of the text (an absent text gives an
    // empty message); every object field at its default.
    void setError(int code, const char* message) override;
    // The same, keeping the shared message as it is (it may be absent).
    void setError(int code, StringPtr message) override;
    // A new status with code 0 and no message in place of the current one; the object
    // fields of the current status (endpoint, request id, length ...) are carried over.
    void clear() override;

    void setObjectStatus(std::shared_ptr<WdcObjectStatus> status) { setStatus(std::move(status)); }
    // The current status as an object status; empty when another kind was installed.
    std::shared_ptr<WdcObjectStatus> getObjectStatus() {
        return std::dynamic_pointer_cast<WdcObjectStatus>(getStatus());
    }

    // Accessors of the current object status. When the status is of another kind the
    // setter does nothing and the getters give false, 0 or a new empty string.
    void setTruncated(bool truncated);
    bool isTruncated();
    // After a successful get-object call, the number of bytes received.
    int64_t getLength();
    StringPtr getMarker();
    StringPtr getRequestId();
    StringPtr getEndPoint();

    // The typed parts of the store handle; empty when absent or of another store's kind.
    std::shared_ptr<WdcStoreSystem> getWdcStoreSystem() const;
    std::shared_ptr<WdcStoreContext> getWdcStoreContext() const;
    std::shared_ptr<WdcIOContext> getWdcIOContext() const;
};
