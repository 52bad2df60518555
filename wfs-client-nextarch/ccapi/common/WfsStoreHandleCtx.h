#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

class WfsIOContext;
class WfsStoreContext;
class WfsStoreSystem;

// The handle of one file-system request. Its status is always a WfsStatus: setting one
// translates the file-system code into the store layer's code (WfsStatus::toWdoCode) and
// gives the store layer the message "Caused by error <code>: <status text>", while
// getWfsStatus still shows the file-system code and message. A new or cleared handle points at its thread's
// shared OK status and allocates nothing. One request (one thread at a time) uses it.
class WfsStoreHandleCtx : public WdoStoreHandleCtx {
public:
    WfsStoreHandleCtx();
    WfsStoreHandleCtx(std::weak_ptr<WfsStoreSystem> store, std::shared_ptr<WfsStoreContext> context,
                      std::shared_ptr<WfsIOContext> io = nullptr);
    ~WfsStoreHandleCtx() override = default;

    // Store-layer and file-system code both `code`, the message as given, no translation.
    void setError(int code, const char* message) override;
    void setError(int code, std::shared_ptr<std::string> message) override;
    // A WfsStatus is translated (setWfsStatus); any other status is kept like setError;
    // no status clears the handle.
    void setStatus(std::shared_ptr<WdoStatus> status) override;
    bool isOk() override;
    void clear() override;

    void setWfsStatus(std::shared_ptr<WfsStatus> status);
    // The translated form of a status: a new object unless nothing changes, so a status
    // held elsewhere (a response's, the thread's OK) is never written.
    static std::shared_ptr<WfsStatus> covertToWdoError(const std::shared_ptr<WfsStatus>& status);

    std::shared_ptr<WfsStatus> getWfsStatus() const;
    std::shared_ptr<WfsStoreSystem> getWfsStoreSystem() const;
    std::shared_ptr<WfsStoreContext> getWfsStoreContext() const;
    std::shared_ptr<WfsIOContext> getWfsIOContext() const;
};
