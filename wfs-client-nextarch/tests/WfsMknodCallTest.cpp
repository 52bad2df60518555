// The mknod call: what it hands to the output stream it opens, how the options' entries
// override the record, and how a failed open or close ends it; over test streams on a store
// of the namespace emulator, and once through the store's own table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMknodCall.h"
#include "wfs-client-nextarch/tests/TestFileStreams.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wfs_mknod_call_test {

using namespace wfs_test_streams;
using wirax::testing::text;

// Replaces only the stream factory, so option handling, opening, closing and error reporting all
// run as WfsMknodCall has them. What the call did is read afterwards from the journal.
class TestMknodCall : public WfsMknodCall {
public:
    using WfsMknodCall::WfsMknodCall;
    // Shared with the stream the call opens, so the entries can still be read once the call has
    // dropped that stream.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    // newOutputStream copies both failures into the stream, so they have to be set before the call
    // runs. The cases that expect success leave them null.
    std::shared_ptr<WfsStatus> openFailure;
    std::shared_ptr<WfsStatus> closeFailure;

protected:
    std::shared_ptr<WfsFileOutputStream> newOutputStream() override {
        auto stream = std::make_shared<TestOutputStream>(journal);
        stream->openFailure = openFailure;
        stream->closeFailure = closeFailure;
        return stream;
    }
};

class WfsMknodCallTest : public wirax::testing::WfsNamespaceStoreSuite {
protected:
    void SetUp() override {
        WfsNamespaceStoreSuite::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the store would be started on a suite that is not ready.
        if (HasFatalFailure()) {
            return;
        }
        store_ = startStore();
        ASSERT_TRUE(store_);
        meta_ = store_->getMetaOperation();
        ASSERT_TRUE(meta_);
    }

    std::shared_ptr<WdoMknodOptions> options(const std::string& path) {
        auto made = meta_->mknodOptions(store_->createStoreHandleCtx(nullptr));
        made->path = text(path);
        return made;
    }
    // Runs the call; its status comes back through `status`.
    template <class Call>
    bool run(const std::shared_ptr<Call>& call, std::shared_ptr<WdoStatus>& status) {
        // A fresh handle for each run keeps the error of an earlier run from reaching this one,
        // which matters where a test runs two calls in a row.
        auto ctx = store_->createStoreHandleCtx(nullptr);
        store_->perform(ctx, call);
        status = ctx->getStatus();
        return call->result;
    }

    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WdoMetaOperation> meta_;
};

TEST_F(WfsMknodCallTest, OpensInCreateModeAndClosesAtOnce) {
    struct Case {
        const char* name;
        bool createParentField;
        std::map<std::string, std::string> entries;
        const char* expected;
    } cases[] = {
        {"defaults", false, {}, "flag=1 permission=493 createParent=0 replication=1 blockSize=134217728 uuid="},
        {"the entry wins over the field",
         true,
         {{"WDO_CREATE_OPTS_IS_CREATE_PARENT", "false"}},
         "flag=1 permission=493 createParent=0 replication=1 blockSize=134217728 uuid="},
        {"replication and a block size above 32 bits",
         false,
         {{"WDO_CREATE_OPTS_REPLICATION", "3"}, {"WDO_CREATE_OPTS_BLOCKSIZE", "4294967808"}},
         "flag=1 permission=493 createParent=0 replication=3 blockSize=4294967808 uuid="},
        {"a misspelt key changes nothing",
         false,
         {{"WDO_CREATE_OPTS_BLOCK_SIZE", "1"}},
         "flag=1 permission=493 createParent=0 replication=1 blockSize=134217728 uuid="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opts = options("/d/f");
        // The field is set before the entries. In the second case it is true while the entry says
        // "false", and createParent=0 in the journal shows that the entry decides.
        opts->createParent = c.createParentField;
        for (const auto& [key, value] : c.entries) {
            opts->setString(key, value);
        }
        auto call = std::make_shared<TestMknodCall>(opts);
        std::shared_ptr<WdoStatus> status;
        EXPECT_TRUE(run(call, status));
        EXPECT_TRUE(status->isOk());
        const auto entries = call->journal->entries();
        ASSERT_EQ(entries.size(), 2u);
        // Permission 493 is octal 0755. The block size 4294967808 is 2^32 + 512, so a value cut to
        // 32 bits would show up here as 512.
        EXPECT_EQ(entries[0], std::string("out:open /d/f ") + c.expected);
        EXPECT_EQ(entries[1], "out:close");
    }
}

TEST_F(WfsMknodCallTest, FailedOpenOrCloseIsNoSuccess) {
    auto call = std::make_shared<TestMknodCall>(options("/f"));
    call->openFailure = std::make_shared<WfsStatus>(WfsCode::FileAlreadyExists, "already there");
    std::shared_ptr<WdoStatus> status;
    EXPECT_FALSE(run(call, status));
    EXPECT_NE(status->message->find("already there"), std::string::npos) << *status->message;
    // The journal would hold "out:close" if the call closed a stream whose open had failed.
    EXPECT_EQ(call->journal->count("out:close"), 0) << "nothing to close after a failed open";

    // A new call brings an empty journal and no open failure, so this run gets as far as the
    // close.
    call = std::make_shared<TestMknodCall>(options("/f"));
    call->closeFailure = std::make_shared<WfsStatus>(WfsCode::IOError, "lease lost");
    EXPECT_FALSE(run(call, status));
    // The status carries the store's own IOError code, while the client's number 30005 stays
    // visible in the message text.
    EXPECT_EQ(status->code, WdoCode::IOError);
    // The close's own message follows the prefix directly.
    EXPECT_TRUE(status->message->starts_with("WiraxFS close writer failed, internal error:Caused by error 30005"))
        << *status->message;
    EXPECT_TRUE(status->message->ends_with("lease lost")) << *status->message;
}

TEST_F(WfsMknodCallTest, TheStoresTableMakesTheCall) {
    auto ctx = store_->createStoreHandleCtx(nullptr);
    auto call = meta_->mknodCall(ctx, options("/f"));
    // The call is built but not performed here. The cast proves that the store hands out this call
    // type for mknod.
    ASSERT_TRUE(std::dynamic_pointer_cast<WfsMknodCall>(call));
    EXPECT_TRUE(ctx->isOk());
}

}  // namespace wfs_mknod_call_test
