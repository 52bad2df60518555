#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoStatus.h"

// The context of one request: it carries the request's current status through every
// store, option, buffer, credential and HTTP operation. A callee that fails replaces the
// status and returns an empty result; the caller checks isOk(). One request at a time
// uses a context, so it has no lock.
class WdoHandleCtx {
public:
    WdoHandleCtx();
    virtual ~WdoHandleCtx() = default;

    // The held status object itself (not a copy); empty only after setStatus(nullptr).
    virtual std::shared_ptr<WdoStatus> getStatus();
    virtual void setStatus(std::shared_ptr<WdoStatus> status);
    // Each setError builds a new status, so a status handed out earlier keeps its outcome.
    virtual void setError(int code, const char* message);
    virtual void setError(int code, std::shared_ptr<std::string> message);
    virtual bool isOk();
    // Writes code 0 into the held status object and drops its message, in place.
    virtual void clear();

    std::shared_ptr<std::string> getErrMsg() const;
    void setErrMsg(std::shared_ptr<std::string> message);

protected:
    // For derived contexts that start from a shared status object of their own.
    explicit WdoHandleCtx(std::shared_ptr<WdoStatus> initial) : status_(std::move(initial)) {}

    std::shared_ptr<WdoStatus> status_;
};
