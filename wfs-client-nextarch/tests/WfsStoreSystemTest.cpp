// A file-system store made from a URI and a configuration through the store repository,
// initialised against the namespace service emulator: identity, access info, capabilities,
// failures as store-layer statuses, per-request options and symbolic-link resolution.
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreOperation.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientRepository.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

// A named array with static storage, because a string literal cannot be a template argument of the
// fixture's base class.
constexpr char kStoreNamespaceScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;
StringPtr sysStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Gives every test a freshly reset emulator, while the stores themselves outlive the test in the
// process-wide repository. A test that counts requests or needs a fresh start must therefore add a
// configuration key of its own; a plain config() may return a store that an earlier test started.
// The usual path is config() to build the settings, store() to start or find the store, then calls
// on its context with a handle made by the store.
class WfsStoreSystemTest : public wirax::testing::EmulatorSuite<kStoreNamespaceScript> {
protected:
    void SetUp() override {
        // Comes before any store is requested, and runs again for each test in the same process.
        WfsBuiltinKinds::registerAll();
        EmulatorSuite::SetUp();
        // The request counts asserted by the tests rely on this reset. A failed ASSERT in SetUp
        // also keeps the test body from running.
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        // The later tests expect these two values back: the data URI as the place of the block
        // store, the uid in the namespace info and in the credential provider's endpoint.
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/access",
                               R"({"accessInfo": {"dataUri": "kvy://blocks.data/", "uid": "u-7"}})")
                      .status,
                  200);
    }

    // The namespace becomes the first label of the URI's host and the emulator's endpoint the
    // rest; the store takes its bucket and endpoint from there.
    std::shared_ptr<WdoStoreConfig> config(const std::map<std::string, std::string>& extra = {},
                                           const std::string& user = "alice", const std::string& ns = "ns1") {
        auto c = std::make_shared<WfsStoreConfig>();
        c->storeUri = sysStr("tqr://" + ns + "." + emulator().endpoint() + "/");
        c->loginUser = std::make_shared<WdoLoginUser>(sysStr(user));
        c->setString("fs.tqr.accessKeyId", "test-ak");
        c->setString("fs.tqr.accessKeySecret", "test-sk");
        c->setString("fs.tqr.second.level.domain.enable", "true");
        c->setString("fs.tqr.region", "cn-test");
        c->setString("fs.tqr.tmp.data.cleaner.enable", "false");
        c->setString("fs.tqr.upload.async.enable", "false");
        c->setString("fs.tqr.download.async.enable", "false");
        c->setString("fs.tqr.data.accessKeyId", "data-ak");
        // Applied last, so a test can override any default above, for example blank the access key
        // by passing an empty value.
        for (const auto& [k, v] : extra) c->setString(k, v);
        return c;
    }

    // The default handle is created anew for each call. Pass one explicitly to read why a start
    // failed, because the result is null both when no store was made and when the store is of
    // another type.
    std::shared_ptr<WfsStoreSystem> store(const std::shared_ptr<WdoStoreConfig>& c,
                                          std::shared_ptr<WdoHandleCtx> ctx = std::make_shared<WdoHandleCtx>()) {
        auto s = WdoStoreService::getInstance()->getRepository()->getStore(ctx, c);
        return std::dynamic_pointer_cast<WfsStoreSystem>(s);
    }

    void addInodes(const std::string& json) {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }

    int rpcCount(const std::string& type) {
        auto reply = emulator().request("GET", "/__control/rpcs");
        // The type goes into the pattern unescaped, so it must be a plain name. A type that the
        // reply does not list counts as 0.
        const std::regex count("\"" + type + "\": (\\d+)");
        std::smatch m;
        return std::regex_search(reply.body, m, count) ? std::stoi(m[1]) : 0;
    }
};

// The object store of the namespace's data cleans temporary files as the namespace store is
// told to: with the cleaner off here it starts no cleaner thread either, unless its own key
// says otherwise.
TEST_F(WfsStoreSystemTest, TheDataObjectStoreFollowsTheTemporaryFileCleanerSetting) {
    static int run = 0;
    struct Case {
        std::map<std::string, std::string> keys;
        const char* expected;  // the data object store's value; nullptr: none set (its default)
    };
    // With the cleaner off, the setting is handed on as "0". A key set for the object store itself
    // wins and keeps its own text, "true". With the cleaner on, nothing is handed on.
    const Case cases[] = {
        {{{"fs.tqr.tmp.data.cleaner.enable", "false"}}, "0"},
        {{{"fs.tqr.tmp.data.cleaner.enable", "false"}, {"fs.kvy.tmp.data.cleaner.enable", "true"}}, "true"},
        {{{"fs.tqr.tmp.data.cleaner.enable", "true"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        auto keys = c.keys;
        // Makes each configuration new, also when the test is repeated in one process, so that
        // every case starts a store instead of finding an old one.
        keys["test.cleaner.run"] = std::to_string(++run);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto s = store(config(keys), ctx);
        ASSERT_TRUE(s) << (ctx->getStatus()->message ? *ctx->getStatus()->message : "");
        auto handle = std::make_shared<WfsStoreHandleCtx>();
        auto objects = s->getWfsStoreContext()->getWdcStoreConfig(handle, nullptr);
        ASSERT_TRUE(objects);
        const auto& all = objects->getAll();
        // Looks in the raw map, since a getter with a default could not tell a missing key from
        // one set to the default value.
        const auto found = all.find("fs.kvy.tmp.data.cleaner.enable");
        if (c.expected == nullptr) {
            EXPECT_EQ(found, all.end());
        } else {
            ASSERT_NE(found, all.end());
            EXPECT_EQ(found->second, c.expected);
        }
    }
}

TEST_F(WfsStoreSystemTest, StoreStartsAgainstTheServiceAndIsShared) {
    // Stores are kept for the process, one per configuration: a key of this run's own makes
    // the configuration one no other test (nor an earlier run of this one) has started.
    static int run = 0;
    const std::map<std::string, std::string> own{{"test.run", std::to_string(++run)}};
    auto other = own;
    // No store setting is involved; the key only shows that any difference in the configuration
    // separates stores.
    other["unrelated.key"] = "1";
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto s = store(config(own), ctx);
    ASSERT_TRUE(s) << (ctx->getStatus()->message ? *ctx->getStatus()->message : "");
    auto context = s->getWfsStoreContext();
    ASSERT_TRUE(context->isConnected());
    EXPECT_TRUE(context->isWdofs());
    // Both come from the URI's host: "ns1" is the part before the first dot, the emulator's
    // endpoint everything after it.
    EXPECT_EQ(*context->getBucket(), "ns1");
    EXPECT_EQ(*context->getEndpoint(), emulator().endpoint());
    EXPECT_EQ(*context->getNamespaceInfo()->dataUri, "kvy://blocks.data/");
    EXPECT_EQ(*context->getNamespaceInfo()->uid, "u-7");
    // The store's own endpoint is the object-store endpoint unless "data.endpoint" names one.
    EXPECT_EQ(*context->getNamespaceInfo()->dataEndpoint, emulator().endpoint());
    EXPECT_EQ(*context->getWorkingDir(), "/user/alice");
    EXPECT_EQ(context->getSignerVersion(), 4);
    EXPECT_TRUE(std::regex_match(*context->getClientName(), std::regex("H[0-9.]+s[0-9]+r[0-9]+p[0-9]+t[0-9]+")));
    EXPECT_EQ(rpcCount("getNamespaceAccessInfo"), 1);
    // The store's one block store, on the data URI of the access info; a second one is refused.
    auto blocks = context->getBackendService();
    ASSERT_TRUE(blocks);
    // Only the first label of the data URI's host is the bucket: "blocks.data" gives "blocks", and
    // the location is appended to it.
    EXPECT_EQ(*blocks->getKvyFullPath("loc/7", false), "kvy://blocks/loc/7");
    EXPECT_EQ(*blocks->getKvyBackend()->getEndpoint(), emulator().endpoint());
    auto again = std::make_shared<WfsStoreHandleCtx>();
    context->initBackendService(again);
    EXPECT_EQ(again->getWfsStatus()->getCode(), WfsCode::Corruption);
    EXPECT_EQ(again->getWfsStatus()->getMessage(), "Cloud backend has been initialized");
    // The refused call must leave the first block store in place, hence the comparison of
    // pointers.
    EXPECT_EQ(context->getBackendService(), blocks);

    // Equal configurations share the store; any other value of any key makes another one.
    EXPECT_EQ(store(config(own)), s);
    EXPECT_NE(store(config(other)), s);
    EXPECT_NE(store(config(own, "bob")), s);
    // Three stores were started: the first, the one with the extra key and the one for bob. The
    // lookup with an equal configuration sent no request.
    EXPECT_EQ(rpcCount("getNamespaceAccessInfo"), 3);
}

TEST_F(WfsStoreSystemTest, StartFailuresReachTheCallerAsStoreStatuses) {
    struct Case {
        std::map<std::string, std::string> extra;
        std::string user;
        int code;
        std::string message;
    };
    // The failures take two routes. Credential and configuration errors already carry store-layer
    // codes and keep their text as it is, while the missing user starts as file-system code 30005
    // and arrives as 3005 with the "Caused by error" prefix. An empty expected message means that
    // only the code is compared.
    const Case cases[] = {
        {{{"fs.tqr.accessKeyId", ""}, {"fs.tqr.accessKeySecret", ""}}, "alice", 1001, "Init credential failed"},
        {{{"fs.tqr.retry.count", "x"}}, "alice", 1008, ""},
        {{{"fs.tqr.default.blocksize", "100"}},
         "alice",
         1008,
         "Invalid configure item: \"fs.tqr.default.blocksize\", value: 100, expected a value from 512 to "
         "9223372036854775807."},
        {{}, "", 3005, "Caused by error 30005: IO error: request.user or request.token must be set properly"},
    };
    for (const auto& c : cases) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        // A failed start must give null, not a store that is only partly set up.
        EXPECT_FALSE(store(config(c.extra, c.user), ctx)) << c.code;
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(*ctx->getStatus()->message, c.message);
        }
    }
    // No endpoint in the URI and none configured.
    auto noEndpoint = config();
    // Replaces the helper's URI: a host of just "ns1" has no dot and so no endpoint part.
    noEndpoint->storeUri = sysStr("tqr://ns1/");
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(store(noEndpoint, ctx));
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    EXPECT_EQ(*ctx->getStatus()->message,
              "Caused by error 30004: Invalid argument: No endpoint or http-address provided");
    // The service does not know the namespace's keys.
    ctx = std::make_shared<WdoHandleCtx>();
    // The code depends on the service's answer, so only failure is asserted. The message must not
    // repeat the configured secret, which is why the test searches it for "wrong".
    EXPECT_FALSE(store(config({{"fs.tqr.accessKeySecret", "wrong"}}), ctx));
    EXPECT_NE(ctx->getStatus()->code, 0);
    EXPECT_EQ(ctx->getStatus()->message->find("wrong"), std::string::npos);
}

TEST_F(WfsStoreSystemTest, SecondInitIsRefusedAndTheStoreStaysUsable) {
    auto s = store(config());
    ASSERT_TRUE(s);
    auto meta = s->getMetaOperation();
    auto handle = s->createWfsStoreHandleCtx(nullptr);
    // The repository has already initialised this store, so this is the second call. It must fail
    // on the handle passed in and leave the running store alone.
    s->init(handle, std::make_shared<WdoLoginUser>(sysStr("alice")));
    EXPECT_EQ(handle->getStatus()->code, 3005);
    EXPECT_EQ(handle->getWfsStatus()->getCode(), WfsCode::IOError);
    EXPECT_EQ(handle->getWfsStatus()->getMessage(), "WfsFileSystem: already connected.");
    // The same pointer as before shows that the operation table was not rebuilt.
    EXPECT_EQ(s->getMetaOperation(), meta);
}

TEST_F(WfsStoreSystemTest, TablesAndCapabilities) {
    // Built directly and never initialised: the operation tables do not exist until init has run.
    WfsStoreSystem bare(config(), sysStr("tqr://ns1/"));
    EXPECT_FALSE(bare.getMetaOperation());
    EXPECT_FALSE(bare.getIOOperation());
    auto s = store(config({{"fs.tqr.checksum.combine.mode", "md5md5crc"}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getMetaOperation()->type, 1);
    EXPECT_EQ(s->getIOOperation()->type, 2);
    EXPECT_FALSE(s->getObjectOperation());

    auto handle = s->createWfsStoreHandleCtx(nullptr);
    struct Cap {
        int id;
        bool present;
    };
    // 0x1006C and 0x1006D depend on the checksum combine mode, so their expected values hold only
    // for the mode configured above; the second store below swaps them.
    for (const auto& c :
         {Cap{0x20001, true}, Cap{0x20065, true}, Cap{0x20067, false}, Cap{0x10006, false}, Cap{0x1006B, true},
          Cap{0x1006D, true}, Cap{0x1006C, false}, Cap{0x30001, false}, Cap{0x10321, true}}) {
        EXPECT_EQ(s->hasCapOf(handle, c.id, nullptr), c.present) << std::hex << c.id;
    }
    EXPECT_EQ(s->getWfsStoreContext()->capabilities->size(), 62u);
    // No store context: nothing vouches for the capability.
    EXPECT_FALSE(s->hasCapOf(std::make_shared<WfsStoreHandleCtx>(), 0x20001, nullptr));

    // The mode differs from the first store's only in letter case, yet both answers flip: the
    // value is compared with its case.
    auto md5 = store(config({{"fs.tqr.checksum.combine.mode", "MD5MD5CRC"}}));
    auto md5Handle = md5->createWfsStoreHandleCtx(nullptr);
    EXPECT_TRUE(md5->hasCapOf(md5Handle, 0x1006C, nullptr));
    EXPECT_FALSE(md5->hasCapOf(md5Handle, 0x1006D, nullptr));

    auto io = s->getIOOperation();
    auto copyCtx = s->createWfsStoreHandleCtx(nullptr);
    // An unsupported operation returns no call object and puts the reason on the handle, so
    // callers have to check for null.
    EXPECT_FALSE(io->copyCall(copyCtx, nullptr));
    EXPECT_EQ(*copyCtx->getStatus()->message, "wfs store not support copy yet.");
}

// Leaves two traces of a run: result counts the executions, and the error 4001 shows that execute
// was given the caller's own handle. Together they reveal a call that was skipped, run twice or
// run on another handle.
class CountingCall : public WdoAsyncCall<CountingCall, WdoMkdirOptions, int> {
public:
    CountingCall() : WdoAsyncCall(std::make_shared<WdoMkdirOptions>()) {}
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override {
        ++result;
        ctx->setError(4001, "ran");
    }
};

TEST_F(WfsStoreSystemTest, PerformRunsCallsToTheirEnd) {
    for (const char* async : {"false", "true"}) {
        auto s = store(config({{"fs.tqr.async.enable", async}}));
        ASSERT_TRUE(s);
        auto call = std::make_shared<CountingCall>();
        auto ctx = s->createStoreHandleCtx(nullptr);
        // There is no callback and no wait before the checks, so perform must have finished the
        // call by the time it returns, with the async setting on as well as off.
        s->perform(ctx, call);
        EXPECT_EQ(call->result, 1) << async;
        EXPECT_EQ(ctx->getStatus()->code, 4001);
    }
    auto s = store(config());
    auto call = std::make_shared<CountingCall>();
    bool called = false;
    // With a callback set, the call may end after perform has returned, so the test has to wait
    // before it reads the flag.
    call->callback = [&called](std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<WdoCoreTask>) { called = true; };
    auto ctx = s->createStoreHandleCtx(nullptr);
    s->perform(ctx, call);
    // Waiting needs a handle of its own: the call puts 4001 on the first one, which would look
    // like a failed wait.
    auto waitCtx = s->createStoreHandleCtx(nullptr);
    call->timeWait(waitCtx, 5000);
    ASSERT_TRUE(waitCtx->isOk());
    EXPECT_TRUE(called);
    EXPECT_EQ(call->result, 1);
}

TEST_F(WfsStoreSystemTest, PerRequestOptionsFromTheContext) {
    auto s = store(config(
        {{"fs.tqr.user.agent.module", "fsck"}, {"fs.tqr.http.impl", "coro"}, {"fs.tqr.getFileInfo.timeout", "4000"}}));
    ASSERT_TRUE(s);
    auto context = s->getWfsStoreContext();
    // Null operation options are allowed; everything then comes from the store's configuration.
    auto options = context->getWfsHttpOptions(nullptr, false);
    EXPECT_EQ(*options->getEndpoint(), emulator().endpoint());
    EXPECT_EQ(*options->getAccessMethod(), "ENDPOINT");
    EXPECT_EQ(options->getHttpLib(), WDO_HTTP_LIB_CORO);
    EXPECT_EQ(options->getSignerVersion(), 4);
    EXPECT_EQ(*options->getRegion(), "cn-test");
    EXPECT_EQ(*options->getBucket(), "ns1");
    EXPECT_EQ(*options->getRequestUser(), "alice");
    EXPECT_EQ(*(*options->getRequestHeaders())["user-agent-features"], " KVY-HDFS");
    EXPECT_EQ(options->getTimeout(), 31000);
    // The request type selects the key: "getFileInfo" finds fs.tqr.getFileInfo.timeout, so 31000
    // becomes 4000. Until this call the options hold the general time-out, whatever request they
    // are meant for.
    context->resetTimeout(options, sysStr("getFileInfo"));
    EXPECT_EQ(options->getTimeout(), 4000);

    // Options of a single operation are merged in: the caller context stays a string option, while
    // the module becomes a request header with the value "op", although the store is configured
    // with "fsck".
    auto operation = std::make_shared<WdoOperationOptions>();
    operation->setString("WDO_CALLER_CONTEXT_OPTS_CONTEXT", "job-1");
    operation->setString("user-agent-module", "op");
    auto withContext = context->getWfsHttpOptions(operation, false);
    EXPECT_EQ(withContext->getString("WDO_CALLER_CONTEXT_OPTS_CONTEXT", ""), "job-1");
    EXPECT_EQ(*(*withContext->getRequestHeaders())["user-agent-module"], "op");
    // Options of the operation also change the cache key, unlike the time-outs in the next test,
    // which must not split the clients.
    EXPECT_NE(*withContext->getCacheKey(), *options->getCacheKey());

    auto endpointOnly = context->getWfsHttpOptions(nullptr, true);
    EXPECT_EQ(*endpointOnly->getAccessMethod(), "ENDPOINT");
    EXPECT_TRUE(endpointOnly->getHttpAddress()->empty());
}

TEST_F(WfsStoreSystemTest, RequestTypesShareOneNamespaceClient) {
    // Two types have a prefixed time-out key, one has a key without the prefix and the remaining
    // two have none, so the loop mixes different time-outs.
    auto s = store(config({{"fs.tqr.getFileInfo.timeout", "4000"},
                           {"fs.tqr.getListing.timeout", "9000"},
                           {"getContentSummary.timeout", "60000"}}));
    ASSERT_TRUE(s);
    auto context = s->getWfsStoreContext();
    auto repository = WdoStoreCore::getInstance().getHttpClientService()->getRepository();
    // Clients are told apart by address, so the size of the set is the number of different clients
    // handed out.
    std::set<WdoHttpClient*> clients;
    const char* types[] = {"getFileInfo", "getListing", "getContentSummary", "mkdirs", "getFileLinkInfo"};
    int requests = 0;
    for (int round = 0; round < 200; ++round) {
        for (const char* type : types) {
            auto options = context->getWfsHttpOptions(nullptr, false);
            context->resetTimeout(options, sysStr(type));
            auto ctx = std::make_shared<WfsStoreHandleCtx>();
            auto client = repository->getHttpClient(ctx, options);
            ASSERT_TRUE(client) << type;
            clients.insert(client.get());
            ++requests;
        }
    }
    // One client for every request type and time-out: all requests after the first hit.
    EXPECT_EQ(clients.size(), 1u);
    // Computed from the request count, not measured: 200 rounds of 5 types make 1000 requests, and
    // one miss gives 0.999. The figure is meaningful only because the set holds a single client.
    RecordProperty("client_cache_hit_rate", std::to_string(double(requests - 1) / requests));
}

TEST_F(WfsStoreSystemTest, PathsResolveThroughLinks) {
    // "/a", "/a " and "/ab" exist side by side, so trimming or dropping the blank in "/a /b" would
    // lead to a different entry.
    addInodes(R"([{"path": "/a", "isDir": true}, {"path": "/a/b", "length": 1},
                  {"path": "/z", "isDir": true}, {"path": "/z/y", "length": 2},
                  {"path": "/x", "symlink": "/z"}, {"path": "/rel", "symlink": "z"},
                  {"path": "/a ", "isDir": true}, {"path": "/a /b", "length": 3}, {"path": "/ab", "isDir": true}])");
    auto s = store(config());
    ASSERT_TRUE(s);
    auto context = s->getWfsStoreContext();
    auto resolve = [&](const std::string& path, WfsResolveSymlinkOpType kind, std::shared_ptr<WfsStoreHandleCtx> ctx) {
        auto r = context->resolveSymlink(ctx, sysStr(path), nullptr, kind);
        return r ? *r : std::string("<none>");
    };
    struct Case {
        const char* path;
        WfsResolveSymlinkOpType kind;
        const char* result;
        int code;
    };
    // The kind decides what may be missing. FULL needs the whole path, CREATE lets the last name
    // be absent but not its parent ("/a/new" passes, "/m/new" gives 3001), and CREATE_PARENT
    // accepts missing parents too. PARENT leaves a link in last place unfollowed, so "/x" stays
    // "/x", while FULL turns "/x/y" into "/z/y". Of a full URI only the path counts.
    const Case cases[] = {
        {"/", RESOLVE_SYMLINK_FULL, "/", 0},
        {"/a/b", RESOLVE_SYMLINK_FULL, "/a/b", 0},
        {"/x/y", RESOLVE_SYMLINK_FULL, "/z/y", 0},
        {"/rel/y", RESOLVE_SYMLINK_FULL, "/z/y", 0},  // a relative target starts at the link's parent
        {"/x", RESOLVE_SYMLINK_PARENT, "/x", 0},
        {"/a /b", RESOLVE_SYMLINK_FULL, "/a /b", 0},  // blanks are part of a name
        {"/a /c", RESOLVE_SYMLINK_FULL, "<none>", 3001},
        {"/m/n/o", RESOLVE_SYMLINK_CREATE_PARENT, "/m/n/o", 0},
        {"/a/new", RESOLVE_SYMLINK_CREATE, "/a/new", 0},
        {"/m/new", RESOLVE_SYMLINK_CREATE, "<none>", 3001},
        {"/m/n", RESOLVE_SYMLINK_FULL, "<none>", 3001},
        {"tqr://ns1.elsewhere/x/y", RESOLVE_SYMLINK_FULL, "/z/y", 0},
    };
    for (const auto& c : cases) {
        // A new handle for each case keeps a 3001 from one path out of the next check.
        auto ctx = s->createWfsStoreHandleCtx(nullptr);
        EXPECT_EQ(resolve(c.path, c.kind, ctx), c.result) << c.path;
        EXPECT_EQ(ctx->getStatus()->code, c.code) << c.path;
    }
}

TEST_F(WfsStoreSystemTest, LinkChainsStopAfterTheLimit) {
    std::string inodes = R"([{"path": "/t", "isDir": true})";
    // Builds a chain in which "/l0" points to "/l1" and so on up to "/l39", which points to
    // "/l40"; that last link, added below, leads to the real directory "/t".
    for (int i = 0; i < 40; ++i) {
        inodes += R"(, {"path": "/l)" + std::to_string(i) + R"(", "symlink": "/l)" + std::to_string(i + 1) + "\"}";
    }
    inodes += R"(, {"path": "/l40", "symlink": "/t"}])";
    addInodes(inodes);
    auto s = store(config());
    ASSERT_TRUE(s);
    auto context = s->getWfsStoreContext();
    auto ok = s->createWfsStoreHandleCtx(nullptr);
    // Starting at "/l8" follows links 8 to 40, which is 33 and still allowed; starting one earlier
    // makes 34 and fails. The file "/t/f" does not exist, which the PARENT kind accepts.
    EXPECT_EQ(*context->resolveSymlink(ok, sysStr("/l8/f"), nullptr, RESOLVE_SYMLINK_PARENT), "/t/f");  // 33 links
    auto tooMany = s->createWfsStoreHandleCtx(nullptr);
    EXPECT_FALSE(context->resolveSymlink(tooMany, sysStr("/l7/f"), nullptr, RESOLVE_SYMLINK_PARENT));  // 34 links
    EXPECT_EQ(tooMany->getStatus()->code, 4134);
    EXPECT_EQ(*tooMany->getStatus()->message, "WiraxFS Too many symbolic links encountered");
}

TEST_F(WfsStoreSystemTest, UrisBecomeStoreUrls) {
    auto s = store(config());
    ASSERT_TRUE(s);
    auto context = s->getWfsStoreContext();
    auto ctx = s->createWfsStoreHandleCtx(nullptr);
    // An empty URI is refused with 4120 instead of being taken as the working directory.
    EXPECT_FALSE(context->resolveUri(ctx, sysStr("")));
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    struct Case {
        const char* in;
        const char* path;
    };
    // Relative paths start at the working directory, "/user/alice", so "../x" climbs to "/user/x".
    // Doubled and trailing slashes are dropped, and the result takes the store's own scheme.
    for (const auto& c : {Case{"rel/x", "/user/alice/rel/x"}, Case{"../x", "/user/x"}, Case{"/a//b/", "/a/b"}}) {
        auto handle = s->createWfsStoreHandleCtx(nullptr);
        auto url = context->resolveUri(handle, sysStr(c.in));
        ASSERT_TRUE(url) << c.in;
        EXPECT_EQ(*url->getPath(), c.path);
        EXPECT_EQ(*url->scheme, "tqr");
    }
    auto handle = s->createWfsStoreHandleCtx(nullptr);
    // A URI that names its own scheme keeps it, even if it belongs to another kind of store.
    auto other = context->resolveUri(handle, sysStr("kvy://bucket2/p/q"));
    ASSERT_TRUE(other);
    EXPECT_EQ(*other->scheme, "kvy");
    EXPECT_EQ(*other->getPath(), "/p/q");
}

TEST_F(WfsStoreSystemTest, DataCredentialPluginsAreKeyedPerNamespaceAndAccount) {
    // The helper sets a data access key by default; blanking it makes the store turn to a
    // credential provider for its data.
    auto one = store(config({{"fs.tqr.data.accessKeyId", ""}}));
    ASSERT_TRUE(one);
    auto c1 = one->getWfsStoreContext();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix holds the namespace and the uid from the access info; what follows the "@" is
    // left open.
    EXPECT_EQ(c1->getDataProviderEndpoint()->rfind("provider://WIRAX_TQR_DATA_ROLE:ns1:u-7@", 0), 0u);
    auto two = store(config({{"fs.tqr.data.accessKeyId", ""}}, "alice", "ns2"));
    ASSERT_TRUE(two);
    // Both stores receive the same uid from the emulator, so the namespace must be what makes the
    // endpoints differ.
    EXPECT_NE(*two->getWfsStoreContext()->getDataProviderEndpoint(), *c1->getDataProviderEndpoint());

    // Reuses the common settings but points the URI at an object-store bucket, which reads its
    // keys under the fs.kvy prefix.
    auto kvy = config();
    kvy->storeUri = sysStr("kvy://bucket1." + emulator().endpoint() + "/");
    kvy->setString("fs.kvy.accessKeyId", "test-ak");
    kvy->setString("fs.kvy.accessKeySecret", "test-sk");
    auto plain = store(kvy);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain->getWfsStoreContext()->getNamespaceInfo()->connectionSupportMode, "ENDPOINT");
    auto ctx = plain->createWfsStoreHandleCtx(nullptr);
    // A plain object store has no separate data credential: the call gives null and reports the
    // reason as a file-system code on the handle.
    EXPECT_FALSE(plain->getWfsStoreContext()->getDataCredential(ctx));
    EXPECT_EQ(static_cast<int>(ctx->getWfsStatus()->getCode()), 30003);
}

}  // namespace

namespace {

TEST_F(WfsStoreSystemTest, TemporaryDirectoriesArePrivateToTheUser) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char base[] = "/tmp/wfs-store-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(base));
    const std::string root(base);
    const std::string own = root + "/wiraxfs-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, so chmod makes sure that the directory really is open to
    // everyone. The store has to narrow it to 0700 before use.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    const std::string linked = root + "/l";
    ASSERT_EQ(mkdir(linked.c_str(), 0700), 0);
    const std::string target = root + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // Here the per-user name already exists as a link to a directory. It must be refused although
    // its target is private and owned by the same user.
    ASSERT_EQ(symlink(target.c_str(), (linked + "/wiraxfs-" + std::to_string(geteuid())).c_str()), 0);
    const std::string fresh = root + "/fresh";
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);

    // The list covers three situations in order: an existing directory that is too open, a link,
    // and a parent where nothing exists yet. The last entry ends in a slash, which must not be
    // doubled in the resulting path.
    auto s = store(config({{"fs.tqr.tmp.data.dirs", root + "," + linked + "," + fresh + "/"}}));
    ASSERT_TRUE(s);
    auto dirs = s->getWfsStoreContext()->getTmpDataDirs();
    ASSERT_EQ(dirs->size(), 2u);  // the link is refused
    EXPECT_EQ(*(*dirs)[0], own);
    EXPECT_EQ(*(*dirs)[1], fresh + "/wiraxfs-" + std::to_string(geteuid()));
    for (const auto& dir : *dirs) {
        struct stat st {};
        // lstat does not follow links, so a link in the result would fail the directory check
        // instead of passing as its target.
        ASSERT_EQ(lstat(dir->c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << *dir;
    }
    std::filesystem::remove_all(root);
}

}  // namespace
