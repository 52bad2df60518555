/*
 * Checks a set that stores capability ids with their names, the list of all known ids, and the
 * store context that answers capability questions from such a set. The set tests watch ids and
 * text apart, since hasCapOf() and size() look at the ids present while toString() prints names.
 * The context test follows the order a derived class has to keep: construct with the URI text,
 * call init(), and then ask for the parsed URI or a capability.
 */
#include "wirax-store/core/WdoStoreCapSet.h"

#include <gtest/gtest.h>

#include <set>

#include "wirax-store/core/WdoOperationCap.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStoreContext.h"

namespace {

TEST(WdoStoreCapSetTest, IdsAboveTheBoundAreIgnored) {
    WdoStoreCapSet caps;
    // 0x5000A is the largest id taken, so 0x5000B is out by one. A refused id raises no error and
    // leaves neither an id nor a name behind.
    caps.setCap(0x5000B, "too large");
    caps.setCap(-1, "negative");
    EXPECT_EQ(caps.size(), 0u);
    EXPECT_FALSE(caps.hasCapOf(0x5000B));
    EXPECT_FALSE(caps.hasCapOf(-1));
    EXPECT_EQ(caps.toString(), "");

    caps.setCap(0x5000A, "largest");
    EXPECT_TRUE(caps.hasCapOf(0x5000A));
}

TEST(WdoStoreCapSetTest, ASecondNameReplacesTheFirst) {
    WdoStoreCapSet caps;
    caps.setCap(WDO_OPERATION_CAP_MKDIR, "first");
    caps.setCap(WDO_OPERATION_CAP_MKDIR, "second");
    EXPECT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps.toString(), "second\n");
}

TEST(WdoStoreCapSetTest, TextListsNamesInIdOrderEvenAfterClear) {
    WdoStoreCapSet caps;
    caps.setCap(WDO_OPERATION_CAP_OPEN, "WDO_OPERATION_CAP_OPEN");
    caps.setCap(WDO_OPERATION_CAP_MKDIR, "WDO_OPERATION_CAP_MKDIR");
    EXPECT_EQ(caps.toString(), "WDO_OPERATION_CAP_MKDIR\nWDO_OPERATION_CAP_OPEN\n");
    caps.clear();
    EXPECT_EQ(caps.size(), 0u);
    EXPECT_FALSE(caps.hasCapOf(WDO_OPERATION_CAP_MKDIR));
    // clear() removes the ids but keeps the names, so the text cannot be used to tell which
    // capabilities are present.
    EXPECT_EQ(caps.toString(), "WDO_OPERATION_CAP_MKDIR\nWDO_OPERATION_CAP_OPEN\n");
}

TEST(WdoStoreCapSetTest, MergingTakesTheOthersNames) {
    WdoStoreCapSet a;
    WdoStoreCapSet b;
    a.setCap(0x10001, "a-name");
    a.setCap(0x20001, "only-a");
    b.setCap(0x10001, "b-name");
    b.setCap(0x30001, "only-b");
    // Id 0x10001 is in both sets and counts once, with the name from b; the ids held by one side
    // bring the size to 3.
    a |= b;
    EXPECT_EQ(a.size(), 3u);
    EXPECT_TRUE(a.hasCapOf(0x30001));
    EXPECT_EQ(a.toString(), "b-name\nonly-a\nonly-b\n");
}

TEST(WdoOperationCapTest, IdsAreGroupedAndNamed) {
    struct Case {
        int id;
        const char* name;
    };
    // An id is a group base plus an offset: 0x301F6 is 0x30000 + 502. The base alone, such as
    // 0x10000, has no name.
    const Case cases[] = {
        {0x10001, "WDO_OPERATION_CAP_MKDIR"},
        {0x10000 + 801, "WDO_OPERATION_CAP_BATCH_JOB"},
        {0x10000 + 713, "WDO_OPERATION_CAP_CHECK_STORAGE_POLICY"},
        {0x20000 + 11, "WDO_OPERATION_CAP_OPEN_WITH_CREATE_ONLY_PARENT_EXIST"},
        {0x20000 + 501, "WDO_OPERATION_CAP_GET_FINALIZE_REPLY"},
        {0x301F6, "WDO_OPERATION_CAP_HEAD_OBJECT"},
        {0x30000 + 1100, "WDO_OPERATION_CAP_RESTORE_OBJECT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(wdoOperationCapName(c.id), nullptr);
        EXPECT_STREQ(wdoOperationCapName(c.id), c.name);
    }
    EXPECT_EQ(wdoOperationCapName(0x10000), nullptr);
    EXPECT_EQ(static_cast<int>(WDO_OPERATION_CAP_OPEN_WITH_APPEND), 0x20004);

    std::set<int> ids;
// The list macro applies this to its entries. A repeated id would collapse in the set and lower
// the count, and a new capability means raising the 100 below.
#define WDO_CAP_TEST_COLLECT(name, id) ids.insert(id);
    WDO_OPERATION_CAP_LIST(WDO_CAP_TEST_COLLECT)
#undef WDO_CAP_TEST_COLLECT
    EXPECT_EQ(ids.size(), 100u) << "one hundred distinct capability ids";
    for (int id : ids) {
        // The cast turns a negative id into a huge value, so it would fail this check too.
        EXPECT_LE(static_cast<uint32_t>(id), WdoStoreCapSet::kMaxCapId);
    }
}

class CapTestStoreContext : public WdoStoreContext {
public:
    using WdoStoreContext::WdoStoreContext;
    // The base constructor leaves uri null, so it has to be created here before resolveUri() or a
    // test can use it.
    void init(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<WdoLoginUser>) override {
        uri = std::make_shared<WdoPath>(uriText);
        uri->init(nullptr);
        capabilities->setCap(WDO_OPERATION_CAP_MKDIR, wdoOperationCapName(WDO_OPERATION_CAP_MKDIR));
    }
    bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx>, int capability, std::shared_ptr<std::string>) override {
        return capabilities->hasCapOf(capability);
    }
    void destroy(std::shared_ptr<WdoStoreHandleCtx>) override {}
    std::shared_ptr<WdoPath> resolveUri(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<std::string>) override {
        return uri;
    }
};

TEST(WdoStoreContextTest, KeepsTheUriTextUntilTheDerivedInitParsesIt) {
    auto text = std::make_shared<std::string>("kvy://bucket/");
    CapTestStoreContext context(nullptr, text);
    // Comparing the pointers shows that the context shares the caller's string.
    EXPECT_EQ(context.uriText, text);
    EXPECT_FALSE(context.uri);
    ASSERT_TRUE(context.capabilities);
    EXPECT_EQ(context.capabilities->size(), 0u);

    context.init(nullptr, nullptr);
    ASSERT_TRUE(context.uri);
    EXPECT_EQ(*context.uri->bucket, "bucket");
    EXPECT_TRUE(context.hasCapOf(nullptr, WDO_OPERATION_CAP_MKDIR, nullptr));
    EXPECT_FALSE(context.hasCapOf(nullptr, WDO_OPERATION_CAP_REMOVE, nullptr));
}

}  // namespace
