#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "coroutine/fluxcoro/Lazy.h"

class WdcObjectHttpOptions;
class WdcObjectHttpRequest;
class WdcObjectHttpResponse;
class WdcStoreHandleCtx;
class WdoHttpClient;
class WdoHttpClientService;
namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

// The steps that the object inner calls of the write, multipart, batch, upload-listing and
// link operations share: getting the HTTP client, one exchange whose outcome (an exception
// included) becomes the handle context's status, reading an XML answer, the QoS delay of
// the store and the texts of log lines. Stateless; any thread.
class WdcInnerCallSteps {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using XmlNode = rapidxml::xml_node<char>;
    using XmlDocument = rapidxml::xml_document<char>;

    // The shared object client for the options, or empty: 1001 "Failed to get
    // WdcObjectClientService, ..." in ctx without a service, the repository's error (and the
    // ERROR line "getHttpClient failed") without a client.
    static std::shared_ptr<WdoHttpClient> httpClient(const std::shared_ptr<WdoHttpClientService>& service,
                                                     std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                     const std::shared_ptr<WdcObjectHttpOptions>& options);
    // One exchange, waited for; ctx then holds the response's status. An exception out of
    // the send becomes a failed status (3005 with its text) instead of leaving the call.
    static void send(const std::shared_ptr<WdoHttpClient>& client, const std::shared_ptr<WdcObjectHttpRequest>& request,
                     const std::shared_ptr<WdcObjectHttpResponse>& response, std::shared_ptr<WdcStoreHandleCtx>& ctx);
    // The same exchange awaited inside a coroutine.
    static fluxcoro::coro::Lazy<void> asyncSend(std::shared_ptr<WdoHttpClient> client,
                                                std::shared_ptr<WdcObjectHttpRequest> request,
                                                std::shared_ptr<WdcObjectHttpResponse> response,
                                                std::shared_ptr<WdcStoreHandleCtx>* ctx);

    // Parses an XML answer in place (a UTF-8 byte-order mark and leading white space are
    // skipped) and returns its first element, or null for a body without one. False, with
    // the INFO line "parseXml cannot parse list result", when the text is not XML.
    static bool parseXmlBody(std::string& body, XmlDocument& document, XmlNode*& root);
    // Marks a successful exchange whose answer could not be read as failed, in place, so
    // that the caller never takes an empty result for the store's: 3005 "cannot parse "
    // + what + " result".
    static void failUnreadableAnswer(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& what);

    // The QoS delay of a successful answer ("x-kvy-qos-delay-time"): recorded in the QoS
    // metrics (text that is no number counts as 0) and reported in one WARNING line,
    // "[ RequestId : id ] " + what + ", qosDelayTime: " + the header text.
    static void handleQosDelay(const std::shared_ptr<WdcObjectHttpResponse>& response, const StringPtr& bucket,
                               const std::string& what);

    // The text of a log value; "<null>" for an absent one. Server text is escaped.
    static std::string text(const StringPtr& value);
    // "[ RequestId : " + id + " ] ".
    static std::string requestIdPrefix(const std::shared_ptr<WdcObjectHttpResponse>& response);
};
