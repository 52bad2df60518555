#include "wirax-cloud/core/WdcStoreHandleCtx.h"

#include <utility>

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreSystem.h"

namespace {

WdcStoreHandleCtx::StringPtr orNewEmpty(const WdcStoreHandleCtx::StringPtr& text, bool objectStatus) {
    return objectStatus ? text : std::make_shared<std::string>();
}

}  // namespace

void WdcStoreHandleCtx::setError(int code, const char* message) {
    setStatus(std::make_shared<WdcObjectStatus>(code, std::make_shared<std::string>(message ? message : "")));
}

void WdcStoreHandleCtx::setError(int code, StringPtr message) {
    setStatus(std::make_shared<WdcObjectStatus>(code, std::move(message)));
}

void WdcStoreHandleCtx::clear() {
    auto current = getObjectStatus();
    auto cleared = current ? std::make_shared<WdcObjectStatus>(*current) : std::make_shared<WdcObjectStatus>();
    cleared->code = 0;
    cleared->message.reset();
    setStatus(std::move(cleared));
}

void WdcStoreHandleCtx::setTruncated(bool truncated) {
    if (auto status = getObjectStatus()) {
        status->truncated = truncated;
    }
}

bool WdcStoreHandleCtx::isTruncated() {
    auto status = getObjectStatus();
    return status && status->truncated;
}

int64_t WdcStoreHandleCtx::getLength() {
    auto status = getObjectStatus();
    return status ? status->length : 0;
}

WdcStoreHandleCtx::StringPtr WdcStoreHandleCtx::getMarker() {
    auto status = getObjectStatus();
    return orNewEmpty(status ? status->marker : nullptr, status != nullptr);
}

WdcStoreHandleCtx::StringPtr WdcStoreHandleCtx::getRequestId() {
    auto status = getObjectStatus();
    return orNewEmpty(status ? status->requestId : nullptr, status != nullptr);
}

WdcStoreHandleCtx::StringPtr WdcStoreHandleCtx::getEndPoint() {
    auto status = getObjectStatus();
    return orNewEmpty(status ? status->endPoint : nullptr, status != nullptr);
}

std::shared_ptr<WdcStoreSystem> WdcStoreHandleCtx::getWdcStoreSystem() const {
    return std::dynamic_pointer_cast<WdcStoreSystem>(store.lock());
}

std::shared_ptr<WdcStoreContext> WdcStoreHandleCtx::getWdcStoreContext() const {
    return std::dynamic_pointer_cast<WdcStoreContext>(storeContext);
}

std::shared_ptr<WdcIOContext> WdcStoreHandleCtx::getWdcIOContext() const {
    return std::dynamic_pointer_cast<WdcIOContext>(ioContext);
}
