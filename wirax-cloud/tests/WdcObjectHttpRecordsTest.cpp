/*
 * Checks the records an object-store request passes through: the options that select a client, the
 * request filled from them, the signing context that describes a signature, and the response that
 * turns a failure into a diagnostic status. The options tests fix the text of the cache key and
 * which changes alter it. The request and base-call tests follow endpoint, region and object key
 * from the options into the request. Many checks compare pointers as well as texts, because
 * whether a string is shared or copied decides if a later change in one record shows in another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoCacheKeyMemo.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
// Makes a new string on each call, so equal pointers in a check mean sharing and not just equal
// text.
StringPtr recStr(const std::string& text) { return std::make_shared<std::string>(text); }

// The part of a cache key before the transport settings, which the key spells out after it.
std::string recKeyPart(const StringPtr& key) { return key->substr(0, key->find(";HTTP:")); }

}  // namespace

TEST(WdcObjectHttpOptionsTest, CacheKeySpellsTheSettingsThatSelectAClient) {
    WdcObjectHttpOptions defaults;
    // A null endpoint is spelled out as <null>, CRC-64 is on by default, and signer version 0
    // shows as V4.
    EXPECT_EQ(recKeyPart(defaults.getCacheKey()), "ENDPOINT:<null>;TIMEOUT:30000;CRC64;KVY:V4;EMPTY_CREDENTIAL");
    EXPECT_EQ(defaults.type(), "WdcObjectHttpClient");

    WdcObjectHttpOptions s3;
    s3.setEndpoint(recStr("s3.example"));
    s3.setObjectType(WDC_OBJECT_TYPE_S3);
    s3.setSignerVersion(2);
    s3.setEnableHttps(true);
    s3.setEnableMd5(true);
    s3.setSecondLevelDomain(true);
    s3.setTenant(recStr("T"));
    // Each switch turned on adds its own segment at a fixed place, whatever the order of the
    // setter calls: HTTPS and TENANT were set in another order than they appear.
    EXPECT_EQ(recKeyPart(s3.getCacheKey()),
              "ENDPOINT:s3.example;TIMEOUT:30000;HTTPS;CRC64;MD5;S3:V2;SLD;TENANT:T;EMPTY_CREDENTIAL");

    struct Tag {
        int version;
        const char* tag;
    };
    // Versions 0 and 4 share the V4 tag and 2 has its own; the other values tried, 1, 3 and -1,
    // fall to V1. An unexpected number therefore selects V1, not the default.
    for (const Tag& t : std::vector<Tag>{{0, ":V4"}, {4, ":V4"}, {2, ":V2"}, {1, ":V1"}, {3, ":V1"}, {-1, ":V1"}}) {
        WdcObjectHttpOptions options;
        options.setSignerVersion(t.version);
        EXPECT_NE(recKeyPart(options.getCacheKey()).find(std::string("KVY") + t.tag), std::string::npos) << t.version;
    }
    WdcObjectHttpOptions empty;
    empty.setEndpoint(recStr(""));
    empty.setTenant(recStr(""));
    // An empty endpoint leaves nothing after the colon, so it stays distinct from a null one,
    // while an empty tenant adds no segment.
    EXPECT_EQ(recKeyPart(empty.getCacheKey()), "ENDPOINT:;TIMEOUT:30000;CRC64;KVY:V4;EMPTY_CREDENTIAL");
    // The hash segment appears once a free-form property is set; without one the key carries no
    // trace of it.
    EXPECT_EQ(empty.getCacheKey()->find(";HASH="), std::string::npos);
    empty.setString("fs.kvy.some.key", "v");
    EXPECT_NE(empty.getCacheKey()->find(";HASH="), std::string::npos);

    auto withKeys = WdcObjectHttpOptions(
        recStr("e"), std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(recStr("ak"), recStr("sk")));
    // The access key id is readable in the key, while the secret enters as a hash, so a changed
    // secret still changes the key without being spelled out.
    EXPECT_NE(withKeys.getCacheKey()->find(";AK:ak;SK-HASH:"), std::string::npos);
}

TEST(WdcObjectHttpOptionsTest, RequestOnlySettingsShareAClientAndTransportSettingsDoNot) {
    // Gives each record the same endpoint in a string of its own, so that a difference in the keys
    // comes from the one setting a case changes.
    auto base = [] {
        auto o = std::make_shared<WdcObjectHttpOptions>();
        o->setEndpoint(recStr("127.0.0.1:1"));
        return o;
    };
    auto a = base(), b = base();
    b->setRegion(recStr("cn-x"));
    b->setRequestHeaders(std::make_shared<WdcObjectHttpOptions::HeaderMap>());
    b->setS3SldSignedEndpoint(recStr("signed"));
    // Region, request headers and the signed endpoint belong to a single request. If they entered
    // the key, stores differing just in these would each need a client.
    EXPECT_EQ(*a->getCacheKey(), *b->getCacheKey());
    // A second store with other retries, limits or transport must not reuse the first's client.
    auto c = base();
    c->setRetryCount(1);
    auto d = base();
    d->setHttpLib(WDO_HTTP_LIB_CURL);
    auto e = base();
    e->setProxySource(recStr("x"));
    for (const auto& other : {c, d, e}) EXPECT_NE(*a->getCacheKey(), *other->getCacheKey());
}

// Every request asks for the key; it is built once per distinct set of inputs on a thread,
// also across records (each operation has a record of its own), and a change made behind
// the setters (a shared text changed in place, a property map written directly, the
// credentials changed) still gives the new key.
TEST(WdcObjectHttpOptionsTest, CacheKeyIsBuiltOncePerInputsAndFollowsChangesBehindTheSetters) {
    // Members are initialised in the order they are declared, so endpoint and simple have to stand
    // before options, which takes them. The options keep these same pointers, which is what lets a
    // case change the text behind them.
    struct Record {
        StringPtr endpoint = recStr("127.0.0.1:1");
        std::shared_ptr<WdoAuthSimpleCredentialsProviderOptions> simple =
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(recStr("ak"), recStr("sk"));
        std::shared_ptr<WdoAuthStsCredentialsProviderOptions> sts =
            std::make_shared<WdoAuthStsCredentialsProviderOptions>(recStr("provider://p"), recStr("JSON"),
                                                                   std::make_shared<WdoOptions>());
        WdcObjectHttpOptions options{endpoint, simple};
    };
    // The two records hold equal texts in separate strings, so a hit for the second one must come
    // from comparing contents, not addresses.
    Record first;
    Record second;
    // Holds the pointer and not a copy of the text, since the checks below ask for the very same
    // string object.
    const auto key = first.options.getCacheKey();
    // Read after the first key is built, so the counter has to stay where it is through the next
    // two reads.
    const uint64_t built = WdoCacheKeyMemo::builtOnThisThread();
    EXPECT_EQ(first.options.getCacheKey(), key);
    EXPECT_EQ(second.options.getCacheKey(), key);
    EXPECT_EQ(WdoCacheKeyMemo::builtOnThisThread(), built);

    const auto none = [](Record&) {};
    // Swaps in the provider options kept in the record, which the case can then still reach
    // through r.sts.
    const auto useSts = [](Record& r) { r.options.setCredentialProviderOptions(r.sts); };
    // The change runs after a first key has been read, so a key remembered too long shows up as an
    // unchanged one. Cases on the STS options need prepare, because a change to options that are
    // not in use yet would not reach the key.
    struct Change {
        std::function<void(Record&)> prepare;  // before the first key
        std::function<void(Record&)> change;   // after it
    } changes[] = {
        {none, [](Record& r) { *r.endpoint = "127.0.0.1:2"; }},
        {none, [](Record& r) { r.options.getAll()["fs.kvy.some.key"] = "v"; }},
        {none, [](Record& r) { *r.simple->credentials->accessKeySecret = "sk2"; }},
        {none, [](Record& r) { r.simple->credentials->securityToken = recStr("token"); }},
        {none, useSts},
        {useSts, [](Record& r) { r.sts->properties->getAll()["role"] = "r2"; }},
        {useSts, [](Record& r) { *r.sts->provider = "provider://q"; }},
        {none, [](Record& r) { r.options.setTimeout(1); }},
        {none, [](Record& r) { r.options.setRetryCount(1); }},
        {none, [](Record& r) { r.options.setHttpLib(WDO_HTTP_LIB_CURL); }},
        {none, [](Record& r) { r.options.setConnectionGroup(recStr("g")); }},
        {none, [](Record& r) { r.options.setProxySource(recStr("x")); }},
        {none, [](Record& r) { r.options.setTenant(recStr("t")); }},
        {none, [](Record& r) { r.options.setEnableMd5(true); }},
        {none, [](Record& r) { r.options.setSignerVersion(1); }},
        {none, [](Record& r) { r.options.setConnectionTimeout(7); }},
        {none, [](Record& r) { r.options.setIdleTimeout(7); }},
        {none, [](Record& r) { r.options.setRetryInterval(7); }},
        {none, [](Record& r) { r.options.setMaxConnsPerHost(7); }},
        {none, [](Record& r) { r.options.setObjectType(WDC_OBJECT_TYPE_S3); }},
        {none, [](Record& r) { r.options.setEnableHttps(true); }},
        {none, [](Record& r) { r.options.setEnableCrc64(false); }},
        {none, [](Record& r) { r.options.setSecondLevelDomain(true); }},
        {none, [](Record& r) { r.options.setUploadSendFileEnable(true); }},
        {none, [](Record& r) { r.options.setCredentialProviderOptions(nullptr); }},
    };
    // Both records are made anew in each round, so one change cannot hide or cause the effect of
    // the next. The index printed on failure is the position in the table, from 0.
    for (size_t i = 0; i < std::size(changes); ++i) {
        Record changed;
        changes[i].prepare(changed);
        // Copies the text, so the comparison does not depend on what happens to the shared string
        // after the change.
        const std::string before = *changed.options.getCacheKey();
        changes[i].change(changed);
        const std::string after = *changed.options.getCacheKey();
        EXPECT_NE(after, before) << i;
        // The same key as a record changed before its first key.
        Record again;
        changes[i].prepare(again);
        changes[i].change(again);
        // The key depends on the settings as they stand, not on whether a key was read before they
        // changed.
        EXPECT_EQ(*again.options.getCacheKey(), after) << i;
    }
}

TEST(WdcObjectHttpOptionsTest, CopyCopiesStringsAndSharesProviderOptionsAndHeaderValues) {
    auto source = std::make_shared<WdcObjectHttpOptions>();
    source->setEndpoint(recStr("e"));
    source->setRegion(recStr("r"));
    auto provider = std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(recStr("ak"), recStr("sk"));
    source->setCredentialProviderOptions(provider);
    auto headers = std::make_shared<WdcObjectHttpOptions::HeaderMap>();
    (*headers)["x-kvy-meta-a"] = recStr("1");
    source->setRequestHeaders(headers);
    source->setObjectType(WDC_OBJECT_TYPE_S3);
    source->setEnableCrc64(false);
    source->setUploadAsyncEnable(true);
    source->setRetryCount(9);

    // Copying goes through a shared pointer to the source, and the checks below sort the fields by
    // how deep the copy is.
    WdcObjectHttpOptions copy(source);
    EXPECT_EQ(*copy.getEndpoint(), "e");
    // Equal text at another address: changing the copy's endpoint in place leaves the source
    // alone.
    EXPECT_NE(copy.getEndpoint(), source->getEndpoint());
    // The provider options are the same object in both, so a change to the credentials shows in
    // both records.
    EXPECT_EQ(copy.getCredentialProviderOptions(), provider);
    // The header map is new but its values are shared: adding a header stays local to one record,
    // while editing a value in place reaches the other.
    EXPECT_NE(copy.getRequestHeaders(), headers);
    EXPECT_EQ((*copy.getRequestHeaders())["x-kvy-meta-a"], (*headers)["x-kvy-meta-a"]);
    EXPECT_EQ(copy.getObjectType(), WDC_OBJECT_TYPE_S3);
    EXPECT_FALSE(copy.getEnableCrc64());
    // Not everything is carried over: the source has asynchronous upload turned on and the copy
    // reads false. A caller that needs it has to set it again.
    EXPECT_FALSE(copy.getUploadAsyncEnable());
    EXPECT_EQ(copy.getRetryCount(), 9);
    EXPECT_FALSE(copy.getRegion() == nullptr);

    // An empty region is ignored by the setter, so the copy keeps "r" and a region cannot be
    // cleared this way.
    copy.setRegion(recStr(""));
    EXPECT_EQ(*copy.getRegion(), "r");
    // Copying from a null pointer is allowed and leaves the defaults: no endpoint, CRC-64 on.
    WdcObjectHttpOptions none(std::shared_ptr<WdcObjectHttpOptions>{});
    EXPECT_EQ(none.getEndpoint(), nullptr);
    EXPECT_TRUE(none.getEnableCrc64());
}

TEST(WdcObjectHttpRequestTest, NewRequestAndKeyForms) {
    auto request = std::make_shared<WdcObjectHttpRequest>();
    // The vector shares ownership of the six strings, so they can be read after the request is
    // gone. Their order gives each its index: the bucket is number 3.
    const std::vector<StringPtr> fields = {request->getEndpoint(), request->getRegion(),
                                           request->getService(),  request->getBucket(),
                                           request->getObject(),   request->getS3SldSignedEndpoint()};
    for (const auto& field : fields) {
        // Fields of a new request are empty strings and not null, so callers can read them without
        // a check. The assertion stops the test before a null one is dereferenced.
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->empty());
    }
    // Each starts as a string of its own: text written through one shows in no other, and
    // one kept after the request still holds its text.
    for (size_t i = 0; i < fields.size(); ++i) {
        *fields[i] = "field-" + std::to_string(i);
    }
    StringPtr kept = request->getBucket();
    // Drops the request's own references; the strings must live on through the ones held here.
    request.reset();
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(*fields[i], "field-" + std::to_string(i));
    }
    EXPECT_EQ(*kept, "field-3");
    // The old request was released above, and the checks that follow need one whose fields are
    // untouched.
    request = std::make_shared<WdcObjectHttpRequest>();
    EXPECT_EQ(request->getAuthCredentials(), nullptr);
    EXPECT_EQ(request->getUserRequestHeader(), nullptr);
    EXPECT_FALSE(request->enableHttps() || request->enableMd5() || request->isSecondLevelDomain());
    // A missing query parameter reads as null, which keeps it apart from one that is present but
    // empty.
    EXPECT_EQ(request->getQueryParam(recStr("x")), nullptr);
    request->addQueryParam(recStr("x"), recStr("1"));
    request->addQueryParam(recStr("x"), recStr("2"));
    // Adding a name a second time replaces its value, so no request carries the parameter twice.
    EXPECT_EQ(*request->getQueryParam(recStr("x")), "2");

    // With the object type left at its default the key is stored as given, space included.
    request->setObject(recStr("a b/c"));
    EXPECT_EQ(*request->getObject(), "a b/c");
    request->setObjectType(WDC_OBJECT_TYPE_S3);  // too late: the key stays as it was set
    EXPECT_EQ(*request->getObject(), "a b/c");
    request->setObject(recStr("a b/c"));
    // For the S3 type the setter percent-encodes the key, turning the space into %20 and keeping
    // the slash. Encoding happens when the key is set, so the object type has to be set first.
    EXPECT_EQ(*request->getObject(), "a%20b/c");
}

TEST(WdcSigningContextTest, DumpMasksTokensEverywhereAndLeavesOutSecrets) {
    WdcSigningContext fresh;
    // Missing texts print as <null>, and a context tied to no request has no query or header
    // section.
    EXPECT_EQ(*fresh.toString(),
              "{product: \"<null>\", region: \"<null>\", bucket: \"<null>\", key: \"<null>\", "
              "signTime: 0, signedHeaders: \"<null>\", stringToSign: \"<null>\"}\n");
    // The first three and last two characters stay and each one between becomes a star, so ten
    // characters give five stars and six give one. Five or fewer would have nothing left to hide,
    // and "abcde" is starred whole.
    EXPECT_EQ(WdcSigningContext::maskToken("0123456789"), "012*****89");
    EXPECT_EQ(WdcSigningContext::maskToken("abcdef"), "abc*ef");
    EXPECT_EQ(WdcSigningContext::maskToken("abcde"), "*****");

    const std::string token = "TOKEN-0123456789";
    auto request = std::make_shared<WdcObjectHttpRequest>();
    request->setBucket(recStr("b"));
    request->setObject(recStr("k"));
    request->setEndpoint(recStr("127.0.0.1:1"));
    request->setSecondLevelDomain(true);
    request->setSignerVersion(1);
    // The token is put in twice, as a query parameter and in the credentials, and signing copies
    // it into the string to sign. The dump has to mask it in each place.
    request->addQueryParam(recStr("security-token"), recStr(token));
    request->setAuthCredentials(
        std::make_shared<WdoAuthCredentials>(recStr("AKID"), recStr("SECRET-KEY"), recStr(token)));
    // Preparing the request fills the signing context, so it must run before the dump is read.
    request->internalPrepareRequest();
    const std::string dump = *request->getSigningContext()->toString();
    EXPECT_EQ(dump.find(token), std::string::npos) << dump;
    EXPECT_EQ(dump.find("SECRET-KEY"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Authorization"), std::string::npos) << dump;
    // The token has 16 characters: 3 are kept in front, 2 at the end, and 11 stars stand between.
    EXPECT_NE(dump.find("ak: \"AKID\", token: \"TOK***********89\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("x-kvy-security-token:TOK***********89"), std::string::npos) << dump;  // string to sign
    // The region is an empty string in a new request, so it prints as "" and not as <null>.
    EXPECT_NE(dump.find("product: \"kvy\", region: \"\", bucket: \"b\", key: \"k\", query: ["), std::string::npos);
    // Signing with version 1 leaves the signed headers unset.
    EXPECT_NE(dump.find("signedHeaders: \"<null>\""), std::string::npos);

    auto record = request->getSigningContext();
    request.reset();  // the record outlives its request
    const std::string orphan = *record->toString();
    // Query and headers are printed while the request exists. Once it is gone the dump leaves both
    // sections out and must not touch the released request.
    EXPECT_EQ(orphan.find("query: ["), std::string::npos);
    EXPECT_EQ(orphan.find("header: ["), std::string::npos);
}

TEST(WdcObjectHttpResponseTest, FailedStatusIsCompletedOnceWithTheStoresDiagnostics) {
    WdcObjectHttpResponse ok;
    // A response that was given no status reads as success, with code 0 and no message to print.
    EXPECT_EQ(ok.getStatus()->code, 0);
    EXPECT_EQ(ok.getStatus()->message, nullptr);

    auto response = std::make_shared<WdcObjectHttpResponse>();
    auto context = std::make_shared<WdcSigningContext>();
    context->product = recStr("kvy");
    response->setSigningContext(context);
    response->setHeader(std::string("x-kvy-request-id"), recStr("rid"));
    response->setHeader(std::string("x-kvy-ec"), recStr("0002-00000001"));
    response->setBody(recStr("<Error><Code>SignatureDoesNotMatch</Code></Error>"));
    response->setStatus(6403, recStr("403 Forbidden <Error><Code>SignatureDoesNotMatch</Code></Error>"));
    // The response hands out the base status, and the store's code and the HTTP status live in the
    // derived type. A failed cast would give null, hence the assertion.
    auto status = std::dynamic_pointer_cast<WdcObjectStatus>(response->getStatus());
    ASSERT_TRUE(status);
    // The signing context comes first, then the message as it was set, then the request id and the
    // EC header. The context is worth its length here because the store refused the signature.
    const std::string expected = "[signingContext]: " + *context->toString() +
                                 "403 Forbidden <Error><Code>SignatureDoesNotMatch</Code></Error>"
                                 " [RequestId]: rid [EC]: 0002-00000001";
    EXPECT_EQ(*status->message, expected);
    EXPECT_EQ(*status->errorCode, "SignatureDoesNotMatch");
    // The HTTP status is recovered from the internal code: 6403 gives 403.
    EXPECT_EQ(status->httpStatus, 403);
    EXPECT_EQ(*response->getStatus()->message, expected);  // reading again adds nothing

    // Keeps the first status while the response is given another, to show that a new status object
    // is made instead of the old one being rewritten.
    auto first = response->getStatus();
    response->setBody(recStr(""));
    response->setStatus(6404, recStr("404 Not Found"));
    EXPECT_EQ(first->code, 6403);  // a holder of the earlier status keeps it
    // The signing context is still attached to the response, but a 404 is no signature refusal, so
    // the message leaves it out. The headers stay and are appended again.
    EXPECT_EQ(*response->getStatus()->message, "404 Not Found [RequestId]: rid [EC]: 0002-00000001");
}

TEST(WdcObjectHttpResponseTest, ErrorHeaderOfBodilessAnswersIsDecodedAndEscaped) {
    WdcObjectHttpResponse head;
    head.setHeader(std::string("x-kvy-err"), recStr("bm8ga2V5GzJK"));  // "no key", ESC, "2J"
    head.setStatus(6404, recStr("404 Not Found \x1b[31m"));
    // Escape bytes from the message and from the decoded header both become the visible text \x1b,
    // so printing the error cannot send control sequences to a terminal.
    EXPECT_EQ(*head.getStatus()->message, "404 Not Found \\x1b[31m [Error]: no key\\x1b2J");
    // With neither a body nor an EC header the error code is an empty string and not null.
    EXPECT_EQ(*std::dynamic_pointer_cast<WdcObjectStatus>(head.getStatus())->errorCode, "");

    // With a body present the error header is left out of the message. The body is not XML and
    // yields no code, so the EC header supplies the error code instead.
    WdcObjectHttpResponse withBody;
    withBody.setHeader(std::string("x-kvy-err"), recStr("bm8ga2V5"));
    withBody.setHeader(std::string("x-kvy-ec"), recStr("NoSuchKey"));
    withBody.setBody(recStr("not xml"));
    withBody.setStatus(6404, recStr("x"));
    // No answer header named a request id: no empty field for it.
    EXPECT_EQ(*withBody.getStatus()->message, "x [EC]: NoSuchKey");
    EXPECT_EQ(*std::dynamic_pointer_cast<WdcObjectStatus>(withBody.getStatus())->errorCode, "NoSuchKey");

    // No signing context was attached, so a signature refusal leaves the message as it was and
    // nothing is dereferenced.
    WdcObjectHttpResponse noRecord;
    noRecord.setStatus(6403, recStr("SignatureDoesNotMatch"));
    EXPECT_EQ(*noRecord.getStatus()->message, "SignatureDoesNotMatch");
}

// The region found from the endpoint is kept per thread for the last endpoint: requests
// alternating between stores, dialects and endpoints each get the region of their own
// endpoint, as the pattern matching finds it, in a string of their own.
TEST(WdcObjectHttpBaseCallTest, RegionFollowsEachRequestsEndpoint) {
    // A null region means the row states no fixed text; it is then compared just with what the
    // pattern matching returns.
    struct Case {
        const char* endpoint;
        WdcObjectType type;
        const char* region;
    };
    // The first, fourth and fifth rows share one endpoint, and the fourth asks for it in the other
    // dialect. A region remembered by endpoint alone would give the fifth row the fourth row's
    // answer, or the fourth row the first one's.
    const Case cases[] = {
        {"kvy-cn-beijing-internal.kvyobj.tavloncloud.com", WDC_OBJECT_TYPE_KVY, "cn-beijing"},
        {"kvy-ap-guangzhou.kvyobj.tavloncloud.com", WDC_OBJECT_TYPE_KVY, "ap-guangzhou"},
        {"s3.us-west-2.amazonaws.com", WDC_OBJECT_TYPE_S3, "us-west-2"},
        {"kvy-cn-beijing-internal.kvyobj.tavloncloud.com", WDC_OBJECT_TYPE_S3, nullptr},
        {"kvy-cn-beijing-internal.kvyobj.tavloncloud.com", WDC_OBJECT_TYPE_KVY, "cn-beijing"},
        {"127.0.0.1:9000", WDC_OBJECT_TYPE_KVY, ""},
        {"s3.us-west-2.amazonaws.com", WDC_OBJECT_TYPE_S3, "us-west-2"},
    };
    // The second round starts with whatever the last row of the first left remembered on this
    // thread, so the first row is tried both without and with an earlier endpoint.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            auto options = std::make_shared<WdcObjectHttpOptions>();
            options->setEndpoint(recStr(c.endpoint));
            options->setObjectType(c.type);
            auto request = std::make_shared<WdcObjectHttpRequest>();
            WdcObjectHttpBaseCall(options).initRequestWithOptions(request);
            // The expected region is worked out directly from the endpoint, past anything the
            // request path remembers.
            const auto found = c.type == WDC_OBJECT_TYPE_S3
                                   ? WdcS3Utils::getRegionFromEndpoint(options->getEndpoint())
                                   : WdcKvyUtils::getRegionFromEndpoint(options->getEndpoint());
            // An endpoint without a recognisable region gives an empty string and not null, so
            // both pointers can be read below.
            ASSERT_TRUE(request->getRegion() && found) << c.endpoint;
            EXPECT_EQ(*request->getRegion(), *found) << c.endpoint << " " << c.type;
            if (c.region != nullptr) {
                EXPECT_EQ(*request->getRegion(), c.region) << c.endpoint;
            }
            // A caller that changes its region changes no other request's.
            request->getRegion()->assign("changed");
        }
    }
}

TEST(WdcObjectHttpBaseCallTest, RequestStartsFromTheOptions) {
    // A call may be built without options; filling a request from it must still leave that request
    // readable.
    WdcObjectHttpBaseCall absent(nullptr);
    auto request = std::make_shared<WdcObjectHttpRequest>();
    absent.initRequestWithOptions(request);
    // The endpoint becomes null here, although a new request starts with an empty string, while
    // region and signed endpoint stay empty strings.
    EXPECT_EQ(request->getEndpoint(), nullptr);
    EXPECT_EQ(*request->getRegion(), "");
    EXPECT_EQ(request->getSignerVersion(), 0);
    EXPECT_EQ(*request->getS3SldSignedEndpoint(), "");
    EXPECT_TRUE(absent.getHttpClientService());

    auto options = std::make_shared<WdcObjectHttpOptions>();
    options->setEndpoint(recStr("kvy-cn-beijing-internal.kvyobj.tavloncloud.com"));
    options->setSignerVersion(1);
    options->setEnableMd5(true);
    options->setSecondLevelDomain(true);
    WdcObjectHttpBaseCall derived(options);
    // The same request is filled again, so values from the earlier pass have to be overwritten.
    derived.initRequestWithOptions(request);
    EXPECT_EQ(*request->getRegion(), "cn-beijing");
    // The endpoint is shared with the options and not copied, so a text changed in place through
    // one shows in the other.
    EXPECT_EQ(request->getEndpoint(), options->getEndpoint());
    EXPECT_TRUE(request->enableMd5() && request->isSecondLevelDomain());
    EXPECT_EQ(request->getSignerVersion(), 1);

    // The call holds the options themselves, so settings made after it was built take effect the
    // next time a request is filled.
    options->setRegion(recStr("given"));
    options->setObjectType(WDC_OBJECT_TYPE_S3);
    options->setS3SldSignedEndpoint(recStr("signed.example"));
    derived.initRequestWithOptions(request);
    // A region given in the options wins over the one the endpoint would yield, which was
    // cn-beijing a moment ago.
    EXPECT_EQ(*request->getRegion(), "given");
    EXPECT_EQ(*request->getS3SldSignedEndpoint(), "signed.example");
    // Both calls return the same client service, even the one without options.
    EXPECT_EQ(absent.getHttpClientService(), derived.getHttpClientService());

    // The endpoint is passed by reference as null, and the check fills it with the options' own
    // pointer.
    StringPtr endpoint;
    derived.checkRequestEndpoint(endpoint);
    EXPECT_EQ(endpoint, options->getEndpoint());
}
