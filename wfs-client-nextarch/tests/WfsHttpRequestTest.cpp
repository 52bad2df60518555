#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

#include <gtest/gtest.h>

#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr rqStr(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WfsHttpRequest> signedRequest(bool pathStyle) {
    auto request = std::make_shared<WfsHttpRequest>();
    request->setEndpoint(rqStr("a:1,b:2"));
    request->setBucket(rqStr("B"));
    request->setSecondLevelDomain(pathStyle);
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(rqStr("id"), rqStr("secret")));
    return request;
}

TEST(WfsHttpRequestRecord, FreshRequest) {
    auto request = std::make_shared<WfsHttpRequest>();
    EXPECT_EQ(request->getMethod(), WdoHttpMethod::POST);
    EXPECT_EQ(request->getSignerVersion(), 0);
    EXPECT_TRUE(request->isUseNewClientVersion());
    EXPECT_EQ(*request->getRequestType(), "unknown");
    EXPECT_EQ(*request->getBucket(), "");
    EXPECT_EQ(request->getAuthCredentials(), nullptr);
    EXPECT_EQ(request->getQueryParam(rqStr("x")), nullptr);
    request->addQueryParam(rqStr("k"), rqStr("1"));
    request->addQueryParam(rqStr("k"), rqStr("2"));
    EXPECT_EQ(request->getQueryParams().size(), 1u);
    EXPECT_EQ(*request->getQueryParam(rqStr("k")), "2");
    EXPECT_EQ(*WfsHttpRequest::encodePath(rqStr("/a b/c~d")), "%2Fa%20b%2Fc~d");
    auto shared = rqStr("x");
    request->setBucket(shared);
    *shared = "y";
    EXPECT_EQ(*request->getBucket(), "y");
}

TEST(WfsHttpRequestPrepare, AddressingStyles) {
    struct Case {
        bool pathStyle;
        WfsHttpRequest::QueryMap query;
        std::string url;
        std::string root;
    } cases[] = {
        {true, {{"dfs", rqStr("")}}, "http://a:1/B/?dfs", "http://a:1,b:2"},
        {false, {{"dfs", rqStr("")}}, "http://B.a:1,b:2/?dfs", "http://B.a:1,b:2"},
        {true, {{"dfs", rqStr("")}, {"k", rqStr("v")}}, "http://a:1/B/?dfs&k=v", "http://a:1,b:2"},
        {true, {{"k", rqStr("v")}}, "http://a:1/B/?k=v", "http://a:1,b:2"},
        {true, {}, "http://a:1/B/", "http://a:1,b:2"},
    };
    for (const auto& c : cases) {
        auto request = signedRequest(c.pathStyle);
        request->getQueryParams() = c.query;
        request->internalPrepareRequest();
        EXPECT_EQ(*request->getUrl(), c.url);
        EXPECT_EQ(*request->getRootUrl(), c.root);
    }
    auto request = signedRequest(true);
    request->internalPrepareRequest();
    auto url = request->getUrl();
    request->internalPrepareRequest();
    EXPECT_EQ(*request->getUrl(), *url);
    EXPECT_EQ(*request->getRootUrl(), *url);
}

TEST(WfsHttpRequestPrepare, HeadersBeforeSigning) {
    auto request = signedRequest(true);
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(rqStr("id"), rqStr("s"), rqStr("tok")));
    auto user = std::make_shared<std::unordered_map<std::string, StringPtr>>();
    (*user)["Content-Type"] = rqStr("application/xml");
    request->setUserRequestHeaders(user);
    request->internalPrepareRequest();
    EXPECT_EQ(*request->getHeader(rqStr("x-kvy-security-token")), "tok");
    EXPECT_EQ(*request->getHeader(rqStr("Content-Type")), "application/xml");
    EXPECT_EQ(request->getHeader(rqStr("Authorization"))->rfind("KVY4-HMAC-SHA256 Credential=id/", 0), 0u);
}

TEST(WfsSignerV1, StringToSignParts) {
    auto request = signedRequest(true);
    request->setHeader(rqStr("x-kvy-b"), rqStr("2"));
    request->setHeader(rqStr("x-kvy-a"), rqStr("1"));
    request->setHeader(rqStr("X-KVY-c"), rqStr("3"));
    EXPECT_EQ(*WfsTavlonSignerV1::getCanonicalHeaderStr(request), "x-kvy-a:1\nx-kvy-b:2\n");
    EXPECT_STREQ(WfsTavlonSignerV1::verbOf(9), "UNKNOWN");
    WfsTavlonSignerV1::setAuthorizeHeader(request, rqStr("?dfs"));
    WfsTavlonSignerV1::setAuthorizeHeader(request, rqStr("?dfs"));
    EXPECT_EQ(request->getHeader(rqStr("Authorization"))->rfind("KVY id:", 0), 0u);
    EXPECT_EQ(request->getHeader(rqStr("Authorization"))->size(), 7u + 28u);
}

// Values are trimmed, empty ones left out of a name's list, the rest sorted; a name whose
// only value is empty keeps its line.
TEST(WfsSignerV4, CanonicalHeaderLeavesEmptyValuesOut) {
    auto request = signedRequest(true);
    request->setHeader(rqStr("x-kvy-e"), rqStr(""));
    request->setHeader(rqStr("X-Kvy-E"), rqStr("v"));
    request->setHeader(rqStr("X-KVY-E"), rqStr("  "));
    request->setHeader(rqStr("x-kvy-z"), rqStr(""));
    request->setHeader(rqStr("x-kvy-a"), rqStr("2"));
    request->setHeader(rqStr("X-Kvy-A"), rqStr("1"));
    EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalHeader(request), "x-kvy-a:1,2\nx-kvy-e:v\nx-kvy-z:");
}

TEST(WfsSignerV4, CanonicalHeadersAndScope) {
    auto request = signedRequest(true);
    request->setHeader(rqStr("Content-Type"), rqStr("  text/plain "));
    request->setHeader(rqStr("X-Kvy-Date"), rqStr("20260101T000000Z"));
    request->setHeader(rqStr("x-kvy-m"), rqStr("b  c"));
    request->setHeader(rqStr("X-KVY-M"), rqStr("a"));
    request->setHeader(rqStr("Host"), rqStr("h"));
    request->setHeader(rqStr("Content-Length"), rqStr("1"));
    EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalHeader(request),
              "content-type:text/plain\nx-kvy-date:20260101T000000Z\nx-kvy-m:a,b c");
    EXPECT_EQ(*request->getHeader(rqStr("Content-Type")), "text/plain");
    EXPECT_EQ(*request->getHeader(rqStr("x-kvy-m")), "b  c");
    request->setRegion(rqStr(""));
    request->setService(rqStr("kvy"));
    EXPECT_EQ(*WfsTavlonSignerV4::getScope(request, 0, false), "19700101//kvy/tavlon_v4_request");
    request->setBucket(rqStr(""));
    auto canonical = WfsTavlonSignerV4::getCanonicalRequest(request, rqStr(""), rqStr("UNSIGNED-PAYLOAD"));
    EXPECT_EQ(canonical->substr(0, 8), "POST\n/\n\n");
    EXPECT_EQ(canonical->substr(canonical->size() - 19), "\n\n\nUNSIGNED-PAYLOAD");
    WfsTavlonSignerV4::setAuthorizeHeader(request, rqStr(""), 0, false);
    auto auth = *request->getHeader(rqStr("Authorization"));
    EXPECT_EQ(auth.find(' '), auth.rfind(' '));
    EXPECT_NE(auth.find(",Signature="), std::string::npos);
}

// The whole header at a fixed time beside the service's own computation of the same request
// (the emulators' signature code): names of any case, values trimmed and folded, an empty
// value, the encoded URI, the key chain and the hex of both digests. Signed twice: the second
// signing sees the headers the first one set.
TEST(WfsSignerV4, AuthorizationMatchesTheServicesComputation) {
    auto request = std::make_shared<WfsHttpRequest>();
    request->setBucket(rqStr("ns 1"));
    request->setObject(rqStr("a b/c~d"));
    request->setRegion(rqStr("cn-east"));
    request->setService(rqStr("kvy"));
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(rqStr("id"), rqStr("secret")));
    const long time = 1767312245;
    request->setHeader(rqStr("Content-Type"), rqStr(" text/plain "));
    request->setHeader(rqStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(time, false));
    request->setHeader(rqStr("x-kvy-m"), rqStr("b  c"));
    request->setHeader(rqStr("X-KVY-M"), rqStr("a"));
    request->setHeader(rqStr("Host"), rqStr("h"));
    request->setHeader(rqStr("x-kvy-dfs-requester"), rqStr("alice"));
    request->setHeader(rqStr("X-Kvy-Hdfs-Extend-Field"), rqStr("getFileInfo"));
    request->setHeader(rqStr("x-kvy-e"), rqStr(""));
    for (int signing = 0; signing < 2; ++signing) {
        WfsTavlonSignerV4::setAuthorizeHeader(request, rqStr("dfs"), time, false);
        EXPECT_EQ(*request->getHeader(rqStr("Authorization")),
                  "KVY4-HMAC-SHA256 Credential=id/20260102/cn-east/kvy/tavlon_v4_request,"
                  "Signature=6b5e1d9345f9328859812790cef4138d955f4cc6d700dd4eac9252d9e32e7e36")
            << "signing " << signing;
    }
    EXPECT_EQ(*request->getHeader(rqStr("Content-Type")), "text/plain");
    EXPECT_EQ(*request->getHeader(rqStr("X-Kvy-Content-Sha256")), "UNSIGNED-PAYLOAD");
    EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalRequest(request, rqStr("dfs"), rqStr("UNSIGNED-PAYLOAD")),
              "POST\n/ns%201/a%20b/c~d\ndfs\ncontent-type:text/plain\nx-kvy-content-sha256:UNSIGNED-PAYLOAD\n"
              "x-kvy-date:20260102T000405Z\nx-kvy-dfs-requester:alice\nx-kvy-e:\nx-kvy-hdfs-extend-field:getFileInfo\n"
              "x-kvy-m:a,b c\n\n\nUNSIGNED-PAYLOAD");
}

}  // namespace
