#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

class WdcSigningContext;
namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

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
    StringPtr getRequestId() const;
    StringPtr getServerTime() const;
    StringPtr getServiceEc() const;
    StringPtr getServiceError() const;
    StringPtr getQosDelayTime() const;

    // Reads a success answer's XML body in place (a UTF-8 byte-order mark and leading white
    // space skipped): the first top-level element, or null for a body without any (empty or
    // white space only). A body that does not parse logs "parseXml cannot parse list result"
    // and fails this response's status in place with 3005 naming `what`: a success answer
    // whose body cannot be read is no success (a listing would otherwise end early, a
    // result list come back empty).
    // The body is parsed with a bounded nesting depth: one nested deeper fails like any
    // body that does not parse.
    rapidxml::xml_node<char>* parseXmlBody(std::string& body, rapidxml::xml_document<char>& document, const char* what);
    // For answers that must hold a result document: true when the status is still OK and
    // `root` is an element named `rootName`. Otherwise false, and a status still OK is failed
    // with 3005 naming `what`: an empty or blank body, an HTML page or a document of another
    // kind is no result, so it can neither end a listing early nor report nothing failed.
    bool expectRoot(rapidxml::xml_node<char>* root, const char* what, const char* rootName);
    // Fails the current status object in place (the handle context that shares it sees the
    // change): code and message.
    void failStatus(int code, const std::string& message);

    // The Code element of an XML error document ("<Error><Code>..</Code>..</Error>"), or an
    // empty text when the body is no such document.
    static std::string parseErrorCode(std::string_view body);

private:
    std::shared_ptr<WdcObjectStatus> current();
    void replaceObjectStatus(std::shared_ptr<WdcObjectStatus> status);

    std::shared_ptr<WdcSigningContext> signingContext;
    // The status this class made current last (held, so its address names no other object
    // later): while it is still the current one, no type check is needed to read it.
    std::shared_ptr<WdcObjectStatus> ownStatus;
};
