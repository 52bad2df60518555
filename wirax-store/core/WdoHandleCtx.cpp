/*
 * Keeps the outcome of a request in one replaceable status object, which callees set and callers
 * test.
 */
#include "wirax-store/core/WdoHandleCtx.h"

#include <utility>

#include "wirax-base/core/WcomSecretMask.h"

WdoHandleCtx::WdoHandleCtx() : status_(std::make_shared<WdoStatus>()) {}

std::shared_ptr<WdoStatus> WdoHandleCtx::getStatus() { return status_; }

void WdoHandleCtx::setStatus(std::shared_ptr<WdoStatus> status) { status_ = std::move(status); }

// A null message becomes an empty string, since building a std::string from null is undefined.
void WdoHandleCtx::setError(int code, const char* message) {
    status_ = std::make_shared<WdoStatus>(code, message ? std::string(message) : std::string());
}

void WdoHandleCtx::setError(int code, std::shared_ptr<std::string> message) {
    auto status = std::make_shared<WdoStatus>();
    status->code = code;
    status->message = WcomSecretMask::maskHeld(message);
    status_ = std::move(status);
}

// An absent status counts as success.
bool WdoHandleCtx::isOk() { return !status_ || status_->code == 0; }

// Whoever still holds this status sees its error vanish, so copy the code and message first if
// they are needed.
void WdoHandleCtx::clear() {
    if (status_) {
        status_->code = 0;
        status_->message.reset();
    }
}

std::shared_ptr<std::string> WdoHandleCtx::getErrMsg() const { return status_ ? status_->message : nullptr; }

// Leaves the code alone, and drops the message when no status is held.
void WdoHandleCtx::setErrMsg(std::shared_ptr<std::string> message) {
    if (status_) {
        status_->message = WcomSecretMask::maskHeld(message);
    }
}
