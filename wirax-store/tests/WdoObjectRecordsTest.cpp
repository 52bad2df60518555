/*
 * Checks the plain value records of the store: object summaries, multipart upload entries, QBX
 * options and atomic rename settings. Each test builds a record, sets a few fields and compares
 * what the getters and predicates derive from them. Text goes in as shared strings, so a null
 * pointer and an empty string are separate inputs, and several case tables try both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wirax-store/core/WdoAtomicRenameInfo.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoQbxOptions.h"

namespace {

// Maps a null literal to a null pointer, so that a case table can hold an absent string next to an
// empty one.
std::shared_ptr<std::string> objectRecordsStr(const char* text) {
    return text ? std::make_shared<std::string>(text) : nullptr;
}

TEST(WdoObjectSummaryTest, AFreshSummaryIsTheLatestPlainEntry) {
    WdoObjectSummary summary;
    EXPECT_TRUE(summary.isLatest());
    EXPECT_FALSE(summary.isDeleteMarker());
    EXPECT_EQ(summary.getRestoreStatus(), WDO_RESTORE_STATUS_UNKNOWN);
    EXPECT_EQ(summary.getSize(), 0);
    EXPECT_EQ(summary.getLastModified(), 0);
    EXPECT_EQ(summary.getKey(), nullptr);
    EXPECT_FALSE(summary.isDir());
    EXPECT_FALSE(summary.isSymlink());
    EXPECT_FALSE(summary.isRestoreStarted());
}

TEST(WdoObjectSummaryTest, ADirectoryIsAnEmptyKeyEndingInASlash) {
    struct Case {
        const char* key;
        int64_t size;
        bool dir;
    };
    // Both conditions have to hold: "a/b/" with size 0 is a directory, the same key with size 5 is
    // not, and neither is "a/b" with size 0.
    const Case cases[] = {
        {"a/b/", 0, true}, {"a/b/", 5, false}, {"a/b", 0, false}, {"", 0, false}, {nullptr, 0, false}, {"/", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "<null>");
        WdoObjectSummary summary;
        summary.setKey(objectRecordsStr(c.key));
        summary.setSize(c.size);
        EXPECT_EQ(summary.isDir(), c.dir);
    }
}

TEST(WdoObjectSummaryTest, OnlyTheExactTypeSymlinkIsALink) {
    // The first element fixes the pair type as const char* and bool, and the braced entries
    // convert to it.
    for (auto [type, link] : {std::pair{"Symlink", true},
                              {"Symlinks", false},
                              {"symlink", false},
                              {"Normal", false},
                              {static_cast<const char*>(nullptr), false}}) {
        SCOPED_TRACE(type ? type : "<null>");
        WdoObjectSummary summary;
        summary.setType(objectRecordsStr(type));
        EXPECT_EQ(summary.isSymlink(), link);
    }
}

TEST(WdoObjectSummaryTest, RestorePredicatesFollowTheState) {
    struct Case {
        int status;
        bool restoring, completed, started;
    };
    // Restoring means exactly 1 and completed exactly 2, while started is true for 1, 2 and also
    // 7, a state that matches neither of the other two.
    for (const Case& c : {Case{0, false, false, false}, Case{1, true, false, true}, Case{2, false, true, true},
                          Case{7, false, false, true}}) {
        SCOPED_TRACE(c.status);
        WdoObjectSummary summary;
        summary.setRestoreStatus(c.status);
        EXPECT_EQ(summary.isRestoring(), c.restoring);
        EXPECT_EQ(summary.isRestoreCompleted(), c.completed);
        EXPECT_EQ(summary.isRestoreStarted(), c.started);
    }
}

TEST(WdoObjectListPartResultTest, StartsEmptyAndSharesWhatItIsGiven) {
    WdoObjectListPartResult part;
    EXPECT_EQ(part.getUploadId(), nullptr);
    EXPECT_EQ(part.getInitiated(), nullptr);
    auto id = objectRecordsStr("upload-1");
    part.setUploadId(id);
    // Compares pointers, not text: the record hands back the very string object it was given.
    EXPECT_EQ(part.getUploadId(), id);
}

TEST(WdoQbxOptionsTest, TheInstanceIsTheFirstLabelOfAnHttpEndpointsHost) {
    struct Case {
        const char* endpoint;
        const char* instance;
    };
    // An endpoint that names no instance gives an empty string. For the first row the scheme is
    // dropped and the host cut at its first dot, which leaves "inst".
    const Case cases[] = {
        {"https://inst.cn-east.qbx.example.com", "inst"},
        {"http://inst.cn-east.qbx.example.com", "inst"},
        {"inst.cn-east.qbx.example.com", ""},        // no scheme
        {"", ""},                                    // empty
        {nullptr, ""},                               // absent
        {"https://inst.cn-east.example.com x", ""},  // a blank after the host
        {"ftp://inst.cn-east.qbx.example.com", ""},  // another scheme
        // A host without a dot names no instance (not "a", its first characters).
        {"http://abc", ""},
        {"https://instance", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint ? c.endpoint : "<null>");
        WdoQbxOptions options(objectRecordsStr(c.endpoint), objectRecordsStr("locks"), nullptr);
        // Fatal, because the next check dereferences the pointer.
        ASSERT_NE(options.getInstance(), nullptr);
        EXPECT_EQ(*options.getInstance(), c.instance);
        EXPECT_EQ(*options.getTableName(), "locks");
    }
}

TEST(WdoQbxOptionsTest, ANewEndpointKeepsTheDerivedInstance) {
    WdoQbxOptions options(objectRecordsStr("https://one.example.com"), nullptr, nullptr);
    options.setEndpoint(objectRecordsStr("https://two.example.com"));
    // The instance is derived in the constructor only, so it still reads "one" after the endpoint
    // has moved to "two".
    EXPECT_EQ(*options.getInstance(), "one");
    EXPECT_EQ(*options.getEndpoint(), "https://two.example.com");
}

TEST(WdoAtomicRenameInfoTest, DefaultIsUnguardedWithAHundredSecondTimeout) {
    WdoAtomicRenameInfo info;
    EXPECT_EQ(info.getAtomicType(), WdoAtomicRenameType::kNone);
    EXPECT_EQ(info.getQbxOptions(), nullptr);
    EXPECT_EQ(info.getLockTimeout(), 100000);

    auto qbx = std::make_shared<WdoQbxOptions>(objectRecordsStr("https://inst.example.com"), nullptr, nullptr);
    WdoAtomicRenameInfo guarded(WdoAtomicRenameType::kQbx, qbx, 5000);
    // Pins the numeric value of the enumerator, not just its name.
    EXPECT_EQ(static_cast<int32_t>(guarded.getAtomicType()), 1);
    EXPECT_EQ(guarded.getQbxOptions(), qbx);
    EXPECT_EQ(guarded.getLockTimeout(), 5000);
}

}  // namespace
