// Directory-wide calls over the flat keys of a bucket against the object-store emulator:
// directory delete, directory copy (object by object and in batch copies) and the two
// content summaries, with their refusals, per-key failures and listings that do not move on.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/RequestJournal.h"
#include "testing/cpp/StuckMarkerCases.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcContentSummaryCalls.h"
#include "wirax-cloud/core/meta/call/WdcCopyDirInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcDeleteDirInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

using wirax::testing::callOptions;
using wirax::testing::CallSigner;
using wirax::testing::callStr;

const CallSigner kDirKvy{WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"};
const CallSigner kDirS3{WDC_OBJECT_TYPE_S3, 4, "S3 V4"};

std::string dirJsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// UTF-8 text: each lead byte followed by its continuation bytes, in the shortest form.
bool isUtf8Text(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

inline constexpr char kDirTasksScript[] = "object_store.py";

class WdcDirTasksEmulatorTest : public wirax::testing::EmulatorSuite<kDirTasksScript> {
protected:
    std::shared_ptr<WdcObjectHttpOptions> options(const CallSigner& signer) {
        return callOptions(emulator().endpoint(), signer);
    }
    // Objects with bodies of `size` zero bytes (sizes by key when given).
    void seed(const std::map<std::string, int64_t>& objects) {
        std::string body = R"({"bucket": "test-bucket", "objects": [)";
        bool first = true;
        for (const auto& [key, size] : objects) {
            body += (first ? "" : ", ") + std::string(R"({"key": )") + dirJsonText(key) + R"(, "size": )" +
                    std::to_string(size) + "}";
            first = false;
        }
        body += "]}";
        auto reply = emulator().request("POST", "/__control/objects", body);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    void seedKeys(const std::vector<std::string>& keys) {
        std::map<std::string, int64_t> objects;
        for (const auto& key : keys) objects[key] = key.ends_with('/') ? 0 : 4;
        seed(objects);
    }
    // Every key of the bucket under `prefix` (latest versions), read with a flat listing.
    std::vector<std::string> keysUnder(const std::string& prefix) {
        WdcListDirInnerCall call(options(kDirS3));
        call.setBucket(callStr("test-bucket"));
        call.setMaxKeys(1000);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        std::vector<std::string> keys;
        for (const auto& s : *call.getResponse()->getObjectList()) {
            if (s->getKey()->starts_with(prefix)) keys.push_back(*s->getKey());
        }
        return keys;
    }
    std::vector<std::string> requestsOf(const std::string& method, const std::string& querySays = "") {
        std::vector<std::string> out;
        for (const auto& entry : emulator().journal()) {
            if (entry.method == method && entry.path.find(querySays) != std::string::npos)
                out.push_back(entry.decodedPath());
        }
        return out;
    }
    std::shared_ptr<WdcStoreHandleCtx> deleteDir(const CallSigner& signer, const std::string& path,
                                                 bool versions = false, int32_t listType = 1) {
        WdcDeleteDirInnerCall call(options(signer));
        call.setBucket(callStr("test-bucket"));
        call.setPath(callStr(path));
        call.setDeleteWithVersions(versions);
        call.setListType(listType);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        return ctx;
    }
};

// Every object below the prefix goes, its marker and deeper keys included, in every listing
// request and both dialects; neighbours that only share the prefix's text stay.
TEST_F(WdcDirTasksEmulatorTest, DirectoryDeleteRemovesEverythingBelowThePrefix) {
    struct Mode {
        const char* name;
        bool versions;
        int32_t listType;
    };
    for (const auto& signer : {kDirKvy, kDirS3}) {
        for (const Mode mode :
             {Mode{"ListObjects", false, 1}, Mode{"ListObjectsV2", false, 2}, Mode{"versions", true, 1}}) {
            SCOPED_TRACE(std::string(signer.name) + " " + mode.name);
            ASSERT_TRUE(emulator().reset());
            std::vector<std::string> keys = {"d/", "d/a", "d/s/", "d/s/x", "d/t/u/v", "dx", "d.txt", "e/f"};
            for (int i = 0; i < 250; ++i) keys.push_back("d/many/" + std::to_string(1000 + i));
            seedKeys(keys);
            auto ctx = deleteDir(signer, "d/", mode.versions, mode.listType);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            EXPECT_EQ(keysUnder(""), (std::vector<std::string>{"d.txt", "dx", "e/f"}));
        }
    }
}

// Refused before anything is sent, and what a prefix of nothing does.
TEST_F(WdcDirTasksEmulatorTest, DirectoryDeleteRefusalsAndEmptyPrefix) {
    ASSERT_TRUE(emulator().reset());
    auto ctx = deleteDir(kDirKvy, "a/b");
    EXPECT_EQ(ctx->getStatus()->code, -1);
    EXPECT_EQ(*ctx->getStatus()->message, "directory path should endswith /");
    EXPECT_TRUE(emulator().journal().empty());
    for (bool versions : {false, true}) {
        ctx = deleteDir(kDirS3, "nothing/", versions);
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    }
    EXPECT_TRUE(requestsOf("POST").empty());
}

// Deletion waits for 100 pages, then deletes after every page: the first multi-object
// delete follows the 100th listing page and carries everything listed so far.
TEST_F(WdcDirTasksEmulatorTest, DirectoryDeleteDefersTheFirstBatchAndThenFollowsEveryPage) {
    ASSERT_TRUE(emulator().reset());
    std::vector<std::string> keys;
    for (int i = 0; i < 10150; ++i) keys.push_back("big/" + std::to_string(100000 + i));
    seedKeys(keys);
    auto ctx = deleteDir(kDirKvy, "big/");
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    std::vector<char> order;  // L: listing page, D: multi-object delete
    for (const auto& entry : emulator().journal()) {
        if (entry.method == "GET") order.push_back('L');
        if (entry.method == "POST" && entry.path.find("delete") != std::string::npos) order.push_back('D');
    }
    const auto firstDelete = std::find(order.begin(), order.end(), 'D');
    ASSERT_NE(firstDelete, order.end());
    EXPECT_EQ(std::count(order.begin(), firstDelete, 'L'), 100);
    // 10,000 keys in the first round (ten requests of 1000), then one request per page.
    EXPECT_EQ(std::count(order.begin(), order.end(), 'D'), 10 + 2);
    EXPECT_TRUE(keysUnder("big/").empty());
}

// A key the multi-object delete refuses is retried alone; a key whose single delete fails
// too is named in the call's failure, and the rest is deleted.
TEST_F(WdcDirTasksEmulatorTest, DirectoryDeleteRetriesRefusedKeysAndReportsTheOnesLeft) {
    for (bool singleFails : {false, true}) {
        SCOPED_TRACE(singleFails ? "single delete fails" : "single delete succeeds");
        ASSERT_TRUE(emulator().reset());
        seedKeys({"r/", "r/a", "r/locked", "r/z"});
        ASSERT_TRUE(emulator().configure(R"({"lock": ["test-bucket", "r/locked"]})"));
        if (singleFails) {
            ASSERT_TRUE(emulator().addFault(
                R"({"method": "DELETE", "path_regex": "r(/|%2F)locked", "status": 403, "count": -1})"));
        }
        auto ctx = deleteDir(kDirKvy, "r/");
        const auto singles = requestsOf("DELETE");
        ASSERT_FALSE(singles.empty());
        for (const auto& single : singles) EXPECT_EQ(single, "/test-bucket/r/locked");
        if (singleFails) {
            EXPECT_FALSE(ctx->isOk());
            EXPECT_NE(ctx->getStatus()->toString().find("r/locked"), std::string::npos) << ctx->getStatus()->toString();
            EXPECT_EQ(keysUnder("r/"), (std::vector<std::string>{"r/locked"}));
        } else {
            EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            EXPECT_TRUE(keysUnder("r/").empty());
        }
    }
}

// The walks that act on what they list end with one failure when a truncated page does not
// move on: nothing is deleted or copied twice and nothing loops.
TEST_F(WdcDirTasksEmulatorTest, WalksThatActStopAtAPageThatDoesNotMoveOn) {
    using wirax::testing::ListingService;
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        for (const char* walk : {"delete", "copy"}) {
            SCOPED_TRACE(std::string(c.name) + " " + walk);
            ASSERT_TRUE(emulator().reset());
            seedKeys({"m/0", "m/1"});
            ASSERT_TRUE(emulator().configure(
                wirax::testing::objectStoreMarkerSwitch("test-bucket", "m/", c.markersUnder("m/", "0", "1"))));
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            if (std::string(walk) == "delete") {
                ctx = deleteDir(kDirKvy, "m/");
            } else {
                WdcCopyDirInnerCall call(options(kDirKvy));
                call.setBucket(callStr("test-bucket"));
                call.setSrcPath(callStr("m/"));
                call.setDstPath(callStr("n/"));
                call.execute(ctx);
            }
            EXPECT_FALSE(ctx->isOk());
            EXPECT_NE(ctx->getStatus()->toString().find(c.says(ListingService::ObjectStore)), std::string::npos)
                << ctx->getStatus()->toString();
            EXPECT_TRUE(requestsOf("POST").empty());
            EXPECT_TRUE(requestsOf("PUT").empty());
        }
    }
}

class WdcDirCopyTest : public WdcDirTasksEmulatorTest {
protected:
    std::shared_ptr<WdcStoreHandleCtx> copyDir(const CallSigner& signer, const std::string& src, const std::string& dst,
                                               int32_t batchSize = 0, int32_t listType = 1,
                                               std::shared_ptr<WdcCopyDirInnerResponse>* response = nullptr) {
        WdcCopyDirInnerCall call(options(signer));
        call.setBucket(callStr("test-bucket"));
        call.setSrcPath(callStr(src));
        call.setDstPath(callStr(dst));
        call.setBatchSize(batchSize);
        call.setListType(listType);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (response) *response = call.getResponse();
        return ctx;
    }
    std::vector<std::string> copies() { return requestsOf("PUT"); }
    std::vector<std::string> batches() { return requestsOf("POST", "copy"); }
};

// Every object of the source, its marker first among them, lands under the destination
// with its relative key, object by object or in batches of any size, in both listing
// requests; the plan names each pair.
TEST_F(WdcDirCopyTest, CopiesEveryObjectBelowTheSourceInEveryMode) {
    struct Mode {
        CallSigner signer;
        int32_t batchSize;
        int32_t listType;
        size_t batchRequests;
    };
    const std::vector<Mode> modes = {{kDirKvy, 0, 1, 0}, {kDirKvy, 0, 2, 0}, {kDirS3, 0, 1, 0},    {kDirS3, 0, 2, 0},
                                     {kDirKvy, 1, 1, 5}, {kDirKvy, 2, 2, 3}, {kDirKvy, 1000, 1, 1}};
    for (const auto& m : modes) {
        SCOPED_TRACE(std::string(m.signer.name) + " batch " + std::to_string(m.batchSize) + " list type " +
                     std::to_string(m.listType));
        ASSERT_TRUE(emulator().reset());
        seedKeys({"s/", "s/a", "s/b/", "s/b/c", "s/é", "sx", "t/old"});
        std::shared_ptr<WdcCopyDirInnerResponse> response;
        auto ctx = copyDir(m.signer, "s/", "t/", m.batchSize, m.listType, &response);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_EQ(keysUnder("t/"), (std::vector<std::string>{"t/", "t/a", "t/b/", "t/b/c", "t/old", "t/é"}));
        EXPECT_EQ(keysUnder("s"), (std::vector<std::string>{"s/", "s/a", "s/b/", "s/b/c", "s/é", "sx"}));
        std::map<std::string, std::string> plan;
        for (const auto& [from, to] : *response->getCopyResultList()) plan[*from] = *to;
        EXPECT_EQ(plan, (std::map<std::string, std::string>{
                            {"s/", "t/"}, {"s/a", "t/a"}, {"s/b/", "t/b/"}, {"s/b/c", "t/b/c"}, {"s/é", "t/é"}}));
        EXPECT_EQ(batches().size(), m.batchRequests);
        EXPECT_EQ(copies().size(), m.batchSize > 0 ? 0u : 5u);
    }
}

// What is refused before any copy, and the copies a call makes without work to do.
TEST_F(WdcDirCopyTest, RefusalsAndCopiesWithoutWork) {
    struct Case {
        const char* name;
        CallSigner signer;
        std::string src, dst;
        int32_t batchSize;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"source without slash", kDirKvy, "s", "t/", 0, -1, "src should endswith /s"},
        {"destination without slash", kDirKvy, "s/", "t", 0, -1, "dst should endswith /"},
        {"batch copy in S3", kDirS3, "s/", "t/", 10, 4001, "Batch copy is not supported by the S3 dialect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        auto ctx = copyDir(c.signer, c.src, c.dst, c.batchSize);
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        EXPECT_EQ(ctx->getStatus()->message ? *ctx->getStatus()->message : "", c.message);
        EXPECT_TRUE(emulator().journal().empty());
    }
    ASSERT_TRUE(emulator().reset());
    seedKeys({"same/", "same/a"});
    EXPECT_TRUE(copyDir(kDirKvy, "empty/", "t/")->isOk());
    EXPECT_TRUE(copyDir(kDirKvy, "same/", "same/")->isOk());
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(batches().empty());
}

// A copy that fails does not stop the others; the call ends with its code and message and
// the response names the failed key.
TEST_F(WdcDirCopyTest, AFailedCopyIsReportedAndTheOthersAreMade) {
    ASSERT_TRUE(emulator().reset());
    seedKeys({"s/a", "s/b", "s/c"});
    ASSERT_TRUE(emulator().addFault(R"({"method": "PUT", "path_regex": "t(/|%2F)b", "status": 403, "count": -1})"));
    std::shared_ptr<WdcCopyDirInnerResponse> response;
    auto ctx = copyDir(kDirKvy, "s/", "t/", 0, 1, &response);
    ASSERT_EQ(response->getFailures().size(), 1u);
    EXPECT_EQ(response->getFailures()[0].key, "s/b");
    EXPECT_NE(ctx->getStatus()->code, 0);
    EXPECT_EQ(ctx->getStatus()->code, response->getFailures()[0].code);
    EXPECT_EQ(*ctx->getStatus()->message, response->getFailures()[0].message);
    EXPECT_EQ(keysUnder("t/"), (std::vector<std::string>{"t/a", "t/c"}));
}

// A batch answer's failed pairs are retried one by one, each to the destination the plan
// gave it: a pair the answer names outside the batch is never copied. A batch request that
// fails as a whole is reported for each of its pairs and not retried.
TEST_F(WdcDirCopyTest, BatchCopyRetriesOnlyItsOwnUnconfirmedPairs) {
    ASSERT_TRUE(emulator().reset());
    seedKeys({"s/a", "s/b", "secret"});
    const std::string answer =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<BatchCopyResult><Success><Object><SourceKey>s/a</SourceKey><TargetKey>t/a</TargetKey><ETag>"e"</ETag>)"
        R"(</Object></Success><Failed><Object><SourceKey>s/b</SourceKey><TargetKey>stolen</TargetKey>)"
        R"(<ErrorStatus>InternalError</ErrorStatus></Object><Object><SourceKey>secret</SourceKey>)"
        R"(<TargetKey>t/secret</TargetKey><ErrorStatus>InternalError</ErrorStatus></Object></Failed>)"
        R"(</BatchCopyResult>)";
    std::string rule = R"({"method": "POST", "path_regex": "copy", "status": 200, "body": )" + dirJsonText(answer) +
                       R"(, "reply_headers": {"Content-Type": "application/xml"}})";
    ASSERT_TRUE(emulator().addFault(rule));
    auto ctx = copyDir(kDirKvy, "s/", "t/", 10);
    EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    // The answer confirmed s/a without copying it (the fault answered for the store), so
    // only s/b is retried, to its planned destination.
    EXPECT_EQ(copies(), (std::vector<std::string>{"/test-bucket/t/b"}));
    EXPECT_EQ(keysUnder(""), (std::vector<std::string>{"s/a", "s/b", "secret", "t/b"}));

    ASSERT_TRUE(emulator().reset());
    seedKeys({"s/a", "s/b", "secret"});
    ASSERT_TRUE(emulator().addFault(R"({"method": "POST", "path_regex": "copy", "status": 500, "count": -1})"));
    std::shared_ptr<WdcCopyDirInnerResponse> response;
    ctx = copyDir(kDirKvy, "s/", "t/", 10, 1, &response);
    EXPECT_FALSE(ctx->isOk());
    EXPECT_EQ(response->getFailures().size(), 2u);
    EXPECT_TRUE(copies().empty());

    ASSERT_TRUE(emulator().reset());
    seedKeys({"s/a", "s/b", "secret"});
    ASSERT_TRUE(emulator().addFault(R"({"method": "POST", "path_regex": "copy", "raw": )" +
                                    dirJsonText("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n<notxml/>") + "}"));
    ctx = copyDir(kDirKvy, "s/", "t/", 10);
    // An answer that confirms nothing leaves every pair to be copied alone, or fails.
    if (ctx->isOk()) {
        EXPECT_EQ(keysUnder("t/"), (std::vector<std::string>{"t/a", "t/b"}));
    } else {
        EXPECT_TRUE(copies().empty());
    }
}

// The split key of two keys, including the carry between neighbouring bytes, bytes above
// 0x7F, and the keys between which nothing fits.
TEST(WdcContentSummarySplitKeyTest, SplitKeysLieBetweenTheirKeysOrAreTheLowerKey) {
    const std::string tail(18, '\x7f');
    struct Case {
        std::string lower, upper, split;
    };
    const std::vector<Case> cases = {
        {"a", "c", "b"},
        {"a", "b", "a?"},
        {"ab", "b", "ap"},
        {"a~~", "b~~", "b>"},
        {"k/a", "k/z", "k/m"},
        {"k/y/", "k/z", "k/yW"},
        {"dir/file1", "dir/" + tail, "dir/r"},
        {"a/b/file0999", "a/b" + tail, "a/bW"},
        {"a/b/file0999", "a/b/" + tail, "a/b/r"},
        {"abc", "abc", "abc"},
        {"ab", "abc", "ab"},
        {"abc", "ab", "abc"},
        {"b", "a", "b"},
        {"", "x", ""},
        // 0xC3 and 0x41 as signed bytes average below the lower key: the lower key itself.
        {"\xc3", "\x41", "\xc3"},
        // Between two characters of UTF-8 text: a mean of text, or none when it is not text.
        {"\xc3\xa9", "\xc3\xbc", "\xc3\xb3"},
        {"\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\xe4\xb8\xad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lower + " | " + c.upper);
        auto lower = callStr(c.lower);
        auto split = WdcGetContentSummaryParallelCall::alphabeticStringAvg(lower, callStr(c.upper));
        EXPECT_EQ(*split, c.split);
        EXPECT_GE(*split, c.lower);
    }
    auto same = callStr("q");
    EXPECT_EQ(WdcGetContentSummaryParallelCall::alphabeticStringAvg(same, callStr("a")), same);
}

// The split counted in the bytes a directory's names use: it lies strictly between its keys
// and, for names of digits, among the digits rather than in the empty bytes above them.
TEST(WdcContentSummarySplitKeyTest, SplitsWithinTheUsedBytesLieAmongTheNames) {
    const std::string tail(18, '\x7f');
    struct Case {
        std::string lower, upper;
        unsigned char low, high;
        std::string split;  // empty: no split
    };
    const std::vector<Case> cases = {
        // The end of a directory of numbered names: half-way through the digits, not at 'X'.
        {"sum/10000999", "sum/" + tail, '0', '9', "sum/550"},
        // A range ending at a neighbouring prefix: inside the names that start "sum/1091".
        {"sum/10910999", "sum/1092", '0', '9', "sum/109154"},
        {"d/0a0f", "d/ffff", '0', 'f', "d/Kcf"},
        {"k/a", "k/z", 'a', 'z', "k/mna"},
        // Nothing made of the used bytes lies between the keys.
        {"x", "x0", '0', '9', ""},
        {"ab", "ab", 'a', 'z', ""},
        {"b", "a", 'a', 'z', ""},
        {"a", "c", 'c', 'a', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lower + " | " + c.upper);
        const auto split = WdcGetContentSummaryParallelCall::splitWithin(c.lower, c.upper, c.low, c.high);
        if (c.split.empty()) {
            EXPECT_EQ(split, nullptr);
            continue;
        }
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(*split, c.split);
        EXPECT_GT(*split, c.lower);
        EXPECT_LT(*split, c.upper);
    }
}

// Keys of UTF-8 text cut within the characters their names use: every split is UTF-8 text
// strictly between its keys (the surrogates, which no text holds, are passed over), or
// there is none.
TEST(WdcContentSummarySplitKeyTest, SplitsOfTextKeysAreTextBetweenThem) {
    const std::string tail(18, '\x7f');
    const std::string e = "\xc3\xa9", u = "\xc3\xbc", zh = "\xe4\xb8\xad", smile = "\xf0\x9f\x98\x80";
    struct Case {
        std::string lower, upper;
        char32_t low, high;
        bool splits;
    };
    const std::vector<Case> cases = {
        {"u/a39", "u/" + tail, U'0', 0x1F600, true},
        {"u/" + e + "1", "u/" + smile, U'0', 0x1F600, true},
        {"u/" + e + "1", "u/" + u + "0", U'0', 0xFC, true},
        {"u/" + zh + "3", "u/" + zh + "9", U'0', U'9', true},
        {"u/" + zh, "u/" + smile, 0x4E2D, 0x1F600, true},
        {"u/" + smile + "7", "u/" + smile + "8", U'0', 0x1F600, true},
        // A key that is no text gives no split.
        {"u/\xc3", "u/" + smile, U'0', 0x1F600, false},
        {"u/" + e, "u/" + e + "0", U'0', U'9', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lower + " | " + c.upper);
        const auto split = WdcGetContentSummaryParallelCall::splitWithin(c.lower, c.upper, c.low, c.high);
        if (!c.splits) {
            EXPECT_EQ(split, nullptr) << *split;
            continue;
        }
        ASSERT_NE(split, nullptr);
        EXPECT_TRUE(isUtf8Text(*split)) << *split;
        EXPECT_GT(*split, c.lower);
        EXPECT_LT(*split, c.upper);
    }
}

namespace {

struct Sums {
    int64_t size = 0, files = 0, dirs = 0;
    bool operator==(const Sums&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sums& s) {
    return out << "size " << s.size << " files " << s.files << " dirs " << s.dirs;
}

// The sums of directory `dir` ("" or "x/") counted straight from the keys: the directory,
// every directory named by a key below it (a marker, or a "/" inside a key), every other
// key as a file; `recursive` off counts only the level's own entries.
Sums countFromKeys(const std::map<std::string, int64_t>& objects, const std::string& dir, bool recursive) {
    Sums sums{0, 0, 1};
    std::set<std::string> dirs;
    for (const auto& [key, size] : objects) {
        if (!key.starts_with(dir) || key == dir) continue;
        const std::string rest = key.substr(dir.size());
        for (size_t at = rest.find('/'); at != std::string::npos; at = rest.find('/', at + 1)) {
            if (recursive || at == rest.find('/')) dirs.insert(rest.substr(0, at + 1));
        }
        if (key.ends_with('/')) continue;
        if (!recursive && rest.find('/') != std::string::npos) continue;
        ++sums.files;
        sums.size += size;
    }
    sums.dirs += static_cast<int64_t>(dirs.size());
    return sums;
}

}  // namespace

class WdcContentSummaryTest : public WdcDirTasksEmulatorTest {
protected:
    // Every listing of the directory t/bad/ fails with the store's error `code`.
    void failListing(const std::string& code) {
        auto reply = emulator().request(
            "POST", "/__control/error",
            R"({"code": ")" + code + R"(", "count": 1000, "method": "GET", "path_regex": "prefix=t%2Fbad%2F"})");
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    template <class Call>
    Sums summary(const std::string& path, int32_t batchSize, bool recursive = true, bool versions = false,
                 std::shared_ptr<WdcStoreHandleCtx>* ctxOut = nullptr, int64_t* requests = nullptr,
                 int32_t listType = 1) {
        Call call(options(kDirKvy));
        call.setBucket(callStr("test-bucket"));
        call.setPath(callStr(path));
        call.setBatchSize(batchSize);
        call.setRecursive(recursive);
        call.setVersions(versions);
        call.setListType(listType);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (ctxOut) {
            *ctxOut = ctx;
        } else {
            EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        }
        if (requests) *requests = call.getResponse()->getListRequests();
        const auto& r = *call.getResponse();
        return {r.getFileSize(), r.getFileCount(), r.getDirectoryCount()};
    }
};

// Random trees, with names that straddle split keys (neighbouring characters, "~", bytes
// above 0x7F, names that are prefixes of others) and sub-directories rolled up across
// pages: the parallel summary at every page size and in both listing requests (ListObjects
// goes on by marker, ListObjectsV2 by continuation token) equals the sequential summary and
// a count made from the keys themselves.
TEST_F(WdcContentSummaryTest, ParallelAndSequentialSummariesEqualACountFromTheKeys) {
    const std::vector<std::string> names = {"a", "b", "ab", "a~", "b~~", "m", "z", "\xc3\xa9", "0", "a0", "~"};
    std::mt19937 random(20261217);
    for (int tree = 0; tree < 4; ++tree) {
        ASSERT_TRUE(emulator().reset());
        std::map<std::string, int64_t> objects;
        objects["r/"] = 0;
        for (int i = 0; i < 60 + tree * 40; ++i) {
            std::string key = "r/";
            const int depth = std::uniform_int_distribution<int>(0, 3)(random);
            for (int d = 0; d < depth; ++d) key += names[random() % names.size()] + "/";
            if (random() % 5 == 0) {
                objects[key] = 0;  // a marker
                continue;
            }
            key += names[random() % names.size()] + std::to_string(random() % 3);
            objects[key] = static_cast<int64_t>(random() % 100);
        }
        objects["r_neighbour"] = 5;
        objects["s/outside"] = 7;
        seed(objects);
        // Every other tree on a store that lists a sub-directory again after a marker inside it.
        ASSERT_TRUE(emulator().configure(tree % 2 ? R"({"relist_prefixes": true})" : R"({"relist_prefixes": false})"));
        for (bool recursive : {true, false}) {
            const Sums expected = countFromKeys(objects, "r/", recursive);
            for (int32_t listType : {1, 2}) {
                for (int32_t batch : {1, 2, 3, 7, 1000}) {
                    SCOPED_TRACE("tree " + std::to_string(tree) + " batch " + std::to_string(batch) +
                                 (recursive ? " recursive" : " one level") + " list type " + std::to_string(listType));
                    EXPECT_EQ(summary<WdcGetContentSummaryParallelCall>("r", batch, recursive, false, nullptr, nullptr,
                                                                        listType),
                              expected);
                    if (recursive) {
                        EXPECT_EQ(summary<WdcGetContentSummaryInnerCall>("r/", batch, true, false, nullptr, nullptr,
                                                                         listType),
                                  expected);
                    }
                }
            }
        }
    }
}

// A large flat directory is cut into ranges: each key is listed once, so the pages asked
// for stay near keys / page size, and the sums are whole.
TEST_F(WdcContentSummaryTest, ParallelSummaryListsEachKeyOnce) {
    ASSERT_TRUE(emulator().reset());
    std::map<std::string, int64_t> objects;
    for (int i = 0; i < 2000; ++i) objects["flat/" + std::to_string(10000 + i * 7)] = 1;
    seed(objects);
    int64_t requests = 0;
    EXPECT_EQ(summary<WdcGetContentSummaryParallelCall>("flat/", 100, true, false, nullptr, &requests),
              (Sums{2000, 2000, 1}));
    // Every range ends in a page that runs past its end or is empty; ranges are disjoint.
    EXPECT_GE(requests, 20);
    EXPECT_LE(requests, 2 * 20 + 40) << "pages were listed more than once";
}

// A flat directory of numbered names, listed by two threads: the ranges are cut among the
// names (not in the bytes above the digits, where a cut-off range holds no key and costs a
// request for nothing), and once the threads are busy a range goes on page by page, so the
// pages asked for stay near keys / page size.
TEST_F(WdcContentSummaryTest, ParallelSummaryOfNumberedNamesAsksForFewEmptyPages) {
    ASSERT_TRUE(emulator().reset());
    std::map<std::string, int64_t> objects;
    for (int i = 0; i < 5000; ++i) objects["n/" + std::to_string(100000 + i)] = 3;
    seed(objects);
    tbb::task_arena two(2);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int64_t requests = 0;
        two.execute([&] {
            EXPECT_EQ(summary<WdcGetContentSummaryParallelCall>("n/", 50, true, false, nullptr, &requests),
                      (Sums{15000, 5000, 1}));
        });
        EXPECT_GE(requests, 100);
        EXPECT_LE(requests, 130);
    }
}

// Names that begin with characters of two, three and four UTF-8 bytes among plain ones: the
// ranges are cut between characters, so every marker and start key sent is UTF-8 text (the
// store refuses, or fails to sign, anything else), and the sums are whole in both listing
// requests.
TEST_F(WdcContentSummaryTest, ParallelSummaryOfNamesBeyondPlainTextSendsTextMarkers) {
    ASSERT_TRUE(emulator().reset());
    std::map<std::string, int64_t> objects;
    for (const std::string first : {"a", "z", "\xc3\xa9", "\xc3\xbc", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"}) {
        for (int i = 0; i < 40; ++i) objects["u/" + first + std::to_string(i)] = 2;
    }
    seed(objects);
    for (int32_t listType : {1, 2}) {
        for (int32_t batch : {3, 10}) {
            SCOPED_TRACE("list type " + std::to_string(listType) + " batch " + std::to_string(batch));
            const size_t since = emulator().journal().size();
            EXPECT_EQ(summary<WdcGetContentSummaryParallelCall>("u", batch, true, false, nullptr, nullptr, listType),
                      (Sums{480, 240, 1}));
            const auto journal = emulator().journal();
            size_t positions = 0;
            for (size_t i = since; i < journal.size(); ++i) {
                for (const char* name : {"marker", "start-after"}) {
                    const auto value = journal[i].queryValue(name);
                    if (!value) continue;
                    ++positions;
                    const auto marker = wirax::testing::percentDecoded(*value);
                    EXPECT_TRUE(isUtf8Text(marker)) << name << " is no UTF-8 text: " << *value;
                }
            }
            EXPECT_GT(positions, 0u) << "the directory was cut into ranges";
        }
    }
}

// A directory whose pages after the first fail in every range it was cut into is one
// failure: the status names it once, with no count of further failures.
TEST_F(WdcContentSummaryTest, ADirectoryThatFailsInSeveralRangesIsOneFailure) {
    for (int32_t listType : {1, 2}) {
        SCOPED_TRACE("list type " + std::to_string(listType));
        ASSERT_TRUE(emulator().reset());
        std::map<std::string, int64_t> objects;
        for (int i = 0; i < 400; ++i) objects["t/bad/" + std::to_string(1000 + i)] = 1;
        objects["t/x"] = 5;
        seed(objects);
        // Every page that starts after a key of the directory, whichever range asks for it.
        const std::string later =
            listType == 2 ? "(continuation-token|start-after)=t%2Fbad%2F[^&]" : "marker=t%2Fbad%2F[^&]";
        auto reply = emulator().request(
            "POST", "/__control/error",
            R"({"code": "AccessDenied", "count": 1000, "method": "GET", "path_regex": ")" + later + R"("})");
        ASSERT_EQ(reply.status, 200) << reply.body;
        std::shared_ptr<WdcStoreHandleCtx> ctx;
        summary<WdcGetContentSummaryParallelCall>("t", 100, true, false, &ctx, nullptr, listType);
        ASSERT_FALSE(ctx->isOk());
        const auto message = *ctx->getStatus()->message;
        EXPECT_TRUE(message.ends_with(" on t/bad/")) << message;
        EXPECT_EQ(message.find("more failures"), std::string::npos) << message;
    }
}

// Keys that fall on the split keys themselves: after the page "k/a" the rest of the level is
// cut at "k/p", and after "k/q" at "k/x"; each such key is counted once, by the first half,
// and a sub-directory the store lists again after a marker inside it is counted once.
TEST_F(WdcContentSummaryTest, KeysOnTheSplitKeysAreCountedOnce) {
    ASSERT_TRUE(emulator().reset());
    seed({{"k/a", 1}, {"k/p", 10}, {"k/q", 100}, {"k/x", 1000}, {"k/x/", 0}, {"k/x/y", 10000}, {"k/z", 100000}});
    for (int32_t batch : {1, 2}) {
        SCOPED_TRACE(batch);
        // A store that lists "k/x/" again after the marker "k/x/y" or "k/x/".
        ASSERT_TRUE(emulator().configure(R"({"relist_prefixes": true})"));
        EXPECT_EQ(summary<WdcGetContentSummaryParallelCall>("k", batch), (Sums{111111, 6, 2}));
        EXPECT_EQ(summary<WdcGetContentSummaryInnerCall>("k", batch), (Sums{111111, 6, 2}));
    }
}

// Versions count one each, in both summaries.
TEST_F(WdcContentSummaryTest, EveryVersionCounts) {
    ASSERT_TRUE(emulator().reset());
    for (int round = 0; round < 3; ++round) {
        for (const char* key : {"v/a", "v/b", "v/d/c"}) {
            ASSERT_EQ(wirax::testing::rawPut(options(kDirKvy), key, "xy", {})->code, 0);
        }
    }
    for (int32_t batch : {1, 2, 1000}) {
        SCOPED_TRACE(batch);
        EXPECT_EQ(summary<WdcGetContentSummaryParallelCall>("v", batch, true, true), (Sums{18, 9, 2}));
        EXPECT_EQ(summary<WdcGetContentSummaryInnerCall>("v", batch, true, true), (Sums{18, 9, 2}));
    }
}

// A file, a missing path, an empty directory; a sub-directory that cannot be listed fails
// the call with its message and " on " the directory, the other sums staying; a directory
// that is not found while summing is only logged.
TEST_F(WdcContentSummaryTest, PathsOfEveryKindAndListingFailures) {
    ASSERT_TRUE(emulator().reset());
    seed({{"f", 9}, {"e/", 0}, {"t/x", 5}, {"t/d/y", 7}, {"t/d/", 0}, {"t/bad/z", 1}});
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        auto run = [&](const std::string& path, std::shared_ptr<WdcStoreHandleCtx>* ctx) {
            return parallel ? summary<WdcGetContentSummaryParallelCall>(path, 1000, true, false, ctx)
                            : summary<WdcGetContentSummaryInnerCall>(path, 1000, true, false, ctx);
        };
        std::shared_ptr<WdcStoreHandleCtx> ctx;
        EXPECT_EQ(run("f", &ctx), (Sums{9, 1, 0}));
        EXPECT_TRUE(ctx->isOk());
        EXPECT_EQ(run("missing", &ctx), (Sums{0, 0, 0}));
        EXPECT_EQ(ctx->getStatus()->code, 3001);
        EXPECT_EQ(run("e", &ctx), (Sums{0, 0, 1}));
        EXPECT_TRUE(ctx->isOk());
        EXPECT_EQ(run("t", &ctx), (Sums{13, 3, 3}));
        EXPECT_TRUE(ctx->isOk());

        failListing("AccessDenied");
        EXPECT_EQ(run("t", &ctx), (Sums{12, 2, 3}));
        EXPECT_NE(ctx->getStatus()->code, 0);
        EXPECT_TRUE(ctx->getStatus()->message->ends_with(" on t/bad/")) << ctx->getStatus()->toString();
        ASSERT_TRUE(emulator().reset());
        seed({{"f", 9}, {"e/", 0}, {"t/x", 5}, {"t/d/y", 7}, {"t/d/", 0}, {"t/bad/z", 1}});

        failListing("NoSuchKey");
        EXPECT_EQ(run("t", &ctx), (Sums{12, 2, 3}));
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        ASSERT_TRUE(emulator().reset());
        seed({{"f", 9}, {"e/", 0}, {"t/x", 5}, {"t/d/y", 7}, {"t/d/", 0}, {"t/bad/z", 1}});
    }
}
