#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wirax-base/core/WcomHeaderMap.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"

// The transport-neutral outcome of one HTTP exchange: status (code 0 = success), headers
// and body. The body is either a string of its own or a span of the caller's buffer into
// which the transport wrote it. Reused across the attempts of one request: every attempt
// starts with reset(). The status object is made once and then changed in place, so a
// pointer taken from getStatus() keeps seeing the current outcome. Not locked.
class WdoHttpResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = WcomHeaderMap;

    WdoHttpResponse();
    virtual ~WdoHttpResponse() = default;

    virtual void setStatus(int code, StringPtr message);
    virtual std::shared_ptr<WdoStatus> getStatus() { return status_; }
    // Clears status, headers and body and counts one more send.
    virtual void reset();

    bool isOk() const { return status_->code == 0; }
    // Sends minus one, never below 0.
    int32_t getRetryCnt() const { return retryCnt_ < 0 ? 0 : retryCnt_; }

    void setBody(StringPtr body) { body_ = std::move(body); }
    // Drops the body string; the body lives in the caller's buffer.
    void setBodyView(std::span<char> view);
    std::span<char> getBodyView() const;
    // The body string; copied once from the buffer when there is none.
    StringPtr getBody();

    HeaderMap& getHeaders() { return headers_; }
    // Forgets every field received so far, with the record of fields given twice (a head that
    // turned out not to be the answer's own: the answer's fields start afresh).
    void clearFields();
    // Puts a value in place of the field's, whatever it was (a call that settles its outcome
    // by another request).
    void setHeader(const std::string& name, StringPtr value);
    // One field of the answer as it came: a repeated name keeps its last value, except that
    // a field that identifies the object (wcomFieldIdentifiesObject) given again with another
    // value is conflicting: it leaves the map, and no later value of it is taken, so that
    // every reader finds it absent (unknown).
    void setHeader(std::string_view name, std::string_view value);
    StringPtr getHeader(const std::string& name) const;
    // Whether the answer gave the field twice with different values (it is then absent).
    bool isConflicting(std::string_view name) const;
    void reserveHeader(size_t n) { headers_.reserve(n); }
    // Sets every field of an answer, in order, each as setHeader(name, value) does: each
    // element has `name` and `value` (string views). The values share one block rather than
    // one allocation each; each is still a string of its own. Credential headers
    // (WcomSecretMask::isSecretHeader) get a string of their own, so that no other value
    // keeps them.
    template <typename Headers>
    void setHeaders(const Headers& headers);

protected:
    // Starts with `status` as the current one (a subclass's own kind of status).
    explicit WdoHttpResponse(std::shared_ptr<WdoStatus> status) : status_(std::move(status)) {}
    // Makes another status object the current one (a subclass that keeps one object per
    // outcome); holders of the earlier object keep it unchanged.
    void replaceStatus(std::shared_ptr<WdoStatus> status) { status_ = std::move(status); }

private:
    void receiveField(std::string_view name, StringPtr value);

    StringPtr body_;
    int32_t retryCnt_ = -1;
    std::span<char> bodyView_;
    std::shared_ptr<WdoStatus> status_;
    HeaderMap headers_;
    // Names of the identifying fields given twice with different values, in this answer.
    std::vector<std::string> conflicting_;
};

template <typename Headers>
void WdoHttpResponse::setHeaders(const Headers& headers) {
    const size_t n = std::size(headers);
    headers_.reserve(headers_.size() + n);
    if (n == 0) {
        return;
    }
    const auto values = std::make_shared<std::string[]>(n);
    size_t i = 0;
    for (const auto& header : headers) {
        StringPtr value;
        if (WcomSecretMask::isSecretHeader(header.name)) {
            value = std::make_shared<std::string>(header.value);
        } else {
            // Built from the value and moved in: a construction and a move cost less than the
            // general assignment into the block's empty string.
            std::string& text = values[i++];
            text = std::string(header.value);
            value = StringPtr(values, &text);
        }
        receiveField(header.name, std::move(value));
    }
}
