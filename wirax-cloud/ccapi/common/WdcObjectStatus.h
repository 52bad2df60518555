#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-base/core/WcomEmptyTexts.h"
#include "wirax-store/core/WdoStatus.h"

// The status of one object-store exchange: the store layer's code and message, plus what
// the object layer learns about the exchange. The object client fills the request id and
// the endpoint after each exchange; the response fills the store's error code (the Code of
// its XML error document, or the "x-kvy-ec" header of an answer without a body) and the
// HTTP status, which the retry decision reads instead of searching the message text.
class WdcObjectStatus : public WdoStatus {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdcObjectStatus() { startTexts(); }
    WdcObjectStatus(int code, StringPtr text) {
        startTexts();
        this->code = code;
        this->message = std::move(text);
    }
    ~WdcObjectStatus() override = default;

    int64_t length = 0;
    StringPtr marker;
    bool truncated = false;
    StringPtr requestId;
    StringPtr endPoint;
    // The store's own error code; empty when the answer carried none.
    StringPtr errorCode;
    // The HTTP status of a failed answer; 0 when none came back.
    int httpStatus = 0;
    // Set once the response has completed the message with the store's diagnostics.
    bool completed = false;

private:
    // The texts start empty, each a string of its own, made in one block.
    void startTexts() {
        auto texts = wcomEmptyTexts<4>();
        marker = std::move(texts[0]);
        requestId = std::move(texts[1]);
        endPoint = std::move(texts[2]);
        errorCode = std::move(texts[3]);
    }
};
