/*
 * Holds the data of one HTTP request: its addresses, headers, body source and the place for the
 * response. Both bodies can be a shared string or a view of memory, and the getters reconcile the
 * two forms on demand. For the response the view's length is decisive, and the string is resized
 * to it before either is handed out.
 */
#include "wirax-store/core/http/WdoHttpRequest.h"

#include "wirax-base/core/WcomEmptyTexts.h"
#include "wirax-base/core/WcomFastUrl.h"

namespace {
constexpr const char* kWdoHttpProductText = "GHX WiraxFS ";
constexpr const char* kWdoHttpProductVersion = "6.14.0";
}  // namespace

WdoHttpRequest::WdoHttpRequest() {
    // Each starts empty, a string of its own; the setters replace them, never write into them.
    auto texts = wcomEmptyTexts<4>();
    url_ = std::move(texts[0]);
    rootUrl_ = std::move(texts[1]);
    host_ = std::move(texts[2]);
    localFilePath_ = std::move(texts[3]);
}

WdoHttpRequest::StringPtr WdoHttpRequest::getRootUrl() const {
    if (rootUrl_ && !rootUrl_->empty()) {
        return rootUrl_;
    }
    if (url_) {
        // Derived from the URL on each call and not stored, so a later change of URL is followed;
        // a non-empty root set explicitly wins.
        return std::make_shared<std::string>(WcomFastUrl(*url_).getRoot());
    }
    return rootUrl_;
}

WdoHttpRequest::StringPtr WdoHttpRequest::getHost() const {
    if (host_ && !host_->empty()) {
        return host_;
    }
    if (url_) {
        return std::make_shared<std::string>(WcomFastUrl(*url_).getHost());
    }
    return host_;
}

void WdoHttpRequest::setHeader(StringPtr name, StringPtr value) { headers_[*name] = std::move(value); }

WdoHttpRequest::StringPtr WdoHttpRequest::getHeader(const StringPtr& name) const {
    if (name) {
        auto it = headers_.find(*name);
        if (it != headers_.end()) {
            return it->second;
        }
    }
    // A null or absent name gives a new empty string, not a null pointer.
    return std::make_shared<std::string>();
}

void WdoHttpRequest::setBody(StringPtr body) {
    body_ = std::move(body);
    if (body_) {
        bodyView_ = std::string_view(body_->data(), body_->size());
    }
}

WdoHttpRequest::StringPtr WdoHttpRequest::getBody() {
    if (!body_) {
        // Copies the viewed bytes once and keeps the string, so later calls return the same
        // object.
        body_ =
            bodyView_.data() != nullptr ? std::make_shared<std::string>(bodyView_) : std::make_shared<std::string>();
    }
    return body_;
}

void WdoHttpRequest::setBodyWithLocalFile(StringPtr path, int64_t length, uint64_t offset) {
    localFilePath_ = std::move(path);
    localFileLength_ = length;
    localFileOffset_ = offset;
}

void WdoHttpRequest::setRespBody(StringPtr respBody) {
    respBody_ = std::move(respBody);
    // The view covers the string's current size, not its capacity.
    respBodyView_ = respBody_ ? std::span<char>(respBody_->data(), respBody_->size()) : std::span<char>();
}

void WdoHttpRequest::setRespBodyView(std::span<char> view) {
    // Without a string, syncRespBodySize leaves the caller's memory alone and getRespBody returns
    // null.
    respBody_.reset();
    respBodyView_ = view;
}

void WdoHttpRequest::syncRespBodySize() {
    if (respBody_ && respBody_->size() != respBodyView_.size()) {
        respBody_->resize(respBodyView_.size());
        // Taken again because resize may move the characters. A 4096-byte string whose view spans
        // 100 bytes shrinks to 100.
        respBodyView_ = std::span<char>(respBody_->data(), respBody_->size());
    }
}

std::span<char> WdoHttpRequest::getRespBodyView() {
    syncRespBodySize();
    return respBodyView_;
}

WdoHttpRequest::StringPtr WdoHttpRequest::getRespBody() {
    syncRespBodySize();
    return respBody_;
}

WdoHttpRequest::StringPtr WdoHttpRequest::getDefaultUserAgent() {
    return std::make_shared<std::string>(std::string(kWdoHttpProductText) + kWdoHttpProductVersion);
}
