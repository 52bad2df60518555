/*
 * Keeps the outcome of one exchange, filled by a transport and read by its caller. Fields received
 * from the wire pass through receiveField, which settles repeated names, while the overload taking
 * a StringPtr writes straight to the map. The body has two possible homes, and a body string wins
 * over the caller's buffer whenever both are set.
 */
#include "wirax-store/core/http/WdoHttpResponse.h"

#include "wirax-base/core/WcomSecretMask.h"

WdoHttpResponse::WdoHttpResponse() : status_(std::make_shared<WdoStatus>()) {}

void WdoHttpResponse::setStatus(int code, StringPtr message) {
    status_->code = code;
    status_->message = WcomSecretMask::maskHeld(message);
}

void WdoHttpResponse::reset() {
    status_->code = 0;
    status_->message.reset();
    clearFields();
    // The count starts at -1, so the first reset gives 0 and the second gives 1, the first retry.
    ++retryCnt_;
    // The view is dropped too, so a caller's buffer must be set again after each reset.
    bodyView_ = {};
    body_.reset();
}

void WdoHttpResponse::clearFields() {
    headers_.clear();
    conflicting_.clear();
}

void WdoHttpResponse::setBodyView(std::span<char> view) {
    body_.reset();
    bodyView_ = view;
}

std::span<char> WdoHttpResponse::getBodyView() const {
    if (body_) {
        return std::span<char>(body_->data(), body_->size());
    }
    return bodyView_;
}

WdoHttpResponse::StringPtr WdoHttpResponse::getBody() {
    if (!body_) {
        // Once copied, the string is what getBodyView returns as well, so later writes to the
        // caller's buffer no longer show.
        body_ = bodyView_.data() != nullptr ? std::make_shared<std::string>(bodyView_.data(), bodyView_.size())
                                            : std::make_shared<std::string>();
    }
    return body_;
}

// The conflict record stays as it is, so a name already in conflict still has its later received
// values ignored.
void WdoHttpResponse::setHeader(const std::string& name, StringPtr value) { headers_[name] = std::move(value); }

void WdoHttpResponse::setHeader(std::string_view name, std::string_view value) {
    receiveField(name, std::make_shared<std::string>(value));
}

bool WdoHttpResponse::isConflicting(std::string_view name) const {
    for (const auto& known : conflicting_) {
        if (WcomFieldNameEqual{}(known, name)) return true;
    }
    return false;
}

void WdoHttpResponse::receiveField(std::string_view name, StringPtr value) {
    // Checked before the map, because a conflicting field has left it and a third value would
    // otherwise be inserted as if it were the first.
    if (!conflicting_.empty() && isConflicting(name)) {
        return;
    }
    auto [it, inserted] = headers_.try_emplace(std::string(name), value);
    if (inserted) {
        return;
    }
    // Texts are compared when both pointers are set; otherwise the values are the same only when
    // both are null.
    const bool same = it->second && value ? *it->second == *value : it->second == value;
    if (!same && wcomFieldIdentifiesObject(name)) {
        headers_.erase(it);
        conflicting_.emplace_back(name);
        return;
    }
    it->second = std::move(value);
}

WdoHttpResponse::StringPtr WdoHttpResponse::getHeader(const std::string& name) const {
    auto it = headers_.find(name);
    return it != headers_.end() ? it->second : std::make_shared<std::string>();
}
