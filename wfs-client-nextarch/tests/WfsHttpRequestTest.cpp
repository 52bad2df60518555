/*
 * Checks how a namespace request turns its endpoint, bucket, query and credentials into a URL and
 * signed headers. Most tests fill a request and call a signer's static functions on it, while the
 * preparation tests go through internalPrepareRequest, which builds the URL, adds headers and
 * signs. Headers have to be on the request before it is signed, and signing writes its results
 * back into the same request. The version 4 tests pass the time in, so they can compare with fixed
 * signatures or with the signature put together from its separate pieces; version 1 reads the
 * clock. Later tests cover name matching, folding of spaces, texts kept per thread and values
 * shared between threads.
 */
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"
#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// Each call makes a separate string, so requests share a text only where a test passes the same
// pointer on purpose.
StringPtr rqStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Despite its name, the result is not signed yet: it only has what preparation and signing need.
// The endpoint lists two addresses so that the URL tests can show where the first is picked and
// where the whole list is kept.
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
    // A missing parameter is a null pointer, not an empty string, so callers must test it before
    // reading.
    EXPECT_EQ(request->getQueryParam(rqStr("x")), nullptr);
    request->addQueryParam(rqStr("k"), rqStr("1"));
    request->addQueryParam(rqStr("k"), rqStr("2"));
    // Adding a name again replaces its value: one entry is left, holding "2".
    EXPECT_EQ(request->getQueryParams().size(), 1u);
    EXPECT_EQ(*request->getQueryParam(rqStr("k")), "2");
    // The slash is encoded too, unlike in the canonical URI of the version 4 signer, which keeps
    // the slashes between path parts.
    EXPECT_EQ(*WfsHttpRequest::encodePath(rqStr("/a b/c~d")), "%2Fa%20b%2Fc~d");
    auto shared = rqStr("x");
    // The setter keeps the pointer it is given, so a later write to the caller's string shows in
    // the request.
    request->setBucket(shared);
    *shared = "y";
    EXPECT_EQ(*request->getBucket(), "y");
}

// With the flag true, the URL uses only the first address and puts the bucket in the path, while
// the root URL keeps the full list. With it false, the bucket is put before the whole list in
// both. A parameter with an empty value is written as its bare name, "?dfs" without an equals
// sign.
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

// Preparation must place the security token and the user's headers on the request itself. No
// signer version is set here, and the result has the version 4 form.
TEST(WfsHttpRequestPrepare, HeadersBeforeSigning) {
    auto request = signedRequest(true);
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(rqStr("id"), rqStr("s"), rqStr("tok")));
    auto user = std::make_shared<std::unordered_map<std::string, StringPtr>>();
    (*user)["Content-Type"] = rqStr("application/xml");
    request->setUserRequestHeaders(user);
    request->internalPrepareRequest();
    EXPECT_EQ(*request->getHeader(rqStr("x-kvy-security-token")), "tok");
    EXPECT_EQ(*request->getHeader(rqStr("Content-Type")), "application/xml");
    // Only the start is compared, since the date and signature after it depend on the current
    // time.
    EXPECT_EQ(request->getHeader(rqStr("Authorization"))->rfind("KVY4-HMAC-SHA256 Credential=id/", 0), 0u);
}

TEST(WfsSignerV1, StringToSignParts) {
    auto request = signedRequest(true);
    request->setHeader(rqStr("x-kvy-b"), rqStr("2"));
    request->setHeader(rqStr("x-kvy-a"), rqStr("1"));
    request->setHeader(rqStr("X-KVY-c"), rqStr("3"));
    // Version 1 takes names in lower case only, so "X-KVY-c" is left out. The lines are sorted by
    // name, and each one, the last included, ends in a newline.
    EXPECT_EQ(*WfsTavlonSignerV1::getCanonicalHeaderStr(request), "x-kvy-a:1\nx-kvy-b:2\n");
    EXPECT_STREQ(WfsTavlonSignerV1::verbOf(9), "UNKNOWN");
    // Signed twice on purpose: the size check below would fail if the second signing appended to
    // the header instead of replacing it.
    WfsTavlonSignerV1::setAuthorizeHeader(request, rqStr("?dfs"));
    WfsTavlonSignerV1::setAuthorizeHeader(request, rqStr("?dfs"));
    EXPECT_EQ(request->getHeader(rqStr("Authorization"))->rfind("KVY id:", 0), 0u);
    // 7 is the length of "KVY id:" and 28 that of the signature after it.
    EXPECT_EQ(request->getHeader(rqStr("Authorization"))->size(), 7u + 28u);
}

// Each signing stamps the second it signs in, also when the thread signed in an earlier one.
TEST(WfsSignerV1, DateIsTheSecondOfEachSigning) {
    auto request = signedRequest(true);
    for (int signing = 0; signing < 2; ++signing) {
        if (signing == 1) {
            // Waits for the clock to reach a new second, so that a date text remembered from the
            // first signing would now be wrong.
            const time_t first = std::time(nullptr);
            while (std::time(nullptr) == first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The second may change while the signing runs, so the clock is read on both sides and
        // either reading is accepted.
        const time_t before = std::time(nullptr);
        WfsTavlonSignerV1::setAuthorizeHeader(request, rqStr("?dfs"));
        const time_t after = std::time(nullptr);
        const std::string date = *request->getHeader(rqStr("Date"));
        EXPECT_TRUE(date == *WfsObjUtils::getGmtStrTime(before) || date == *WfsObjUtils::getGmtStrTime(after))
            << date << " (signing " << signing << ")";
    }
}

// Values are trimmed, empty ones left out of a name's list, the rest sorted; a name whose
// only value is empty keeps its line.
TEST(WfsSignerV4, CanonicalHeaderLeavesEmptyValuesOut) {
    // The request keeps names of different case as separate headers; the signer merges them. For
    // x-kvy-e the values "", "v" and two spaces leave just "v", and for x-kvy-a the values "2" and
    // "1" become "1,2". Unlike in version 1, no newline follows the last line.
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
    // Host and Content-Length are set but do not appear, as neither is a signed name.
    EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalHeader(request),
              "content-type:text/plain\nx-kvy-date:20260101T000000Z\nx-kvy-m:a,b c");
    // Trimming reaches the request: the stored Content-Type has lost its outer blanks. Folding
    // does not, so x-kvy-m still holds two spaces although one was signed.
    EXPECT_EQ(*request->getHeader(rqStr("Content-Type")), "text/plain");
    EXPECT_EQ(*request->getHeader(rqStr("x-kvy-m")), "b  c");
    request->setRegion(rqStr(""));
    request->setService(rqStr("kvy"));
    // Time 0 gives the first day of 1970, and the empty region still keeps its place between two
    // slashes.
    EXPECT_EQ(*WfsTavlonSignerV4::getScope(request, 0, false), "19700101//kvy/tavlon_v4_request");
    request->setBucket(rqStr(""));
    auto canonical = WfsTavlonSignerV4::getCanonicalRequest(request, rqStr(""), rqStr("UNSIGNED-PAYLOAD"));
    // With neither bucket nor object the URI is "/", and the empty query still takes a line of its
    // own.
    EXPECT_EQ(canonical->substr(0, 8), "POST\n/\n\n");
    EXPECT_EQ(canonical->substr(canonical->size() - 19), "\n\n\nUNSIGNED-PAYLOAD");
    WfsTavlonSignerV4::setAuthorizeHeader(request, rqStr(""), 0, false);
    auto auth = *request->getHeader(rqStr("Authorization"));
    // The first and the last space are the same one, so the header has a single space, after the
    // algorithm name, and none after the comma.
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
    // Falls on 2026-01-02 at 00:04:05 UTC, which is where the scope date 20260102 and the stamp
    // 20260102T000405Z below come from.
    const long time = 1767312245;
    request->setHeader(rqStr("Content-Type"), rqStr(" text/plain "));
    // Made from the same time that is passed to the signing, so that the signed date line and the
    // scope agree.
    request->setHeader(rqStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(time, false));
    request->setHeader(rqStr("x-kvy-m"), rqStr("b  c"));
    request->setHeader(rqStr("X-KVY-M"), rqStr("a"));
    request->setHeader(rqStr("Host"), rqStr("h"));
    request->setHeader(rqStr("x-kvy-dfs-requester"), rqStr("alice"));
    request->setHeader(rqStr("X-Kvy-Hdfs-Extend-Field"), rqStr("getFileInfo"));
    request->setHeader(rqStr("x-kvy-e"), rqStr(""));
    // The first pass adds X-Kvy-Content-Sha256 and Authorization. The second must give the same
    // signature, so the digest header has to count from the first pass on, and the old
    // Authorization must not be signed.
    for (int signing = 0; signing < 2; ++signing) {
        WfsTavlonSignerV4::setAuthorizeHeader(request, rqStr("dfs"), time, false);
        EXPECT_EQ(*request->getHeader(rqStr("Authorization")),
                  "KVY4-HMAC-SHA256 Credential=id/20260102/cn-east/kvy/tavlon_v4_request,"
                  "Signature=6b5e1d9345f9328859812790cef4138d955f4cc6d700dd4eac9252d9e32e7e36")
            << "signing " << signing;
    }
    EXPECT_EQ(*request->getHeader(rqStr("Content-Type")), "text/plain");
    EXPECT_EQ(*request->getHeader(rqStr("X-Kvy-Content-Sha256")), "UNSIGNED-PAYLOAD");
    // Shows the signed text itself, which helps to find the part that moved when the signature
    // above no longer matches. Host is absent, and the empty x-kvy-e keeps its line.
    EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalRequest(request, rqStr("dfs"), rqStr("UNSIGNED-PAYLOAD")),
              "POST\n/ns%201/a%20b/c~d\ndfs\ncontent-type:text/plain\nx-kvy-content-sha256:UNSIGNED-PAYLOAD\n"
              "x-kvy-date:20260102T000405Z\nx-kvy-dfs-requester:alice\nx-kvy-e:\nx-kvy-hdfs-extend-field:getFileInfo\n"
              "x-kvy-m:a,b c\n\n\nUNSIGNED-PAYLOAD");
}

// Which names are signed, and in which order, decided from the names as set: the "x-kvy-"
// prefix and the two content names in any case, a byte next to a letter that differs from
// '-' only in the case bit left out, names sharing their first 8 or 16 bytes, names of each
// length around those, and names of different case merged into one line.
TEST(WfsSignerV4, CanonicalHeaderNamesInAnyCaseAndTheirOrder) {
    // The headers are a list of pairs, not a map, so that they are set in the order written,
    // mostly not the sorted order expected in the result.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string lines;
    };
    // A carriage return is 0x0D and '-' is 0x2D, so setting the case bit 0x20 on every byte would
    // wrongly turn one into the other; after the prefix such a byte is kept as it is. "x-kvy-ab"
    // has 8 bytes and "x-kvy-abcdefghij" 16, the lengths the other names lie around.
    // "x-kvy-abcdefghiJ" merges with its lower-case twin into "0,6". The names with a zero byte
    // are given with their length, as a plain literal would end at that byte, and they sort after
    // the shorter name.
    const Case cases[] = {
        {"prefix in any case",
         {{"X-KVY-A", "1"}, {"x-Kvy-b", "2"}, {"x-kvy-", "3"}, {"x-kvy", "4"}, {"X-KV", "5"}},
         "x-kvy-:3\nx-kvy-a:1\nx-kvy-b:2"},
        {"a byte that differs from '-' or a letter by the case bit alone",
         {{"x\rkvy-a", "1"},
          {"x-kvy\ra", "2"},
          {"x-kvY-a", "3"},
          {"x-kvz-a", "4"},
          {"x_kvy-a", "5"},
          {"y-kvy-a", "6"},
          {"x-kvy-\r", "7"}},
         "x-kvy-\r:7\nx-kvy-a:3"},
        {"the content names",
         {{"CONTENT-TYPE", "t"},
          {"Content-MD5", "m"},
          {"content\rtype", "1"},
          {"content-typ", "2"},
          {"content-types", "3"},
          {"content-md6", "4"},
          {"content-md5 ", "5"},
          {"contenT-\rmd5", "6"},
          {"Content-Length", "7"},
          {"content-TYPF", "8"}},
         "content-md5:m\ncontent-type:t"},
        {"names around 8 and 16 bytes",
         {{"x-kvy-abcdefghijkz", "9"},
          {"x-kvy-abcdefghijk", "7"},
          {"x-kvy-abcdefghij", "6"},
          {"x-kvy-abcdefghi", "5"},
          {"x-kvy-abcdefgh", "4"},
          {"x-kvy-abc", "3"},
          {"x-kvy-ab", "2"},
          {"x-kvy-a", "1"},
          {"X-KVY-ABCDEFGHIJKY", "8"},
          {"x-kvy-abcdefghiJ", "0"}},
         "x-kvy-a:1\nx-kvy-ab:2\nx-kvy-abc:3\nx-kvy-abcdefgh:4\nx-kvy-abcdefghi:5\nx-kvy-abcdefghij:0,6\n"
         "x-kvy-abcdefghijk:7\nx-kvy-abcdefghijky:8\nx-kvy-abcdefghijkz:9"},
        {"names that differ only past 16 bytes, in any case",
         {{"x-kvy-dfs-source-addr", "b"},
          {"X-Kvy-Dfs-Source-Addr", "a"},
          {"x-kvy-dfs-source-addR2", "c"},
          {"x-kvy-dfs-source-adds", "d"},
          {"x-kvy-dfs-source-ad", "e"}},
         "x-kvy-dfs-source-ad:e\nx-kvy-dfs-source-addr:a,b\nx-kvy-dfs-source-addr2:c\nx-kvy-dfs-source-adds:d"},
        {"a zero byte against a shorter name",
         {{std::string("x-kvy-a\0", 8), "2"},
          {"x-kvy-a", "1"},
          {std::string("x-kvy-abcdefghij\0", 17), "4"},
          {"x-kvy-abcdefghij", "3"}},
         std::string("x-kvy-a:1\nx-kvy-a") + '\0' + ":2\nx-kvy-abcdefghij:3\nx-kvy-abcdefghij" + '\0' + ":4"},
    };
    for (const auto& c : cases) {
        auto request = signedRequest(true);
        for (const auto& [name, value] : c.headers) request->setHeader(rqStr(name), rqStr(value));
        EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalHeader(request), c.lines) << c.what;
    }
}

// Runs of spaces are folded wherever they fall in a line (either side of each word the search
// reads), other blanks and single spaces kept.
TEST(WfsSignerV4, CanonicalHeaderFoldsSpaceRunsAtEveryPosition) {
    struct Case {
        std::string value;
        std::string folded;
    };
    // The double space comes after 1, 8, 9 or 19 characters, before and after the edges of 8-byte
    // words. Tabs are not folded, and a space on either side of a tab is not a run.
    const Case cases[] = {
        {"a  b", "a b"},
        {"1  2345678901234567", "1 2345678901234567"},
        {"12345678  9012345678", "12345678 9012345678"},
        {"123456789  012345678", "123456789 012345678"},
        {"1234567890123456789  0", "1234567890123456789 0"},
        {"1 2 3 4 5 6 7 8 9 0 1 2", "1 2 3 4 5 6 7 8 9 0 1 2"},
        {"a\t\tb \t c", "a\t\tb \t c"},
        {"a    b     c", "a b c"},
    };
    for (const auto& c : cases) {
        // The value follows the name and a colon in the line, so name lengths 7 to 16 start it at
        // offsets 8 to 17. This moves each run through every position of an 8-byte word.
        for (size_t nameSize = 7; nameSize <= 16; ++nameSize) {
            auto request = signedRequest(true);
            const std::string name = "x-kvy-" + std::string(nameSize - 6, 'n');
            request->setHeader(rqStr(name), rqStr(c.value));
            EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalHeader(request), name + ":" + c.folded)
                << "'" << c.value << "' after " << name;
        }
    }
    // A run in the name, or in any one of a name's values.
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> lines[] = {
        {{{"x-kvy-a  b", "c"}}, "x-kvy-a b:c"},
        {{{"x-kvy-m", "a"}, {"X-Kvy-M", "b"}, {"X-KVY-M", "c  d"}}, "x-kvy-m:a,b,c d"},
        {{{"x-kvy-m", "a  b"}, {"X-Kvy-M", "c"}, {"X-KVY-M", ""}}, "x-kvy-m:a b,c"},
        {{{"x-kvy-m", "a "}, {"X-Kvy-M", " b"}}, "x-kvy-m:a,b"},
    };
    // A run inside a name is folded like one in a value. Values are trimmed before they are
    // joined, so "a " and " b" give "a,b" with no blank around the comma.
    for (const auto& [headers, line] : lines) {
        auto request = signedRequest(true);
        for (const auto& [name, value] : headers) request->setHeader(rqStr(name), rqStr(value));
        EXPECT_EQ(*WfsTavlonSignerV4::getCanonicalHeader(request), line);
    }
}

// A thread that signed at one time and signs at another signs with the other's time stamp,
// as the signature's pieces, each made from that time, give it.
TEST(WfsSignerV4, EachSigningTakesItsOwnTime) {
    auto request = std::make_shared<WfsHttpRequest>();
    request->setBucket(rqStr("ns1"));
    request->setRegion(rqStr("cn-east"));
    request->setService(rqStr("kvy"));
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(rqStr("id"), rqStr("secret")));
    const long time = 1767312245;
    // One second later changes the stamp but not the day, 86400 seconds later changes the day in
    // the scope and so the signing key, and the return to the first time catches anything left
    // over from the later day.
    for (const long at : {time, time + 1, time + 86400, time}) {
        request->setHeader(rqStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(at, false));
        WfsTavlonSignerV4::setAuthorizeHeader(request, rqStr("dfs"), at, false);
        // Computed after the signing, because the signing adds the X-Kvy-Content-Sha256 header,
        // which is itself signed; taken earlier, the text would lack that line.
        const auto canonical = WfsTavlonSignerV4::getCanonicalRequest(request, rqStr("dfs"), rqStr("UNSIGNED-PAYLOAD"));
        // Each piece gets the time as an argument, so this signature does not lean on what the
        // full signing did before.
        const auto signature =
            WfsTavlonSignerV4::getSignature(WfsTavlonSignerV4::getSigningKey(request, at, false),
                                            WfsTavlonSignerV4::getStringToSign(request, at, false, canonical));
        EXPECT_EQ(*request->getHeader(rqStr("Authorization")),
                  "KVY4-HMAC-SHA256 Credential=" + *WfsTavlonSignerV4::getCredential(request, at, false) +
                      ",Signature=" + *signature)
            << at;
    }
}

// The signing's texts are kept per thread and grow with what is signed: a longer region after
// a shorter one (each a little longer, so the texts grow by less than their capacity) must
// sign exactly as the piece functions, which start from fresh texts, say.
TEST(WfsSignerV4, SigningsOfGrowingScopesMatchThePieces) {
    // One request serves all lengths, so only the region changes from one signing to the next.
    auto request = std::make_shared<WfsHttpRequest>();
    request->setBucket(rqStr("ns1"));
    request->setService(rqStr("kvy"));
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(rqStr("id"), rqStr("secret")));
    const long at = 1767312245;
    request->setHeader(rqStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(at, false));
    // Runs through lengths 1, 4, 7 and so on up to 199. The region is part of the credential, the
    // key chain and the text to sign, so all of them have to follow it.
    for (size_t length = 1; length <= 200; length += 3) {
        request->setRegion(rqStr(std::string(length, 'r')));
        WfsTavlonSignerV4::setAuthorizeHeader(request, rqStr("dfs"), at, false);
        const auto canonical = WfsTavlonSignerV4::getCanonicalRequest(request, rqStr("dfs"), rqStr("UNSIGNED-PAYLOAD"));
        const auto signature =
            WfsTavlonSignerV4::getSignature(WfsTavlonSignerV4::getSigningKey(request, at, false),
                                            WfsTavlonSignerV4::getStringToSign(request, at, false, canonical));
        // Stops at the first length that differs, which is the one worth knowing.
        ASSERT_EQ(*request->getHeader(rqStr("Authorization")),
                  "KVY4-HMAC-SHA256 Credential=" + *WfsTavlonSignerV4::getCredential(request, at, false) +
                      ",Signature=" + *signature)
            << length;
    }
}

// Requests on several threads share the credentials' security token and the configured user
// header values, each with blanks around it, as request preparation shares them. Every
// signature is the one the service computes (the emulators' signature code, worked out
// once) and every request sends what it signed, while the shared texts keep their blanks:
// signing reads them and never trims them where other requests read them too.
TEST(WfsSignerV4, SigningFromSeveralThreadsLeavesSharedValuesAsTheyAre) {
    // The local strings keep the original texts, blanks included, for the comparison at the end;
    // the threads are given separate shared copies.
    const std::string token = " \ttok-with-blanks  ";
    const std::string requester = "  alice ";
    const std::string contentType = " application/xml\t";
    const auto credentials = std::make_shared<WdoAuthCredentials>(rqStr("id"), rqStr("secret"), rqStr(token));
    const auto userHeaders = std::make_shared<std::unordered_map<std::string, StringPtr>>();
    (*userHeaders)["x-kvy-dfs-requester"] = rqStr(requester);
    (*userHeaders)["Content-Type"] = rqStr(contentType);
    const long time = 1767312245;
    // One constant serves all threads, since the fixed time and the same inputs must give the same
    // signature every time.
    const std::string expected =
        "KVY4-HMAC-SHA256 Credential=id/20260102/cn-east/kvy/tavlon_v4_request,"
        "Signature=ac655a116e871095f0e585618043cc2a673d9048c9039c257133d9e582c997ff";
    constexpr int kThreads = 4;
    constexpr int kSignings = 500;
    // The threads only count mismatches, and the checks run once on the main thread after the
    // join. Atomic counters let the threads add to them without a lock.
    std::atomic<int> wrongSignatures{0};
    std::atomic<int> wrongSentValues{0};
    std::atomic<int> unprepared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda captures by reference, so the threads must be joined before these locals go
        // out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < kSignings; ++i) {
                // At a fixed time, with the headers set as preparation sets them: the shared
                // texts themselves, not copies.
                auto request = std::make_shared<WfsHttpRequest>();
                request->setBucket(rqStr("ns1"));
                request->setRegion(rqStr("cn-east"));
                request->setService(rqStr("kvy"));
                request->setAuthCredentials(credentials);
                request->setHeader(rqStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(time, false));
                // Passes the credentials' own pointer. Wrapping the text in rqStr would make a
                // copy, and a signer that trimmed in place would go unnoticed.
                request->setHeader(rqStr("x-kvy-security-token"), credentials->securityToken);
                // The names are new strings, but the values are the shared ones.
                for (const auto& [name, value] : *userHeaders) request->setHeader(rqStr(name), value);
                WfsTavlonSignerV4::setAuthorizeHeader(request, rqStr("dfs"), time, false);
                if (*request->getHeader(rqStr("Authorization")) != expected) ++wrongSignatures;
                // The request must send the trimmed text that was signed. As the shared strings
                // may not change, the signer has to put a trimmed string of its own into this
                // request's header.
                if (*request->getHeader(rqStr("x-kvy-security-token")) != "tok-with-blanks" ||
                    *request->getHeader(rqStr("x-kvy-dfs-requester")) != "alice" ||
                    *request->getHeader(rqStr("Content-Type")) != "application/xml") {
                    ++wrongSentValues;
                }
                // And through the preparation itself, at the current time.
                auto prepared = signedRequest(true);
                // Replaces the credentials from signedRequest, which have no token, with the
                // shared ones.
                prepared->setAuthCredentials(credentials);
                prepared->setUserRequestHeaders(userHeaders);
                prepared->internalPrepareRequest();
                // The signature depends on the current time here, so only the status, the start of
                // the header and the trimmed token are checked.
                if (!prepared->getPrepareStatus()->ok() ||
                    prepared->getHeader(rqStr("Authorization"))->rfind("KVY4-HMAC-SHA256 Credential=id/", 0) != 0 ||
                    *prepared->getHeader(rqStr("x-kvy-security-token")) != "tok-with-blanks") {
                    ++unprepared;
                }
            }
        });
    }
    // After this no thread touches the counters or the shared strings, so they can be read plainly
    // below.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrongSignatures.load(), 0);
    EXPECT_EQ(wrongSentValues.load(), 0);
    EXPECT_EQ(unprepared.load(), 0);
    // A signer that trimmed the shared text would leave "tok-with-blanks" here, without the blanks
    // it began with.
    EXPECT_EQ(*credentials->securityToken, token);
    EXPECT_EQ(*userHeaders->at("x-kvy-dfs-requester"), requester);
    EXPECT_EQ(*userHeaders->at("Content-Type"), contentType);
}

}  // namespace
