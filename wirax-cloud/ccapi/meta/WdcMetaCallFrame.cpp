/*
 * Carries the shared state of one object store meta call: the handle, store context, HTTP options,
 * and the resolved bucket and key. The constructor fills the first three, resolve() the rest, and
 * each later step reports through the handle's status, which ok() and checked() read back. A
 * caller has to see ok() true before the steps that use the HTTP options, because a failed
 * constructor leaves them null.
 */
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-store/core/WdoStatus.h"

WdcMetaCallFrame::WdcMetaCallFrame(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                   std::shared_ptr<WdoOperationOptions> options)
    : handle_(std::dynamic_pointer_cast<WdcStoreHandleCtx>(ctx)), options_(std::move(options)) {
    // With a null ctx there is nowhere to record an error, so the null handle_ alone makes ok()
    // false.
    if (!handle_) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "not an object store handle");
        }
        return;
    }
    context_ = handle_->getWdcStoreContext();
    if (!context_ || !context_->getConfig()) {
        // Dropping a context that has no config keeps ok() false even if the handle's status is
        // replaced later.
        context_.reset();
        handle_->setError(WdoCode::InvalidArgument, "object store context is null");
        return;
    }
    // The parameter was moved from in the initializer list, so only the member options_ still
    // holds the options.
    httpOptions_ = context_->getObjectHttpOptions(options_, false);
    listType_ = context_->getListType();
}

WdcMetaCallFrame::~WdcMetaCallFrame() = default;

bool WdcMetaCallFrame::ok() const { return handle_ && context_ && handle_->isOk(); }

std::shared_ptr<WdoHandleCtx> WdcMetaCallFrame::ctxAsHandle() const { return handle_; }

bool WdcMetaCallFrame::resolve(const StringPtr& optionPath) {
    if (!ok()) {
        return false;
    }
    auto url = std::dynamic_pointer_cast<WdcUrl>(context_->resolveUri(handle_, optionPath));
    // A failure set by the resolver is kept. A null or foreign URL on an OK handle gets its own
    // error, so false always comes with a failed status.
    if (!handle_->isOk() || !url) {
        if (handle_->isOk()) {
            handle_->setError(WdoCode::InvalidParameter, "url is not valid");
        }
        LOG(WARNING) << shown(handle_->getErrMsg());
        return false;
    }
    // The resolved URL is this frame's alone: without user info it is kept as it is rather
    // than copied.
    url_ = url->userInfo && !url->userInfo->empty() ? withoutUserInfo(url) : url;
    scheme_ = url->scheme;
    bucket_ = url->bucket;
    key_ = WdcUrl::pathToObjectPath(url->path);
    return true;
}

void WdcMetaCallFrame::begin(const std::string& start) {
    VLOG(3) << start;
    timer_.reset();
}

// Needs a frame whose constructor succeeded, since httpOptions_ is dereferenced unchecked.
bool WdcMetaCallFrame::refuseUnlessKvy(std::string_view operation) {
    if (httpOptions_->getObjectType() == WDC_OBJECT_TYPE_KVY) {
        return false;
    }
    auto message = std::make_shared<std::string>("The path scheme should be kvy, only kvy support ");
    message->append(operation).append(".");
    handle_->setObjectStatus(std::make_shared<WdcObjectStatus>(WdoCode::NotSupported, message));
    return true;
}

bool WdcMetaCallFrame::checked(const std::string& word) const {
    if (handle_->isOk()) {
        return true;
    }
    VLOG(2) << "Failed to " << word << " " << shown(key_) << " files from bucket " << shown(bucket_) << errorTail();
    return false;
}

void WdcMetaCallFrame::succeed(const std::string& line) const { VLOG(3) << line << " dur " << timer_.elapsed2(); }

// Without a handle or status the tail reads code 0 and the null text.
std::string WdcMetaCallFrame::errorTail() const {
    auto status = handle_ ? handle_->getStatus() : nullptr;
    return ", errorCode: " + std::to_string(status ? status->code : 0) +
           ", errorMessage: " + shown(status ? status->message : nullptr);
}

std::string WdcMetaCallFrame::shown(const StringPtr& text) { return wcomOrNull(text); }

std::string WdcMetaCallFrame::keyInBucket() const { return shown(key_) + " from bucket " + shown(bucket_); }

std::string WdcMetaCallFrame::shownUrl(const StringPtr& text) {
    return text ? WcomSecretMask::maskUrl(*text) : std::string(kWcomNullText);
}

std::shared_ptr<WdcUrl> WdcMetaCallFrame::withoutUserInfo(const std::shared_ptr<WdcUrl>& url) {
    if (!url) {
        return nullptr;
    }
    auto copy = std::make_shared<WdcUrl>(*url);
    if (copy->userInfo && !copy->userInfo->empty()) {
        // The copied pointers may still share their strings with the source URL, so new empty
        // strings replace them; clearing in place would change the source too.
        copy->userInfo = std::make_shared<std::string>();
        copy->userInfoPart1 = std::make_shared<std::string>();
        copy->userInfoPart2 = std::make_shared<std::string>();
        copy->userInfoPart3 = std::make_shared<std::string>();
        // The stored text is rebuilt last, otherwise it would still show the user info.
        copy->text = copy->toString();
    }
    return copy;
}
