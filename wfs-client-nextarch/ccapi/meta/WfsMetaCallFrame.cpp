#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"

#include <chrono>
#include <cstdio>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStatus.h"

WfsMetaCallFrame::WfsMetaCallFrame(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                   std::shared_ptr<WdoOperationOptions> options)
    : ctx_(ctx), handle_(std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx)), options_(std::move(options)) {
    if (!handle_) {
        if (ctx_) {
            ctx_->setError(WdoCode::InvalidArgument, "not a file-system store handle");
        }
        return;
    }
    context_ = handle_->getWfsStoreContext();
    if (!context_) {
        handle_->setError(WdoCode::InvalidArgument, "file-system store context is null");
        return;
    }
    httpOptions_ = context_->getWfsHttpOptions(options_, false);
}

bool WfsMetaCallFrame::ok() const { return handle_ && context_ && handle_->isOk(); }

bool WfsMetaCallFrame::resolve(const StringPtr& optionPath) {
    url_ = resolveOther(optionPath);
    if (!url_) {
        return false;
    }
    // Only the path inside the bucket is sent: a URL naming another bucket than the store's
    // would otherwise be served from the store's bucket.
    const auto& own = context_->getBucket();
    if (url_->bucket && own && *url_->bucket != *own) {
        handle_->setError(WdoCode::InvalidPath, std::make_shared<std::string>("path in bucket " + *url_->bucket +
                                                                              " is not in the store's bucket " + *own));
        LOG(WARNING) << shown(handle_->getErrMsg());
        url_.reset();
        return false;
    }
    path_ = url_->getPath();
    bucket_ = url_->bucket;
    return true;
}

std::shared_ptr<WdoPath> WfsMetaCallFrame::resolveOther(const StringPtr& optionPath) {
    if (!handle_ || !context_) {
        return nullptr;
    }
    auto url = context_->resolveUri(ctx_, optionPath);
    if (!handle_->isOk() || !url) {
        if (handle_->isOk()) {
            handle_->setError(WdoCode::InvalidPath, "path did not resolve");
        }
        LOG(WARNING) << shown(handle_->getErrMsg());
        return nullptr;
    }
    return url;
}

bool WfsMetaCallFrame::unresolved() const { return handle_->getStatus()->code == WdoCode::UnresolvedPath; }

WfsMetaCallFrame::StringPtr WfsMetaCallFrame::resolveLinks(WfsResolveSymlinkOpType mode) {
    handle_->clear();
    auto resolved = context_->resolveSymlink(handle_, path_, options_, mode);
    return handle_->isOk() ? resolved : nullptr;
}

std::string WfsMetaCallFrame::errorTail() const {
    auto status = handle_ ? handle_->getStatus() : nullptr;
    return ", errorCode: " + std::to_string(status ? status->code : 0) +
           ", errorMessage: " + shown(status ? status->message : nullptr);
}

std::string WfsMetaCallFrame::shown(const StringPtr& text) { return wcomOrNull(text); }

std::string WfsMetaCallFrame::elapsedSince(int64_t started) {
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%fMS", static_cast<double>(now() - started) / 1e6);
    return elapsed;
}

int64_t WfsMetaCallFrame::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WfsMetaCallFrame::begin(const std::string& start) {
    VLOG(3) << start;
    started_ = now();
}

void WfsMetaCallFrame::fail(const std::string& line) const { VLOG(2) << line << errorTail(); }

void WfsMetaCallFrame::succeed(const std::string& line) const { VLOG(3) << line << " dur " << elapsedSince(started_); }

std::string WfsMetaCallFrame::failedOn(const std::string& word, const StringPtr& p) const {
    return "Failed to " + word + " " + shown(p) + " from bucket " + shown(bucket_);
}
