#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

#include <gtest/gtest.h>

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr rsStr(const std::string& text) { return std::make_shared<std::string>(text); }

TEST(WfsHttpResponseStatus, DecorationIsAddedOnce) {
    WfsHttpResponse response;
    response.setStatus(6404, rsStr("not found"));
    response.getHeaders()["x-kvy-ec"] = rsStr("NoSuchKey");
    response.getHeaders()["x-kvy-err"] = rsStr("aGVsbG8=");
    EXPECT_EQ(*response.getStatus()->message, "not found [RequestId]:  [EC]: NoSuchKey [Error]: hello");
    EXPECT_EQ(*response.getStatus()->message, "not found [RequestId]:  [EC]: NoSuchKey [Error]: hello");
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
}

}  // namespace
