#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

class WdcSigningContext;

// The response of one object request, both dialects. Its status is always a
// WdcObjectStatus, made anew for every outcome. Reading a failed status completes its
// message once with what the store sent back: a dump of what was signed when the store
// says SignatureDoesNotMatch, the request id, the store's error code, and the decoded
// "x-kvy-err" text of an answer without a body. Server text in the message has its
// control characters escaped. The response also parses the store's error code (the Code
// of the XML error document, else "x-kvy-ec") into the status for the retry decision.
// One exchange at a time.
class WdcObjectHttpResponse : public WdoHttpResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdcObjectHttpResponse();
    ~WdcObjectHttpResponse() override = default;

    void setStatus(int code, StringPtr message) override;
    std::shared_ptr<WdoStatus> getStatus() override;

    void setSigningContext(std::shared_ptr<WdcSigningContext> context) { signingContext = std::move(context); }
    const std::shared_ptr<WdcSigningContext>& getSigningContext() const { return signingContext; }

    // The store's diagnostic headers; a new empty string when absent.
    StringPtr getRequestId() const { return getHeader("x-kvy-request-id"); }
    StringPtr getServerTime() const { return getHeader("x-kvy-server-time"); }
    StringPtr getServiceEc() const { return getHeader("x-kvy-ec"); }
    StringPtr getServiceError() const { return getHeader("x-kvy-err"); }
    StringPtr getQosDelayTime() const { return getHeader("x-kvy-qos-delay-time"); }

    // The Code element of an XML error document ("<Error><Code>..</Code>..</Error>"), or an
    // empty text when the body is no such document.
    static std::string parseErrorCode(std::string_view body);

private:
    std::shared_ptr<WdcObjectStatus> current();

    std::shared_ptr<WdcSigningContext> signingContext;
};
