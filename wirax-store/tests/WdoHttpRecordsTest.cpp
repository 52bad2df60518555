/*
 * Checks how the HTTP request, response and options records behave in memory, without opening a
 * connection. The request tests cover values derived from the URL, body sources and response
 * targets; the response tests cover reset between attempts, header storage and body copies; the
 * last one covers option defaults. Many checks compare pointers rather than text, because they
 * show whether a getter hands back the caller's memory, a cached copy or a string of its own. Each
 * test builds its own records, so their order does not matter.
 */
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

namespace {

// Each call makes a new string, so two values with equal text never share an object.
std::shared_ptr<std::string> httpRecStr(const char* text) { return std::make_shared<std::string>(text); }

TEST(WdoHttpRequestTest, FreshRequestHasEmptyStringsAndNoBodySource) {
    WdoHttpRequest request;
    EXPECT_EQ(request.getMethod(), GET);
    // Unset strings are empty but not null, so callers may dereference them without a check.
    ASSERT_TRUE(request.getUrl());
    EXPECT_EQ(*request.getUrl(), "");
    ASSERT_TRUE(request.getRootUrl());
    EXPECT_EQ(*request.getRootUrl(), "");
    ASSERT_TRUE(request.getHost());
    EXPECT_EQ(*request.getHost(), "");
    EXPECT_FALSE(request.isBodyWithLocalFile());
    // -1 tells "no local file" apart from a length of 0.
    EXPECT_EQ(request.getBodySizeWithLocalFile(), -1);
    EXPECT_EQ(request.getOffsetWithLocalFile(), 0u);
    EXPECT_FALSE(request.isChunkedUpload());
    // With no target set, the string is null while the view is merely empty.
    EXPECT_FALSE(request.getRespBody());
    EXPECT_EQ(request.getRespBodyView().size(), 0u);
}

TEST(WdoHttpRequestTest, HostAndRootComeFromTheUrlUnlessSet) {
    WdoHttpRequest request;
    // The host stops before ":8080"; the root keeps scheme, host and port and stops before "/a/b".
    request.setUrl(httpRecStr("http://bucket.example.com:8080/a/b?x=1"));
    EXPECT_EQ(*request.getHost(), "bucket.example.com");
    EXPECT_EQ(*request.getRootUrl(), "http://bucket.example.com:8080");
    // Explicit values win over the derived ones, and a root holding a comma-separated list comes
    // back unchanged.
    request.setHost(httpRecStr("other.example.com"));
    request.setRootUrl(httpRecStr("http://h1,http://h2"));
    EXPECT_EQ(*request.getHost(), "other.example.com");
    EXPECT_EQ(*request.getRootUrl(), "http://h1,http://h2");
}

TEST(WdoHttpRequestTest, BodyViewIsCopiedOnceAndKeepsPointingAtCallerMemory) {
    static const char kBytes[] = "hello";
    WdoHttpRequest request;
    // The length of 5 leaves out the terminating zero of the array.
    request.setBodyView(std::string_view(kBytes, 5));
    // The first call builds a string from the view and later calls return that same string, while
    // the view still points at the caller's bytes.
    auto first = request.getBody();
    auto second = request.getBody();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(*first, "hello");
    EXPECT_EQ(request.getBodyView().data(), kBytes);

    // Setting a string replaces the earlier view, and the view now leads to the string's own data.
    auto body = httpRecStr("abc");
    request.setBody(body);
    EXPECT_EQ(request.getBodyView().data(), body->data());
    EXPECT_EQ(request.getBodyView().size(), 3u);
}

TEST(WdoHttpRequestTest, LocalFileArgumentsAreLengthThenOffset) {
    WdoHttpRequest request;
    // Both numbers are integers, so swapped arguments would still compile; different values make a
    // swap visible.
    request.setBodyWithLocalFile(httpRecStr("/tmp/x"), 1024, 4096);
    EXPECT_TRUE(request.isBodyWithLocalFile());
    EXPECT_EQ(request.getBodySizeWithLocalFile(), 1024);
    EXPECT_EQ(request.getOffsetWithLocalFile(), 4096u);
    // An empty path means no file body, even with a length of 1.
    request.setBodyWithLocalFile(httpRecStr(""), 1, 0);
    EXPECT_FALSE(request.isBodyWithLocalFile());
}

TEST(WdoHttpRequestTest, HeadersAreCaseSensitiveAndLookupsInsertNothing) {
    WdoHttpRequest request;
    // The second value replaces the first under the same spelling.
    request.setHeader(httpRecStr("Content-Length"), httpRecStr("5"));
    request.setHeader(httpRecStr("Content-Length"), httpRecStr("6"));
    EXPECT_EQ(*request.getHeader(httpRecStr("Content-Length")), "6");
    // Request headers are matched by exact spelling, unlike the response headers tested below. A
    // miss gives a shared, non-null empty string and must leave the count at 1.
    auto absent = request.getHeader(httpRecStr("content-length"));
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, "");
    EXPECT_EQ(request.getHeaders().size(), 1u);
}

TEST(WdoHttpRequestTest, ResponseTargetsFollowTheCallersStringOrBuffer) {
    WdoHttpRequest request;
    // The string's size, not its content, sets how much room the response view offers.
    auto target = std::make_shared<std::string>(100, 'x');
    request.setRespBody(target);
    EXPECT_EQ(request.getRespBodyView().size(), 100u);
    EXPECT_EQ(request.getRespBodyView().data(), target->data());
    target->resize(10);  // the caller shrank it: the string is put back to the view's size
    EXPECT_EQ(request.getRespBody()->size(), 100u);

    char buffer[16];
    // A caller's buffer displaces the string target, so only one of the two is in force at a time.
    request.setRespBodyView(std::span<char>(buffer, sizeof buffer));
    EXPECT_FALSE(request.getRespBody());
    EXPECT_EQ(request.getRespBodyView().data(), buffer);
}

TEST(WdoHttpRequestTest, DefaultUserAgentIsProductAndVersion) {
    EXPECT_EQ(*WdoHttpRequest::getDefaultUserAgent(), "GHX WiraxFS 6.14.0");
}

TEST(WdoHttpResponseTest, ResetCountsSendsAndClearsTheOutcome) {
    WdoHttpResponse response;
    EXPECT_EQ(response.getRetryCnt(), 0);
    EXPECT_TRUE(response.isOk());
    // This pointer is held across the resets to show that they clear the same status object
    // instead of replacing it.
    auto status = response.getStatus();
    response.reset();
    response.setStatus(6404, httpRecStr("nope"));
    response.setHeader(std::string_view("ETag"), std::string_view("abc"));
    response.setBody(httpRecStr("body"));
    EXPECT_EQ(status->code, 6404);  // the status object is changed in place
    response.reset();
    response.reset();
    // Three resets give a count of 2: the first marks the first send, and only the later ones
    // count as retries.
    EXPECT_EQ(response.getRetryCnt(), 2);
    EXPECT_TRUE(response.isOk());
    EXPECT_FALSE(status->message);
    EXPECT_TRUE(response.getHeaders().empty());
    EXPECT_EQ(*response.getBody(), "");
}

TEST(WdoHttpResponseTest, AnAnswersHeadersAreSetInOrderEachValueAStringOfItsOwn) {
    // The type is local to the test, so setHeaders has to accept elements of a type it does not
    // know by name.
    struct Header {
        std::string_view name;
        std::string_view value;
    };
    // Seven fields go in and six remain, because the later X-Repeated replaces the earlier one.
    const std::vector<Header> answer = {
        {"ETag", "\"abc\""},
        {"x-kvy-request-id", "a-request-id-longer-than-a-short-string"},
        {"X-Repeated", "first"},
        {"Empty", ""},
        {"x-OdD-CaSe", "kept as sent"},
        {"X-Repeated", "second"},
        {"X-Kvy-Security-Token", "a-token-that-is-a-credential"},
    };
    WdoHttpResponse response;
    response.setHeaders(answer);
    // The reference stays in use after the resets below, so the response must keep the same map
    // object.
    const auto& headers = response.getHeaders();
    const std::map<std::string, std::string> expected = {
        {"ETag", "\"abc\""},
        {"x-kvy-request-id", "a-request-id-longer-than-a-short-string"},
        {"X-Repeated", "second"},
        {"Empty", ""},
        {"x-OdD-CaSe", "kept as sent"},
        {"X-Kvy-Security-Token", "a-token-that-is-a-credential"},
    };
    // Equal sizes together with a lookup of each expected name rule out extra entries.
    ASSERT_EQ(headers.size(), expected.size());
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(headers.count(name) && headers.at(name)) << name;
        EXPECT_EQ(*headers.at(name), value) << name;
    }
    // A name is kept as the answer spelled it, and found however a reader spells it.
    EXPECT_EQ(*response.getHeader("x-odd-case"), "kept as sent");
    EXPECT_EQ(headers.find("X-ODD-CASE")->first, "x-OdD-CaSe");

    // Text written through one value shows in no other; a value kept outlives the response.
    auto etag = response.getHeader("ETag");
    auto id = response.getHeader("x-kvy-request-id");
    *etag = "changed";
    EXPECT_EQ(*response.getHeader("x-kvy-request-id"), "a-request-id-longer-than-a-short-string");
    EXPECT_EQ(*response.getHeader("Empty"), "");
    // The credential's string is its own: no other value keeps it.
    const auto token = response.getHeader("X-Kvy-Security-Token");
    // owner_before is false both ways when two pointers share a control block, even if they point
    // at different strings. True in one direction proves that keeping the id does not keep the
    // token's memory alive.
    EXPECT_TRUE(token.owner_before(id) || id.owner_before(token));
    EXPECT_EQ(token.use_count(), 2);  // the map's and this one

    // The next attempt's answer sees none of the previous one's headers.
    response.reset();
    const std::vector<Header> next = {{"X-Next", "1"}};
    response.setHeaders(next);
    EXPECT_EQ(headers.size(), 1u);
    EXPECT_EQ(*response.getHeader("X-Next"), "1");
    // A header of the previous answer reads as empty again, while the string taken from it earlier
    // keeps its text.
    EXPECT_EQ(*response.getHeader("ETag"), "");
    EXPECT_EQ(*etag, "changed");
    EXPECT_EQ(*id, "a-request-id-longer-than-a-short-string");
    response.reset();
    response.setHeaders(std::vector<Header>{});
    EXPECT_TRUE(headers.empty());
}

TEST(WdoHttpResponseTest, BodyViewReplacesTheStringAndIsCopiedOnDemand) {
    WdoHttpResponse response;
    response.setBody(httpRecStr("old"));
    char buffer[] = {'n', 'e', 'w', '!'};
    response.setBodyView(std::span<char>(buffer, 4));
    EXPECT_EQ(response.getBodyView().data(), buffer);
    // getBody copies the view into a string of its own on the first call and returns that string
    // afterwards.
    auto copy = response.getBody();
    EXPECT_EQ(*copy, "new!");
    EXPECT_NE(copy->data(), buffer);
    EXPECT_EQ(response.getBody().get(), copy.get());
    // Looking up an absent header inserts nothing.
    EXPECT_EQ(*response.getHeader("absent"), "");
    EXPECT_TRUE(response.getHeaders().empty());
}

TEST(WdoHttpClientOptionsTest, DefaultsAndFiveArgumentConstructor) {
    WdoHttpClientOptions options;
    EXPECT_EQ(options.getMaxConnsPerHost(), 100);
    EXPECT_EQ(options.getRetryCount(), 5);
    EXPECT_EQ(options.getRetryInterval(), 500);
    EXPECT_EQ(options.getTimeout(), 30000);
    EXPECT_EQ(options.getConnectionTimeout(), 5000);
    EXPECT_EQ(options.getIdleTimeout(), 30000);
    // The flags are joined by "or", so this passes only if every one of them is off.
    EXPECT_FALSE(options.getEnableHttps() || options.getUploadAsyncEnable() || options.getDownloadAsyncEnable() ||
                 options.getUploadSendFileEnable());
    EXPECT_EQ(options.getHttpLib(), WDO_HTTP_LIB_CORO);
    EXPECT_FALSE(options.getConnectionGroup() || options.getProxySource() || options.getProxyServices());
    EXPECT_FALSE(options.getCacheKey());
    EXPECT_EQ(options.type(), "WdoHttpClient");

    // The arguments are connections per host, retry count, retry interval, timeout and connection
    // timeout. The values all differ, so a changed order would show; options outside the five keep
    // their defaults.
    WdoHttpClientOptions five(7, 3, 100, 2000, 300);
    EXPECT_EQ(five.getMaxConnsPerHost(), 7);
    EXPECT_EQ(five.getRetryCount(), 3);
    EXPECT_EQ(five.getRetryInterval(), 100);
    EXPECT_EQ(five.getTimeout(), 2000);
    EXPECT_EQ(five.getConnectionTimeout(), 300);
    EXPECT_EQ(five.getIdleTimeout(), 30000);
    EXPECT_EQ(five.getHttpLib(), WDO_HTTP_LIB_CORO);
    // The cache key is null until a connection group is set, and then equals the group's text.
    five.setConnectionGroup(httpRecStr("g1"));
    EXPECT_EQ(*five.getCacheKey(), "g1");
    EXPECT_EQ(USER_AGENT_MODULE_KEY, "user-agent-module");
    EXPECT_EQ(USER_AGENT_FEATURES_KEY, "user-agent-features");
    EXPECT_EQ(USER_AGENT_EXTENDED_KEY, "user-agent-extended");
}

}  // namespace
