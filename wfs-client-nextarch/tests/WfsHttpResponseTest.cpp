#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "wirax-base/core/WcomShownText.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr rsStr(const std::string& text) { return std::make_shared<std::string>(text); }

TEST(WfsHttpResponseStatus, DecorationIsAddedOnce) {
    WfsHttpResponse response;
    response.setStatus(6404, rsStr("not found"));
    response.getHeaders()["x-kvy-ec"] = rsStr("NoSuchKey");
    response.getHeaders()["x-kvy-err"] = rsStr("aGVsbG8=");
    // No request id came with the answer: no empty field for it.
    EXPECT_EQ(*response.getStatus()->message, "not found [EC]: NoSuchKey [Error]: hello");
    EXPECT_EQ(*response.getStatus()->message, "not found [EC]: NoSuchKey [Error]: hello");
    ASSERT_NE(response.getWfsStatus(), nullptr);
    EXPECT_EQ(response.getWfsStatus()->code, 6404);
    response.reset();
    EXPECT_EQ(response.getStatus()->code, 0);
}

TEST(WfsHttpResponseStatus, ErrorBodies) {
    struct Case {
        std::string body;
        int code;
        std::string message;
    } cases[] = {
        {"<response><errCode>30001</errCode><errMsg>no+such+file%21</errMsg></response>", 30001,
         "no such file! [RequestId]: R "},
        {"<response><errCode>30001</errCode></response>", 30001, "namespace service error 30001 [RequestId]: R "},
        {"<response><errCode>0</errCode><errMsg>x</errMsg></response>", 0, ""},
        {"<response><errCode>30001</errCode><errMsg>a%4</errMsg></response>", 30002, "Failed to decode error message"},
        {"<response><errCode>30001</errCode><errMsg>a%00b</errMsg></response>", 30001, "a [RequestId]: R "},
        {"<response><errCode>65537</errCode><errMsg>x</errMsg></response>", 30002, "Invalid errCode 65537"},
        {"abc", 30002, "Bad Rest Response"},
    };
    for (const auto& c : cases) {
        WfsHttpResponse response;
        response.getHeaders()["x-kvy-request-id"] = rsStr("R");
        auto status = response.parseErrorXml(rsStr(c.body));
        EXPECT_EQ(status->code, c.code) << c.body;
        if (c.code != 0) {
            EXPECT_EQ(status->getMessage(), c.message) << c.body;
        }
    }
    // An error text of any length: bounded, cut neither inside an escape nor inside a
    // character, the request id after it whole.
    std::string euros;
    for (int i = 0; i < 200000; ++i) euros += i % 8 == 7 ? "+" : "%E2%82%AC";
    WfsHttpResponse response;
    response.getHeaders()["x-kvy-request-id"] = rsStr("R");
    auto status =
        response.parseErrorXml(rsStr("<response><errCode>30001</errCode><errMsg>" + euros + "</errMsg></response>"));
    EXPECT_EQ(status->code, 30001);
    const std::string message = status->getMessage();
    EXPECT_LE(message.size(), WcomShownText::kMaxServiceTextBytes + 32);
    EXPECT_TRUE(message.starts_with("\xe2\x82\xac\xe2\x82\xac")) << message.substr(0, 80);
    EXPECT_TRUE(message.ends_with(" bytes) [RequestId]: R ")) << message.substr(message.size() - 80);
    EXPECT_EQ(message.find("\\x"), std::string::npos) << "a character or escape cut apart";
}

// The service's words are masked whichever field carries them: an error text that echoes the
// request (a credentials document, a query, a header line), and the header values the status
// quotes (the request id, the error code, the Base64 error).
TEST(WfsHttpResponseStatus, SecretsInEveryFieldOfTheAnswerAreMasked) {
    struct Case {
        const char* field;
        std::string errMsg;  // percent-encoded, as the service sends it; empty for a header case
        std::map<std::string, std::string> headers;
        std::string message;
    } cases[] = {
        {"JSON error text",
         "%7B%22AccessKeySecret%22%3A%22SeCrEt1%22%2C%22SecurityToken%22%3A%22ToKeN1%22%7D",
         {},
         R"({"AccessKeySecret":"******","SecurityToken":"******"} [RequestId]: R )"},
        {"query in the error text",
         "GET+%2Fb%3FSecurityToken%3DToKeN2%26x%3D1",
         {},
         "GET /b?SecurityToken=******&x=1 [RequestId]: R "},
        {"header line in the error text",
         "x-kvy-security-token%3A+ToKeN3%0AHost%3A+h",
         {},
         // The service's text is escaped where it enters the status: its line break forges no line.
         "x-kvy-security-token:******\\nHost: h [RequestId]: R "},
        {"request id header",
         "refused",
         {{"x-kvy-request-id", "r token=ToKeN4"}},
         "refused [RequestId]: r token=****** "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        WfsHttpResponse response;
        response.getHeaders()["x-kvy-request-id"] = rsStr("R");
        for (const auto& [name, value] : c.headers) response.getHeaders()[name] = rsStr(value);
        auto status = response.parseErrorXml(
            rsStr("<response><errCode>30001</errCode><errMsg>" + c.errMsg + "</errMsg></response>"));
        EXPECT_EQ(status->code, 30001);
        EXPECT_EQ(status->getMessage(), c.message);
    }
    // The decoration of an answer that has no error document of its own.
    const std::pair<const char*, std::string> headers[] = {
        {"x-kvy-ec", "NoSuchKey Signature=SiGn5"},
        {"x-kvy-request-id", "id SecurityToken=ToKeN6"},
        // Base64 of "x-kvy-security-token: ToKeN7".
        {"x-kvy-err", "eC1rdnktc2VjdXJpdHktdG9rZW46IFRvS2VONw=="},
    };
    for (const auto& [name, value] : headers) {
        SCOPED_TRACE(name);
        WfsHttpResponse response;
        response.setStatus(6403, rsStr("denied"));
        response.getHeaders()[name] = rsStr(value);
        const std::string message = *response.getStatus()->message;
        for (const char* secret : {"SiGn5", "ToKeN6", "ToKeN7"}) {
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
        EXPECT_NE(message.find("******"), std::string::npos) << message;
    }
}

}  // namespace
