// Directory listings over the flat keys of a bucket against the object-store emulator, in
// both dialects and all three listing requests: every page is read, the directory's prefix
// rules and page size are checked before anything is sent, and a listing whose pages do not
// move on fails instead of going round.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/RequestJournal.h"
#include "testing/cpp/StuckMarkerCases.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

using wirax::testing::callOptions;
using wirax::testing::CallSigner;
using wirax::testing::callStr;

const CallSigner kKvy{WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"};
const CallSigner kS3{WDC_OBJECT_TYPE_S3, 4, "S3 V4"};

// The listing requests a walk can speak.
struct Dialect {
    const char* name;
    bool versions;
    int32_t listType;
};
const std::vector<Dialect> kDialects = {{"ListObjects", false, 1}, {"ListObjectsV2", false, 2}, {"versions", true, 1}};

std::vector<std::string> keysOf(const WdcSummaryList& list) {
    std::vector<std::string> keys;
    for (const auto& s : list) keys.push_back(*s->getKey());
    return keys;
}
std::vector<std::string> textsOf(const WdcPrefixList& list) {
    std::vector<std::string> texts;
    for (const auto& p : list) texts.push_back(*p);
    return texts;
}

}  // namespace

inline constexpr char kDirListingScript[] = "object_store.py";

class WdcDirListingEmulatorTest : public wirax::testing::EmulatorSuite<kDirListingScript> {
protected:
    std::shared_ptr<WdcObjectHttpOptions> options(const CallSigner& signer) {
        return callOptions(emulator().endpoint(), signer);
    }
    void put(const CallSigner& signer, const std::vector<std::string>& keys) {
        for (const auto& key : keys) {
            auto status = wirax::testing::rawPut(options(signer), key, key.ends_with('/') ? "" : "data", {});
            ASSERT_EQ(status->code, 0) << key << ": " << status->toString();
        }
    }
    // Listing requests of the bucket since the journal held `since` requests (a reset would
    // also drop the objects put).
    int listingRequests(size_t since = 0) {
        const auto journal = emulator().journal();
        int n = 0;
        for (size_t i = since; i < journal.size(); ++i) n += journal[i].method == "GET";
        return n;
    }
    size_t journalSize() { return emulator().journal().size(); }
};

// The whole directory, whatever the page size and the listing request: objects and
// sub-directories of the level (or every key below it), in the store's order, the
// directory's own marker included (path listing drops it).
TEST_F(WdcDirListingEmulatorTest, EveryPageOfEveryListingRequestAddsUpToTheDirectory) {
    for (const auto& signer : {kKvy, kS3}) {
        ASSERT_TRUE(emulator().reset());
        put(signer, {"d/", "d/a", "d/b", "d/c", "d/s/x", "d/t/y", "d//z", "d_$folder$", "e"});
        for (const auto& dialect : kDialects) {
            for (int32_t pageSize : {1, 2, 1000}) {
                for (bool flat : {false, true}) {
                    SCOPED_TRACE(std::string(signer.name) + " " + dialect.name + " page " + std::to_string(pageSize) +
                                 (flat ? " flat" : " one level"));
                    WdcListDirInnerCall call(options(signer));
                    call.setBucket(callStr("test-bucket"));
                    call.setPath(callStr("d/"));
                    call.setDelimiter(callStr(flat ? "" : "/"));
                    call.setMaxKeys(pageSize);
                    call.setVersions(dialect.versions);
                    call.setListType(dialect.listType);
                    auto ctx = std::make_shared<WdcStoreHandleCtx>();
                    call.execute(ctx);
                    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
                    const auto& r = *call.getResponse();
                    if (flat) {
                        EXPECT_EQ(keysOf(*r.getObjectList()),
                                  (std::vector<std::string>{"d/", "d//z", "d/a", "d/b", "d/c", "d/s/x", "d/t/y"}));
                        EXPECT_TRUE(r.getCommonPrefix()->empty());
                    } else {
                        EXPECT_EQ(keysOf(*r.getObjectList()), (std::vector<std::string>{"d/", "d/a", "d/b", "d/c"}));
                        EXPECT_EQ(textsOf(*r.getCommonPrefix()), (std::vector<std::string>{"d//", "d/s/", "d/t/"}));
                    }
                }
            }
        }
    }
}

// What is refused before any request, and what a listing of nothing answers in each dialect.
TEST_F(WdcDirListingEmulatorTest, RefusalsAndEmptyListingsPerDialect) {
    struct Case {
        const char* name;
        CallSigner signer;
        std::string path;
        int32_t pageSize;
        int code;
        std::string message;  // a part of it
        bool sends;
    };
    const std::vector<Case> cases = {
        {"prefix without slash", kKvy, "a/b", 100, -1, "directory path should endswith /", false},
        {"page size zero", kKvy, "a/", 0, 1001, "page size must be positive: 0", false},
        {"negative page size", kS3, "a/", -5, 1001, "page size must be positive: -5", false},
        {"nothing under the prefix, Kvy", kKvy, "nope/", 100, 3001, "File not found: nope/ in bucket test-bucket",
         true},
        {"nothing under the prefix, S3", kS3, "nope/", 100, 0, "", true},
        {"empty bucket root, Kvy", kKvy, "", 100, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        WdcListDirInnerCall call(options(c.signer));
        call.setBucket(callStr("test-bucket"));
        call.setPath(callStr(c.path));
        call.setMaxKeys(c.pageSize);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, c.code) << ctx->getStatus()->toString();
        if (!c.message.empty()) {
            EXPECT_NE(ctx->getStatus()->toString().find(c.message), std::string::npos);
        }
        EXPECT_EQ(listingRequests() > 0, c.sends);
        EXPECT_TRUE(call.getResponse()->getObjectList()->empty());
    }
}

// One page at a time: the next positions of each request carry the walk through the
// directory, one page per request, and the last page is not truncated.
TEST_F(WdcDirListingEmulatorTest, PageByPageWalksFollowTheirNextPositions) {
    put(kKvy, {"p/1", "p/2", "p/3", "p/4", "p/5"});
    for (const auto& dialect : kDialects) {
        SCOPED_TRACE(dialect.name);
        std::vector<std::string> seen;
        auto marker = callStr(""), versionMarker = callStr(""), token = callStr("");
        int pages = 0;
        for (bool truncated = true; truncated && pages < 10; ++pages) {
            WdcListDirIteratorInnerCall call(options(kKvy));
            call.setBucket(callStr("test-bucket"));
            call.setPath(callStr("p/"));
            call.setMaxKeys(2);
            call.setVersions(dialect.versions);
            call.setListType(dialect.listType);
            call.setMarker(marker);
            call.setVersionIdMarker(versionMarker);
            call.setContinuationToken(token);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            const auto& page = *call.getResponse();
            for (const auto& key : keysOf(*page.getObjectList())) seen.push_back(key);
            truncated = page.isTruncated();
            marker = page.getNextMarker();
            versionMarker = page.getNextVersionIdMarker();
            token = page.getNextContinuationToken();
            EXPECT_EQ(token->empty(), dialect.listType != 2 || dialect.versions || !truncated);
        }
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(seen, (std::vector<std::string>{"p/1", "p/2", "p/3", "p/4", "p/5"}));
    }
}

// A store whose truncated pages name no new next marker: the walk ends with one failure
// after a few pages instead of looping or starting again.
TEST_F(WdcDirListingEmulatorTest, PagesThatDoNotMoveOnEndTheListingWithAFailure) {
    using wirax::testing::ListingService;
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        put(kKvy, {"m/0", "m/1"});
        const size_t since = journalSize();
        ASSERT_TRUE(emulator().configure(
            wirax::testing::objectStoreMarkerSwitch("test-bucket", "m/", c.markersUnder("m/", "0", "1"))));
        WdcListDirInnerCall call(options(kKvy));
        call.setBucket(callStr("test-bucket"));
        call.setPath(callStr("m/"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        EXPECT_FALSE(ctx->isOk());
        EXPECT_NE(ctx->getStatus()->toString().find(c.says(ListingService::ObjectStore)), std::string::npos)
            << ctx->getStatus()->toString();
        EXPECT_EQ(listingRequests(since), c.pages(ListingService::ObjectStore));
    }
}

// A failing second page ends the listing with its status; the first page's entries stay.
TEST_F(WdcDirListingEmulatorTest, AFailedPageKeepsTheFailureAndThePagesBeforeIt) {
    put(kKvy, {"f/1", "f/2", "f/3"});
    ASSERT_TRUE(emulator().addFault(R"({"method": "GET", "path_regex": "marker=f", "status": 500, "count": -1})"));
    WdcListDirInnerCall call(options(kKvy));
    call.setBucket(callStr("test-bucket"));
    call.setPath(callStr("f/"));
    call.setMaxKeys(2);
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(ctx);
    EXPECT_FALSE(ctx->isOk());
    EXPECT_EQ(keysOf(*call.getResponse()->getObjectList()), (std::vector<std::string>{"f/1", "f/2"}));
}
