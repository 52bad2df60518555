#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"

namespace {

// The service's words as a status may carry them: an error text, a header value or a decoded
// error may echo the request it refused, and its credentials never travel on; bounded, so that
// no answer makes the line that quotes it unbounded.
std::string serviceText(std::string_view text) { return WcomShownText::serviceAnswer(text); }

}  // namespace

WfsHttpResponse::WfsHttpResponse()
    : responseXml(std::make_shared<WfsResponseXml>()), status_(std::make_shared<WfsStatus>(0, "")) {}

WfsHttpResponse::~WfsHttpResponse() = default;

void WfsHttpResponse::setStatus(int code, StringPtr message) {
    WdoHttpResponse::setStatus(code, message);
    status_ = std::make_shared<WfsStatus>(code, message ? *message : std::string());
}

void WfsHttpResponse::setWfsStatus(std::shared_ptr<WfsStatus> status) {
    if (!status) status = std::make_shared<WfsStatus>(0, "");
    WdoHttpResponse::setStatus(status->code, status->message);
    status_ = std::move(status);
}

void WfsHttpResponse::reset() {
    WdoHttpResponse::reset();
    status_ = std::make_shared<WfsStatus>(0, "");
}

WfsHttpResponse::StringPtr WfsHttpResponse::getRequestId() { return getHeader("x-kvy-request-id"); }

WfsHttpResponse::StringPtr WfsHttpResponse::getServerTime() { return getHeader("x-kvy-server-time"); }

WfsHttpResponse::StringPtr WfsHttpResponse::getServiceEc() { return getHeader("x-kvy-ec"); }

WfsHttpResponse::StringPtr WfsHttpResponse::getServiceError() { return getHeader("x-kvy-err"); }

std::shared_ptr<WdoStatus> WfsHttpResponse::getStatus() {
    if (!status_ || status_->code == 0) return status_;
    auto wfsStatus = std::dynamic_pointer_cast<WfsStatus>(status_);
    std::string message = wfsStatus ? wfsStatus->getMessage() : status_->message ? *status_->message : std::string();
    // An exchange that got no answer has no request id: no empty field for it.
    if (auto id = getRequestId(); message.find("[RequestId]") == std::string::npos && id && !id->empty()) {
        message += " [RequestId]: " + serviceText(*id);
    }
    auto ec = getServiceEc();
    if (message.find("[EC]") == std::string::npos && ec && !ec->empty()) message += " [EC]: " + serviceText(*ec);
    auto error = getServiceError();
    auto body = getBody();
    if (message.find("[Error]") == std::string::npos && (!body || body->empty()) && error && !error->empty()) {
        std::string shown;
        if (WcomShownText::base64EncodedServiceAnswer(*error, nullptr, shown)) message += " [Error]: " + shown;
    }
    if (auto wfs = std::dynamic_pointer_cast<WfsStatus>(status_)) {
        // The file-system status prints its own message: the decoration belongs there too,
        // so that it travels on when the status is handed to a handle. A status already
        // handed out is left as it was.
        if (message != wfs->getMessage()) status_ = std::make_shared<WfsStatus>(wfs->getCode(), message);
        return status_;
    }
    status_->message = std::make_shared<std::string>(std::move(message));
    return status_;
}

std::shared_ptr<WfsStatus> WfsHttpResponse::parseErrorXml(const StringPtr& body) {
    auto status = responseXml->parseResponse(body);
    if (!status->ok()) return status;
    auto root = responseXml->getResponseNode();
    int32_t errCode = 0;
    status = responseXml->getNodeInt(root, "errCode", errCode, 0, false);
    if (!status->ok()) return status;
    StringPtr errMsg;
    status = responseXml->getNodeString(root, "errMsg", errMsg, nullptr, false);
    if (!status->ok()) return status;
    if (errCode == 0) return WfsStatus::OK();
    // The code is the service's 16-bit file-system code; any other number is no answer of it.
    if (errCode < 0 || errCode > 0xFFFF) {
        return WfsStatus::Corruption("Invalid errCode " + std::to_string(errCode));
    }
    std::string message;
    // The text comes percent-encoded: only as much of it is decoded as its line can show, so
    // that an answer of any size costs the same.
    if (errMsg && !errMsg->empty() && !WcomShownText::percentEncodedServiceAnswer(*errMsg, message)) {
        LOG(WARNING) << "Failed to decode error message: " << serviceText(*errMsg);
        return WfsStatus::Corruption("Failed to decode error message");
    }
    // The code decides: an error without a text is still an error.
    if (message.empty()) message = "namespace service error " + std::to_string(errCode);
    auto id = getRequestId();
    if (id && !id->empty()) message += " [RequestId]: " + serviceText(*id) + " ";
    return std::make_shared<WfsStatus>(static_cast<WfsCode>(errCode), message);
}

void WfsHttpResponse::parseResponse() {
    auto status = parseXml();
    if (status && !status->ok()) setWfsStatus(status);
}
