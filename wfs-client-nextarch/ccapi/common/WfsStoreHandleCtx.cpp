#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"

#include <algorithm>
#include <array>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"

namespace {

struct CodePair {
    int wfs;
    int wdo;
};

// File-system code -> store-layer code; every code not listed maps to 3005.
constexpr std::array<CodePair, 25> kWdoCodes{{
    {30001, 3001}, {30003, 4001}, {30004, 4120}, {30007, 4112}, {30008, 4130}, {30009, 4121}, {30013, 4122},
    {30014, 4001}, {30015, 4129}, {30018, 5002}, {30019, 4133}, {30020, 4110}, {30021, 5002}, {30022, 5002},
    {30026, 4111}, {30027, 4123}, {30028, 4124}, {30029, 4125}, {30034, 5002}, {30038, 4126}, {30044, 1005},
    {30045, 1005}, {30060, 4127}, {30061, 4128}, {0, 0},
}};

constexpr int kUnknownWdoCode = 3005;

}  // namespace

WfsStoreHandleCtx::WfsStoreHandleCtx() : WdoStoreHandleCtx(WfsStatus::OK(), {}, nullptr, nullptr) {}

WfsStoreHandleCtx::WfsStoreHandleCtx(std::weak_ptr<WfsStoreSystem> store, std::shared_ptr<WfsStoreContext> context,
                                     std::shared_ptr<WfsIOContext> io)
    : WdoStoreHandleCtx(WfsStatus::OK(), std::weak_ptr<WdoStore>(std::move(store)), std::move(context), std::move(io)) {
}

int WfsStoreHandleCtx::toWdoCode(int wfsCode) {
    const auto it =
        std::find_if(kWdoCodes.begin(), kWdoCodes.end(), [wfsCode](const CodePair& p) { return p.wfs == wfsCode; });
    return it != kWdoCodes.end() ? it->wdo : kUnknownWdoCode;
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
    const int code = static_cast<int>(status->getCode());
    if (code == 0) {
        if (status->code == 0 && !status->message) {
            return status;
        }
        auto converted = std::make_shared<WfsStatus>(*status);
        converted->code = 0;
        converted->message.reset();
        return converted;
    }
    std::string text = status->toString();
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    auto converted = std::make_shared<WfsStatus>(*status);
    converted->code = toWdoCode(code);
    converted->message = std::make_shared<std::string>("Caused by error " + std::to_string(code) + ": " + text);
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
