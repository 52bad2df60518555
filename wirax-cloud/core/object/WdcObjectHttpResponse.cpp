#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

#include <rapidxml/rapidxml.hpp>

#include <cctype>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/core/WcomXmlParse.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"

namespace {

// The HTTP status a store code of the transports stands for: 6000 + status for the
// statuses of their table, 50000 + status for the others.
int responseHttpStatus(int code) {
    if (code > 6000 && code < 6600) return code - 6000;
    if (code > 50000 && code < 50600) return code - 50000;
    return 0;
}

// The names of the diagnostic headers, made once: a look-up by a literal would build the
// key string (most of these are too long to stay inside it) on every call.
const std::string kResponseRequestId = "x-kvy-request-id";
const std::string kResponseServerTime = "x-kvy-server-time";
const std::string kResponseServiceEc = "x-kvy-ec";
const std::string kResponseServiceError = "x-kvy-err";
const std::string kResponseQosDelayTime = "x-kvy-qos-delay-time";

}  // namespace

WdcObjectHttpResponse::WdcObjectHttpResponse() : WdoHttpResponse(std::make_shared<WdcObjectStatus>()) {
    ownStatus = std::static_pointer_cast<WdcObjectStatus>(WdoHttpResponse::getStatus());
}

WdcObjectHttpResponse::StringPtr WdcObjectHttpResponse::getRequestId() const { return getHeader(kResponseRequestId); }
WdcObjectHttpResponse::StringPtr WdcObjectHttpResponse::getServerTime() const { return getHeader(kResponseServerTime); }
WdcObjectHttpResponse::StringPtr WdcObjectHttpResponse::getServiceEc() const { return getHeader(kResponseServiceEc); }
WdcObjectHttpResponse::StringPtr WdcObjectHttpResponse::getServiceError() const {
    return getHeader(kResponseServiceError);
}
WdcObjectHttpResponse::StringPtr WdcObjectHttpResponse::getQosDelayTime() const {
    return getHeader(kResponseQosDelayTime);
}

std::shared_ptr<WdcObjectStatus> WdcObjectHttpResponse::current() {
    auto status = WdoHttpResponse::getStatus();
    if (status && status == ownStatus) {
        return ownStatus;
    }
    return std::dynamic_pointer_cast<WdcObjectStatus>(std::move(status));
}

void WdcObjectHttpResponse::replaceObjectStatus(std::shared_ptr<WdcObjectStatus> status) {
    ownStatus = status;
    replaceStatus(std::move(status));
}

namespace {

// A text of the store's as a status quotes it: bounded before anything else is done with it,
// so that no answer makes the line that quotes it unbounded or costly, masked by name, and
// escaped as every field of the object store's messages is.
std::string wdcServiceText(std::string_view text) {
    return WcomShownText::serviceAnswer(text, WdcUtils::escapeControl);
}

}  // namespace

void WdcObjectHttpResponse::setStatus(int code, StringPtr message) {
    // A new status object each time, so that a holder of an earlier one keeps its outcome.
    replaceObjectStatus(std::make_shared<WdcObjectStatus>(code, std::move(message)));
}

std::string WdcObjectHttpResponse::parseErrorCode(std::string_view body) {
    if (body.find("<Error") == std::string_view::npos) return std::string();
    std::vector<char> text(body.begin(), body.end());
    text.push_back('\0');
    rapidxml::xml_document<char> doc;
    try {
        WcomXmlParse::parse<rapidxml::parse_non_destructive>(doc, text.data());
    } catch (const rapidxml::parse_error&) {
        return std::string();
    }
    auto* error = doc.first_node("Error");
    auto* code = error != nullptr ? error->first_node("Code") : nullptr;
    return code != nullptr ? std::string(code->value(), code->value_size()) : std::string();
}

std::shared_ptr<WdoStatus> WdcObjectHttpResponse::getStatus() {
    auto status = current();
    if (!status) return WdoHttpResponse::getStatus();
    if (status->code == 0) return status;

    std::string message = status->message ? *status->message : std::string();
    if (!status->completed) {
        status->completed = true;
        // The transport's text carries the store's answer: escape it once, before markers
        // and the dump (whose only control character is its final newline) are added.
        message = WdcUtils::escapeControl(message);
        status->httpStatus = responseHttpStatus(status->code);
        std::string errorCode = parseErrorCode(getBody() ? std::string_view(*getBody()) : std::string_view());
        if (errorCode.empty()) errorCode = *getServiceEc();
        status->errorCode = std::make_shared<std::string>(wdcServiceText(errorCode));
    }
    if (message.find("[signingContext]") == std::string::npos &&
        (message.find("SignatureDoesNotMatch") != std::string::npos || *status->errorCode == "SignatureDoesNotMatch") &&
        signingContext) {
        message = "[signingContext]: " + *signingContext->toString() + message;
    }
    // An exchange that got no answer has no request id: no empty field for it.
    if (message.find("[RequestId]") == std::string::npos && !getRequestId()->empty()) {
        message += " [RequestId]: " + wdcServiceText(*getRequestId());
    }
    auto ec = getServiceEc();
    if (message.find("[EC]") == std::string::npos && !ec->empty()) {
        message += " [EC]: " + wdcServiceText(*ec);
    }
    auto err = getServiceError();
    auto body = getBody();
    if (message.find("[Error]") == std::string::npos && (!body || body->empty()) && !err->empty()) {
        // Only as much of the header is decoded as its line can show.
        std::string shown;
        if (WcomShownText::base64EncodedServiceAnswer(*err, WdcUtils::escapeControl, shown)) {
            message += " [Error]: " + shown;
        }
    }
    status->message = WcomSecretMask::maskHeld(std::make_shared<std::string>(std::move(message)));
    return status;
}

rapidxml::xml_node<char>* WdcObjectHttpResponse::parseXmlBody(std::string& body, rapidxml::xml_document<char>& document,
                                                              const char* what) {
    size_t start = 0;
    if (body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF &&
        static_cast<unsigned char>(body[1]) == 0xBB && static_cast<unsigned char>(body[2]) == 0xBF) {
        start = 3;
    }
    while (start < body.size() && std::isspace(static_cast<unsigned char>(body[start]))) ++start;
    if (start == body.size()) return nullptr;
    try {
        if (body[start] != '<') throw rapidxml::parse_error("the body is no XML document", body.data() + start);
        WcomXmlParse::parse<0>(document, body.data() + start);
    } catch (const rapidxml::parse_error& e) {
        LOG(INFO) << "parseXml cannot parse list result";
        failStatus(WdoCode::IOError, std::string("the answer of ") + what + " cannot be parsed: " + e.what());
        return nullptr;
    }
    return document.first_node();
}

bool WdcObjectHttpResponse::expectRoot(rapidxml::xml_node<char>* root, const char* what, const char* rootName) {
    if (WdoHttpResponse::getStatus()->code != 0) return false;
    if (root == nullptr) {
        failStatus(WdoCode::IOError, std::string("the answer of ") + what + " holds no XML document");
        return false;
    }
    if (std::string_view(root->name(), root->name_size()) != rootName) {
        failStatus(WdoCode::IOError, std::string("the answer of ") + what + " is no " + rootName + " document");
        return false;
    }
    return true;
}

void WdcObjectHttpResponse::failStatus(int code, const std::string& message) {
    auto status = WdoHttpResponse::getStatus();
    status->code = code;
    status->message = std::make_shared<std::string>(WcomSecretMask::maskHeld(message));
}
