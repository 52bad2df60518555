#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

class WfsResponseXml;

// The reply of one namespace RPC: the transport's outcome, the reply headers and body, and
// the XML reader the RPC's fields are read with. Its status is always a WfsStatus. It turns
// a service error body into a status and decorates a failed exchange's message with the
// request id, the service's error code and the service's error text. One thread at a time.
class WfsHttpResponse : public WdoHttpResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WfsHttpResponse();
    ~WfsHttpResponse() override;

    void setStatus(int code, StringPtr message) override;
    // The status; a failure's message gains " [RequestId]: ", " [EC]: " and " [Error]: "
    // parts once each.
    std::shared_ptr<WdoStatus> getStatus() override;
    void reset() override;

    virtual StringPtr getRequestId();
    StringPtr getServerTime();
    StringPtr getServiceEc();
    StringPtr getServiceError();
    // Parses a successful reply's body and turns an error in it ("errCode" not 0) into a status.
    virtual std::shared_ptr<WfsStatus> parseErrorXml(const StringPtr& body);
    // Runs parseXml and keeps a failure as the status.
    virtual void parseResponse();
    // Reads the RPC's fields; the base has none.
    virtual std::shared_ptr<WfsStatus> parseXml() { return WfsStatus::OK(); }

    void setWfsStatus(std::shared_ptr<WfsStatus> status);
    std::shared_ptr<WfsStatus> getWfsStatus() { return std::dynamic_pointer_cast<WfsStatus>(status_); }
    const std::shared_ptr<WfsResponseXml>& getResponseXml() const { return responseXml; }

private:
    std::shared_ptr<WfsResponseXml> responseXml;
    std::shared_ptr<WdoStatus> status_;
};
