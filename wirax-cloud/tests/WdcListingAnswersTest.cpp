// The listing readers on real answers: pages, versions, url-encoded keys and multi-object
// delete results from the object-store emulator (both dialects) and from s3rver, an
// independent S3 server. Each listing is walked page by page and compared with the keys
// the test put.
#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/S3rverSuite.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
using Query = std::vector<std::pair<std::string, std::string>>;
StringPtr lsStr(const std::string& text) { return std::make_shared<std::string>(text); }

// The keys every test starts from; they need escaping in XML, in URLs, or both. (No key
// is another one followed by a byte below '/': s3rver lists such pairs out of byte order.)
const std::vector<std::string> kListingKeys = {"a",         "b c",       "dir/x",     "dir/y&z",
                                               "dir/sub/1", "dir/sub/2", "e\xC3\xA9", "z/1"};

// One server under test together with the checks that run against it. It holds only the address,
// the credentials and the bucket name, so it is cheap to copy; the state that the calls change
// lives in the server.
struct ListingPeer {
    std::string endpoint;
    std::string accessKey, secret;
    // The emulator tests use this name without creating the bucket. The s3rver fixture sets
    // another name and creates that bucket itself.
    std::string bucket = "test-bucket";

    // Builds a new options object per call, so the dialects of one test don't share settings.
    std::shared_ptr<WdcObjectHttpOptions> options(WdcObjectType dialect, int version) const {
        auto o = std::make_shared<WdcObjectHttpOptions>();
        o->setEndpoint(lsStr(endpoint));
        o->setSecondLevelDomain(true);
        o->setObjectType(dialect);
        o->setSignerVersion(version);
        o->setRetryCount(1);
        o->setRetryInterval(10);
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(lsStr(accessKey), lsStr(secret)));
        return o;
    }

    // Sends one request through the real client and returns the response without judging its
    // status; put, get and the direct callers do that. An empty key addresses the bucket itself,
    // which the listings, the multi-object delete and the bucket creation use.
    std::shared_ptr<WdcObjectHttpResponse> send(const std::shared_ptr<WdcObjectHttpOptions>& o, WdoHttpMethod method,
                                                WdcObjectOperationType op, const std::string& key, const Query& query,
                                                const std::string& body = "",
                                                const std::map<std::string, std::string>& headers = {}) const {
        auto request = std::make_shared<WdcObjectHttpRequest>();
        request->setMethod(method);
        request->setObjectType(o->getObjectType());
        request->setOperation(op);
        WdcObjectHttpBaseCall(o).initRequestWithOptions(request);
        request->setBucket(lsStr(bucket));
        request->setObject(lsStr(key));
        for (const auto& [name, value] : query) request->addQueryParam(lsStr(name), lsStr(value));
        for (const auto& [name, value] : headers) request->setHeader(lsStr(name), lsStr(value));
        // An empty text leaves the body unset, so GET and DELETE requests go out without one.
        if (!body.empty()) request->setBody(lsStr(body));
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
        auto response = std::make_shared<WdcObjectHttpResponse>();
        // Not fatal, because this function returns a value. Without a client the untouched
        // response goes back, and the status in the context says why none was given.
        EXPECT_TRUE(client) << ctx->getStatus()->toString();
        if (client) client->sendRequest(request, response);
        return response;
    }

    // A fatal failure here leaves only this method; the calling test carries on unless it checks
    // for it.
    void put(const std::shared_ptr<WdcObjectHttpOptions>& o, const std::string& key, const std::string& body,
             const std::map<std::string, std::string>& headers = {}) const {
        auto response = send(o, PUT, WDC_OP_PUT_OBJECT, key, {}, body, headers);
        ASSERT_EQ(response->getStatus()->code, 0) << key << ": " << response->getStatus()->toString();
    }

    // Copies the body out, so the text outlives the response. After a failed status the body is
    // still returned, and the caller's parse then shows what the server sent.
    std::string get(const std::shared_ptr<WdcObjectHttpOptions>& o, WdcObjectOperationType op,
                    const Query& query) const {
        auto response = send(o, GET, op, "", query);
        EXPECT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
        return *response->getBody();
    }

    // What a walk gathered, in the order received. The counter grows only when another page
    // follows, so a listing that fits on one page leaves it at 0.
    struct Walk {
        std::vector<std::string> keys, prefixes;
        int pages = 0;
    };

    // A ListObjects (version 1) listing walked to its end through the listing record.
    Walk walkV1(const std::shared_ptr<WdcObjectHttpOptions>& o, Query query, int maxKeys) const {
        Walk walk;
        std::string marker;
        query.emplace_back("max-keys", std::to_string(maxKeys));
        // The limit ends the walk if a server reports truncated pages for ever.
        for (; walk.pages < 100; ++walk.pages) {
            // The marker goes into a copy, because adding it to the shared query would pile up one
            // marker per page.
            Query pageQuery = query;
            if (!marker.empty()) pageQuery.emplace_back("marker", marker);
            WdcListObjectsInnerResponse listing;
            const std::string body = get(o, WDC_OP_LIST_OBJECTS, pageQuery);
            EXPECT_TRUE(listing.parseXml(body)) << body;
            for (const auto& s : *listing.getObjectList()) {
                walk.keys.push_back(*s->getKey());
                // putKeys stores the one-byte body "x" under each key, which gives this size.
                EXPECT_EQ(s->getSize(), 1);
                // The bound lies in November 2023, in milliseconds. A time mistakenly kept in
                // seconds would be about a thousand times too small and fail here.
                EXPECT_GT(s->getLastModified(), 1700000000000) << *s->getKey();
                // An MD5 in hex has 32 digits; with the quotes still on, the length would be 34.
                EXPECT_EQ(s->getEtag()->size(), 32u) << *s->getEtag();
            }
            for (const auto& p : *listing.getCommonPrefix()) walk.prefixes.push_back(*p);
            if (!listing.isTruncated()) break;
            // Must come before the marker is read: on a page without NextMarker this call fills it
            // in from what was listed. With three keys a page, the first page ends at "dir/sub/1",
            // and that key starts the next request.
            EXPECT_TRUE(listing.resolveNextMarker());
            // The same marker again would fetch the same page again and add its keys twice.
            EXPECT_NE(*listing.getNextMarker(), marker);
            marker = *listing.getNextMarker();
        }
        return walk;
    }

    void putKeys(const std::shared_ptr<WdcObjectHttpOptions>& o) const {
        for (const auto& key : kListingKeys) put(o, key, "x");
    }

    // delimitedPageSizes: s3rver repeats a common prefix on the page after one that ended
    // with it, so its delimited listings are walked with pages that never end on one.
    void expectListingsMatchTheModel(const std::shared_ptr<WdcObjectHttpOptions>& o, bool urlEncoding,
                                     std::set<int> delimitedPageSizes = {1, 2, 3, 1000}) const {
        // std::string compares bytes as unsigned values, the order in which the listings are
        // expected, so the sorted copy serves as the model.
        std::vector<std::string> sorted = kListingKeys;
        std::sort(sorted.begin(), sorted.end());
        // The small sizes cut the eight keys at different places, which exercises the marker after
        // plain keys and after prefixes; 1000 fits everything on one page.
        for (int maxKeys : {1, 2, 3, 1000}) {
            SCOPED_TRACE(maxKeys);
            auto walk = walkV1(o, {}, maxKeys);  // no NextMarker without a delimiter: the last key carries on
            EXPECT_EQ(walk.keys, sorted);
            // A size left out of the set skips the remaining checks of this round, the url-encoded
            // one included.
            if (!delimitedPageSizes.contains(maxKeys)) continue;
            walk = walkV1(o, {{"delimiter", "/"}}, maxKeys);
            EXPECT_EQ(walk.keys, (std::vector<std::string>{"a", "b c", "e\xC3\xA9"}));
            EXPECT_EQ(walk.prefixes, (std::vector<std::string>{"dir/", "z/"}));
            // Below "dir/" the keys "dir/sub/1" and "dir/sub/2" fold into the single prefix
            // "dir/sub/", while "dir/x" and "dir/y&z" have no further slash and stay keys.
            walk = walkV1(o, {{"prefix", "dir/"}, {"delimiter", "/"}}, maxKeys);
            EXPECT_EQ(walk.keys, (std::vector<std::string>{"dir/x", "dir/y&z"}));
            EXPECT_EQ(walk.prefixes, (std::vector<std::string>{"dir/sub/"}));
            // Expects the same plain texts as the walk without encoding, so it passes only if
            // names such as "b c" are decoded after the parse.
            if (urlEncoding) {
                walk = walkV1(o, {{"encoding-type", "url"}, {"delimiter", "/"}}, maxKeys);
                EXPECT_EQ(walk.keys, (std::vector<std::string>{"a", "b c", "e\xC3\xA9"}));
                EXPECT_EQ(walk.prefixes, (std::vector<std::string>{"dir/", "z/"}));
            }
        }
    }

    // Version 2 continues on an opaque token instead of a key, so this walk doesn't use the
    // listing record. It parses the page itself and calls the WdcUtils readers on the root node.
    // Five items at two a page take three pages, well within the limit of 20.
    void expectVersion2Listing(const std::shared_ptr<WdcObjectHttpOptions>& o) const {
        std::vector<std::string> keys, prefixes;
        std::string token;
        for (int page = 0; page < 20; ++page) {
            Query query{{"list-type", "2"}, {"max-keys", "2"}, {"delimiter", "/"}, {"fetch-owner", "true"}};
            if (!token.empty()) query.emplace_back("continuation-token", token);
            std::string body = get(o, WDC_OP_LIST_OBJECTS_V2, query);
            // rapidxml parses in place: it writes into the text, needs a closing zero, and its
            // nodes point into the buffer. The copy must therefore live as long as the document is
            // read, and the untouched body remains for the failure messages.
            std::vector<char> text(body.begin(), body.end());
            text.push_back('\0');
            rapidxml::xml_document<char> doc;
            doc.parse<0>(text.data());
            auto* root = doc.first_node("ListBucketResult");
            ASSERT_NE(root, nullptr) << body;
            auto list = std::make_shared<WdcUtils::SummaryList>();
            ASSERT_TRUE(WdcUtils::getObjectList(root, list)) << body;
            for (const auto& s : *list) {
                keys.push_back(*s->getKey());
                // Version 2 leaves owners out unless asked, hence fetch-owner in the query.
                EXPECT_TRUE(s->getOwnerId() && !s->getOwnerId()->empty());
                EXPECT_GT(s->getLastModified(), 1700000000000);
            }
            auto found = std::make_shared<std::vector<StringPtr>>();
            WdcUtils::getCommonPrefix(root, found);
            for (const auto& p : *found) prefixes.push_back(*p);
            bool truncated = false;
            // The return value tells whether the flag could be read, and the flag itself comes
            // back through the argument; mixing up the two would end the walk early.
            ASSERT_TRUE(WdcUtils::getTruncatedFromXml(root, truncated)) << body;
            if (!truncated) break;
            token = *WdcUtils::getXmlNodeValue(root, "NextContinuationToken");
            // An empty token would be left out of the next query and start the listing again from
            // the first page.
            ASSERT_FALSE(token.empty());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"a", "b c", "e\xC3\xA9"}));
        EXPECT_EQ(prefixes, (std::vector<std::string>{"dir/", "z/"}));
    }

    // Deletes dir/x and a locked object (when the peer can refuse one) in one request.
    void expectMultiDeleteResults(const std::shared_ptr<WdcObjectHttpOptions>& o, bool withLocked,
                                  const std::string& metaPrefix) const {
        // A quiet answer names only the failures, a full one also the deleted objects. The result
        // must be the same in both forms, so getFailedDeleteResult is told which one it reads.
        for (bool quiet : {false, true}) {
            SCOPED_TRACE(quiet);
            // Put again in each round because the round before deleted it.
            put(o, "dir/x", "x");
            // The lock is a metadata header whose prefix depends on the dialect, so the caller
            // passes the prefix. Without the lock both objects are expected to go and the failed
            // list to be empty.
            put(o, "locked", "x",
                withLocked ? std::map<std::string, std::string>{{metaPrefix + "locked", "true"}}
                           : std::map<std::string, std::string>{});
            auto requested = std::make_shared<WdcUtils::SummaryList>();
            for (const char* key : {"dir/x", "locked"}) {
                requested->push_back(std::make_shared<WdoObjectSummary>());
                requested->back()->setKey(lsStr(key));
            }
            auto ctx = std::make_shared<WdoHandleCtx>();
            const auto body = WdcUtils::buildDeleteMultipleObjectsXml(ctx, requested, false, quiet ? "true" : "false");
            // The digest has to be taken over the very bytes that are sent, so both use the same
            // body string.
            auto response = send(o, POST, WDC_OP_DELETE_MULTIPLE_OBJECTS, "", {{"delete", ""}}, *body,
                                 {{"Content-MD5", *WdcKvyUtils::contentMd5(*body)}});
            // The request as a whole succeeds even when an object is refused; the refusal shows
            // only in the answer's body.
            ASSERT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
            std::string answer = *response->getBody();
            std::vector<char> text(answer.begin(), answer.end());
            text.push_back('\0');
            rapidxml::xml_document<char> doc;
            doc.parse<0>(text.data());
            auto* root = doc.first_node("DeleteResult");
            ASSERT_NE(root, nullptr) << answer;
            const auto deleted = WdcUtils::getDeleteResult(root);
            const auto errors = WdcUtils::getDeleteErrors(root);
            std::vector<std::string> failed;
            const auto failedList = WdcUtils::getFailedDeleteResult(requested, deleted, errors, quiet);
            for (const auto& s : *failedList) {
                failed.push_back(*s->getKey());
            }
            EXPECT_EQ(failed, withLocked ? std::vector<std::string>{"locked"} : std::vector<std::string>{}) << answer;
        }
    }
};

}  // namespace

// A string literal can't be a template argument itself, so the script name needs a named array.
inline constexpr char kListingStoreScript[] = "object_store.py";

class WdcListingAnswersEmulatorTest : public wirax::testing::EmulatorSuite<kListingStoreScript> {
protected:
    ListingPeer peer() { return ListingPeer{emulator().endpoint(), "test-ak", "test-sk"}; }
};

TEST_F(WdcListingAnswersEmulatorTest, ListingPagesOfBothDialectsAddUpToTheKeysPut) {
    for (auto [dialect, version] :
         std::vector<std::pair<WdcObjectType, int>>{{WDC_OBJECT_TYPE_KVY, 4}, {WDC_OBJECT_TYPE_S3, 4}}) {
        SCOPED_TRACE(dialect);
        // Starts the second dialect from a fresh store, so objects left by the first can't hide a
        // failed put.
        emulator().reset();
        const auto p = peer();
        const auto o = p.options(dialect, version);
        p.putKeys(o);
        p.expectListingsMatchTheModel(o, true);
        p.expectVersion2Listing(o);
    }
}

TEST_F(WdcListingAnswersEmulatorTest, VersionListingsKeepDocumentOrderAndPageOnTheirMarkers) {
    emulator().reset();
    const auto p = peer();
    const auto o = p.options(WDC_OBJECT_TYPE_KVY, 4);
    p.putKeys(o);
    // The second put gives "a" two versions, and the delete after it, sent without a version id,
    // adds a marker on top instead of removing them. With two versions of "a b" the prefix "a"
    // then matches five entries.
    p.put(o, "a", "second");
    ASSERT_EQ(p.send(o, DELETE, WDC_OP_DELETE_OBJECT, "a", {})->getStatus()->code, 0);
    p.put(o, "a b", "first");
    p.put(o, "a b", "again");
    WdcListObjectsInnerResponse whole;
    ASSERT_TRUE(whole.parseVersionsXml(p.get(o, WDC_OP_LIST_OBJECT_VERSIONS, {{"versions", ""}, {"prefix", "a"}})));
    std::vector<std::string> seen;
    for (const auto& s : *whole.getObjectList()) {
        seen.push_back(*s->getKey() + (s->isDeleteMarker() ? ":marker" : ":version") +
                       (s->isLatest() ? ":latest" : ""));
        EXPECT_FALSE(s->getVersionId()->empty());
        EXPECT_GT(s->getLastModified(), 1700000000000);
    }
    // Newest first within a key; markers and versions interleaved as the answer has them.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:marker:latest", "a:version", "a:version", "a b:version:latest",
                                              "a b:version"}));

    // Two entries a page split the five into 2, 2 and 1. The first page ends in the middle of the
    // history of "a", so the key marker alone couldn't say where to go on.
    std::vector<std::string> paged;
    std::string keyMarker, versionMarker;
    for (int page = 0; page < 20; ++page) {
        Query query{{"versions", ""}, {"prefix", "a"}, {"max-keys", "2"}};
        if (!keyMarker.empty()) {
            query.emplace_back("key-marker", keyMarker);
            // Sent together with the key marker, since a version id marker only has meaning within
            // a key.
            query.emplace_back("version-id-marker", versionMarker);
        }
        WdcListObjectsInnerResponse listing;
        ASSERT_TRUE(listing.parseVersionsXml(p.get(o, WDC_OP_LIST_OBJECT_VERSIONS, query)));
        for (const auto& s : *listing.getObjectList()) paged.push_back(*s->getVersionId());
        if (!listing.isTruncated()) break;
        ASSERT_TRUE(listing.resolveNextMarker());
        keyMarker = *listing.getNextKeyMarker();
        versionMarker = *listing.getNextVersionIdMarker();
    }
    std::vector<std::string> all;
    for (const auto& s : *whole.getObjectList()) all.push_back(*s->getVersionId());
    // Compares version ids because keys repeat; an entry lost or doubled at a page boundary would
    // show up here.
    EXPECT_EQ(paged, all);
}

// Both dialects run against the same store without a reset in between. That works because each
// round puts its two objects anew.
TEST_F(WdcListingAnswersEmulatorTest, MultiDeleteReportsTheObjectsItRefused) {
    emulator().reset();
    const auto p = peer();
    p.expectMultiDeleteResults(p.options(WDC_OBJECT_TYPE_KVY, 4), true, "x-kvy-meta-");
    p.expectMultiDeleteResults(p.options(WDC_OBJECT_TYPE_S3, 4), true, "x-amz-meta-");
}

// Passing the class itself as the argument gives this fixture its own instance of the base
// template, and with it separate static members.
class WdcListingAnswersS3rverTest : public wirax::testing::S3rverSuite<WdcListingAnswersS3rverTest> {
protected:
    ListingPeer peer() {
        // Sets only the first three fields; the bucket keeps its default until the next line
        // replaces it.
        ListingPeer p{server().endpoint(), "S3RVER", "S3RVER"};
        p.bucket = "listing-bucket";
        return p;
    }
};

TEST_F(WdcListingAnswersS3rverTest, ListingPagesAddUpToTheKeysPut) {
    const auto p = peer();
    const auto o = p.options(WDC_OBJECT_TYPE_S3, 4);
    ASSERT_EQ(p.send(o, PUT, WDC_OP_PUT_OBJECT, "", {})->getStatus()->code, 0);  // creates the bucket
    // Has to follow the bucket's creation, as the puts go into it.
    p.putKeys(o);
    // s3rver answers this client's version-2 listings and multi-object deletes with
    // InternalError, so only the version-1 listing is compared here.
    p.expectListingsMatchTheModel(o, false, {3, 1000});
}
