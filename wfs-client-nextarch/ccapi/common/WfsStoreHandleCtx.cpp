#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"

#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"

WfsStoreHandleCtx::WfsStoreHandleCtx() : WdoStoreHandleCtx(WfsStatus::OK(), {}, nullptr, nullptr) {}

WfsStoreHandleCtx::WfsStoreHandleCtx(std::weak_ptr<WfsStoreSystem> store, std::shared_ptr<WfsStoreContext> context,
                                     std::shared_ptr<WfsIOContext> io)
    : WdoStoreHandleCtx(WfsStatus::OK(), std::weak_ptr<WdoStore>(std::move(store)), std::move(context), std::move(io)) {
}

void WfsStoreHandleCtx::setError(int code, const char* message) {
    status_ = std::make_shared<WfsStatus>(code, message ? std::string(message) : std::string());
}

void WfsStoreHandleCtx::setError(int code, std::shared_ptr<std::string> message) {
    status_ = std::make_shared<WfsStatus>(code, message ? *message : std::string());
}

void WfsStoreHandleCtx::setStatus(std::shared_ptr<WdoStatus> status) {
    if (!status) {
        clear();
        return;
    }
    if (auto wfs = std::dynamic_pointer_cast<WfsStatus>(status)) {
        setWfsStatus(std::move(wfs));
        return;
    }
    setError(status->code, status->message);
}

void WfsStoreHandleCtx::setWfsStatus(std::shared_ptr<WfsStatus> status) {
    if (!status) {
        clear();
        return;
    }
    status_ = covertToWdoError(status);
}

std::shared_ptr<WfsStatus> WfsStoreHandleCtx::covertToWdoError(const std::shared_ptr<WfsStatus>& status) {
    if (status->getCode() == WfsCode::Ok) {
        if (status->code == 0 && !status->message) {
            return status;
        }
        auto converted = std::make_shared<WfsStatus>(*status);
        converted->code = 0;
        converted->message.reset();
        return converted;
    }
    auto converted = std::make_shared<WfsStatus>(*status);
    converted->code = WfsStatus::toWdoCode(status->getCode());
    converted->message = std::make_shared<std::string>(status->toWdoMessage());
    return converted;
}

bool WfsStoreHandleCtx::isOk() {
    if (!status_) {
        return true;
    }
    if (status_->code != 0) {
        return false;
    }
    const auto* wfs = dynamic_cast<const WfsStatus*>(status_.get());
    return wfs == nullptr || wfs->getCode() == WfsCode::Ok;
}

void WfsStoreHandleCtx::clear() { status_ = WfsStatus::OK(); }

std::shared_ptr<WfsStatus> WfsStoreHandleCtx::getWfsStatus() const {
    return std::dynamic_pointer_cast<WfsStatus>(status_);
}

std::shared_ptr<WfsStoreSystem> WfsStoreHandleCtx::getWfsStoreSystem() const {
    return std::dynamic_pointer_cast<WfsStoreSystem>(store.lock());
}

std::shared_ptr<WfsStoreContext> WfsStoreHandleCtx::getWfsStoreContext() const {
    return std::dynamic_pointer_cast<WfsStoreContext>(storeContext);
}

std::shared_ptr<WfsIOContext> WfsStoreHandleCtx::getWfsIOContext() const {
    return std::dynamic_pointer_cast<WfsIOContext>(ioContext);
}
