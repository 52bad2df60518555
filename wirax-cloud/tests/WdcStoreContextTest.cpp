// The object store's context: init steps and their failures, credentials, capabilities,
// the shared temporary-file cleaner, storage-class names, and the per-request options
// (transport, dialect, time-outs, pass-through headers, atomic-rename settings).
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wirax-base/core/WcomTmpfileCleaner.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-store/core/WdoAtomicRenameInfo.h"
#include "wirax-store/core/WdoOperationCap.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoQbxOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
StringPtr ctxText(const std::string& value) { return std::make_shared<std::string>(value); }

const std::map<std::string, std::string> kCtxBasic = {{"fs.wdo.endpoint", "127.0.0.1:9"},
                                                      {"fs.wdo.accessKeyId", "AK"},
                                                      {"fs.wdo.accessKeySecret", "SK"},
                                                      {"fs.wdo.tmp.data.cleaner.enable", "false"}};

struct CtxStarted {
    std::shared_ptr<WdcStoreContext> context;
    std::shared_ptr<WdcStoreHandleCtx> ctx = std::make_shared<WdcStoreHandleCtx>();
};

CtxStarted ctxStart(const std::string& uri, std::map<std::string, std::string> values = kCtxBasic) {
    auto config = std::make_shared<WdoStoreConfig>();
    for (const auto& [k, v] : values) config->setString(k, v);
    CtxStarted s;
    s.context = std::make_shared<WdcStoreContext>(config, ctxText(uri));
    s.context->init(s.ctx, nullptr);
    return s;
}

std::map<std::string, std::string> ctxBasicWith(std::map<std::string, std::string> extra) {
    auto values = kCtxBasic;
    for (const auto& [k, v] : extra) values[k] = v;
    return values;
}

TEST(WdcStoreContextTest, InitFailuresStopAtTheirStep) {
    struct Case {
        std::string uri;
        std::map<std::string, std::string> values;
        int code;
        std::string message;
    } cases[] = {
        {"kvy://", kCtxBasic, 1001, "Init url is not valid"},
        {"kvy://b1/",
         {{"fs.wdo.accessKeyId", "AK"}},
         1008,
         "Invalid configure item: \"endpoint\", value: , expected value should be non-empty."},
        // A token alone is no credential.
        {"kvy://b1/", {{"fs.wdo.endpoint", "e"}, {"fs.wdo.securityToken", "T"}}, 1001, "Init credential failed"},
    };
    for (const auto& c : cases) {
        auto s = ctxStart(c.uri, c.values);
        ASSERT_FALSE(s.ctx->isOk()) << c.uri;
        EXPECT_EQ(s.ctx->getStatus()->code, c.code) << c.uri;
        EXPECT_EQ(*s.ctx->getStatus()->message, c.message) << c.uri;
    }
    auto noCredential = ctxStart("kvy://b1/", {{"fs.wdo.endpoint", "e"}});
    EXPECT_TRUE(noCredential.context->getEndpoint() && *noCredential.context->getEndpoint() == "e")
        << "the endpoint is set before the credential step";
    EXPECT_FALSE(noCredential.context->getCredentialOptions());
    EXPECT_EQ(noCredential.context->capabilities->size(), 0u);
}

TEST(WdcStoreContextTest, CredentialsComeFromTheProviderOrTheKeys) {
    auto provider = ctxStart("kvy://b1/", ctxBasicWith({{"fs.wdo.provider.endpoint", "sts://x"}}));
    ASSERT_TRUE(provider.ctx->isOk());
    EXPECT_TRUE(
        std::dynamic_pointer_cast<WdoAuthStsCredentialsProviderOptions>(provider.context->getCredentialOptions()));

    auto secretOnly = ctxStart(
        "kvy://b1/",
        {{"fs.wdo.endpoint", "e"}, {"fs.wdo.accessKeySecret", "SK"}, {"fs.wdo.tmp.data.cleaner.enable", "false"}});
    ASSERT_TRUE(secretOnly.ctx->isOk());
    EXPECT_TRUE(
        std::dynamic_pointer_cast<WdoAuthSimpleCredentialsProviderOptions>(secretOnly.context->getCredentialOptions()));
}

TEST(WdcStoreContextTest, CapabilitiesFollowDialectAndSwitches) {
    auto kvy = ctxStart("kvy://b1/");
    auto s3 = ctxStart("s3://b1/");
    auto upper = ctxStart("KVY://b1/");
    ASSERT_TRUE(kvy.ctx->isOk() && s3.ctx->isOk() && upper.ctx->isOk());
    for (auto* s : {&kvy, &s3, &upper}) {
        EXPECT_TRUE(s->context->hasCapOf(s->ctx, WDO_OPERATION_CAP_HEAD_OBJECT, nullptr));
        EXPECT_TRUE(s->context->hasCapOf(s->ctx, WDO_OPERATION_CAP_HEAD_OBJECT_EXTENDED, nullptr));
        EXPECT_TRUE(s->context->hasCapOf(s->ctx, WDO_OPERATION_CAP_RESTORE_OBJECT, nullptr));
        EXPECT_FALSE(s->context->hasCapOf(s->ctx, WDO_OPERATION_CAP_FLUSH, nullptr));
        EXPECT_FALSE(s->context->hasCapOf(s->ctx, WDO_OPERATION_CAP_SET_OWNER, nullptr));
    }
    EXPECT_TRUE(kvy.context->hasCapOf(kvy.ctx, WDO_OPERATION_CAP_GET_SYMLINK, nullptr));
    EXPECT_TRUE(kvy.context->hasCapOf(kvy.ctx, WDO_OPERATION_CAP_APPEND_OBJECT, nullptr));
    EXPECT_FALSE(s3.context->hasCapOf(s3.ctx, WDO_OPERATION_CAP_GET_SYMLINK, nullptr));
    EXPECT_FALSE(upper.context->hasCapOf(upper.ctx, WDO_OPERATION_CAP_APPEND_OBJECT, nullptr))
        << "the dialect test is exact";

    auto append =
        ctxStart("kvy://b1/", ctxBasicWith({{"fs.wdo.append.enable", "true"}, {"fs.wdo.fuse.setfacl.enable", "true"}}));
    EXPECT_TRUE(append.context->hasCapOf(append.ctx, WDO_OPERATION_CAP_FLUSH, nullptr));
    EXPECT_TRUE(append.context->hasCapOf(append.ctx, WDO_OPERATION_CAP_OPEN_WITH_APPEND, nullptr));
    EXPECT_TRUE(append.context->hasCapOf(append.ctx, WDO_OPERATION_CAP_SET_OWNER, nullptr));
}

TEST(WdcStoreContextTest, StorageClassNamesOfBothDialects) {
    EXPECT_EQ(WdcStoreContext::getStorageClass(ctxText("Standard")), 1);
    EXPECT_EQ(WdcStoreContext::getStorageClass(ctxText("STANDARD")), 0) << "Kvy names are case-sensitive";
    EXPECT_EQ(WdcStoreContext::getStorageClass(ctxText("DeepColdArchive")), 5);
    EXPECT_EQ(WdcStoreContext::getStorageClass(nullptr), 0);
    EXPECT_EQ(WdcStoreContext::getS3StorageClass(ctxText("Standard")), 1);
    EXPECT_EQ(WdcStoreContext::getS3StorageClass(ctxText("GLACIER")), 3);
    EXPECT_EQ(WdcStoreContext::getS3StorageClass(ctxText("ColdArchive")), 4);
    EXPECT_EQ(WdcStoreContext::getS3StorageClass(ctxText("DeepColdArchive")), 0);
    EXPECT_EQ(WdcStoreContext::getS3StorageClass(ctxText("REDUCED_REDUNDANCY")), 9);
    EXPECT_EQ(*WdcStoreContext::fromStorageClass(2), "IA");
    EXPECT_EQ(*WdcStoreContext::fromStorageClass(0), "");
    EXPECT_EQ(*WdcStoreContext::fromStorageClass(-1), "");
    EXPECT_EQ(*WdcStoreContext::fromStorageClass(6), "");
    EXPECT_EQ(*WdcStoreContext::fromS3StorageClass(4), "DEEP_ARCHIVE");
    EXPECT_EQ(*WdcStoreContext::fromS3StorageClass(5), "");
    // Round trips over every code.
    for (int8_t code = 1; code <= 9; ++code) {
        auto kvy = WdcStoreContext::fromStorageClass(code);
        if (!kvy->empty()) {
            EXPECT_EQ(WdcStoreContext::getStorageClass(kvy), code);
        }
        auto s3 = WdcStoreContext::fromS3StorageClass(code);
        if (!s3->empty()) {
            EXPECT_EQ(WdcStoreContext::getS3StorageClass(s3), code);
        }
    }
    EXPECT_EQ(WdcStoreContext::fromStorageClass(1).get(), WdcStoreContext::fromStorageClass(1).get())
        << "named results are shared, not copied";
    EXPECT_EQ(WdcStoreContext::getRestoreStatus(1), 1);
    EXPECT_EQ(WdcStoreContext::getRestoreStatus(2), 2);
    EXPECT_EQ(WdcStoreContext::getRestoreStatus(3), 0);
}

// The cleaner looks where the writers stage their parts: this user's private directory under
// each configured one, never the configured directory itself.
TEST(WdcStoreContextTest, OneCleanerKeepsEachContextsMinimumAge) {
    char rootTemplate[] = "/tmp/wdc-ctx-XXXXXX";
    ASSERT_NE(mkdtemp(rootTemplate), nullptr);
    const std::string root = rootTemplate;
    for (const char* dir : {"/a", "/b", "/shared"}) {
        ASSERT_EQ(mkdir((root + dir).c_str(), 0755), 0);
    }
    const std::string own = "/wiraxfs-" + std::to_string(geteuid());
    auto first = ctxStart("kvy://b1/", ctxBasicWith({{"fs.wdo.tmp.data.cleaner.enable", "true"},
                                                     {"fs.wdo.tmp.data.dirs", root + "/a," + root + "/shared"},
                                                     {"fs.wdo.tmp.data.cleaner.min.hour", "2"}}));
    auto second = ctxStart("kvy://b2/", ctxBasicWith({{"fs.wdo.tmp.data.cleaner.enable", "true"},
                                                      {"fs.wdo.tmp.data.dirs", root + "/b," + root + "/shared"},
                                                      {"fs.wdo.tmp.data.cleaner.min.hour", "72"}}));
    ASSERT_TRUE(first.ctx->isOk() && second.ctx->isOk());
    auto cleaner = WdcStoreContext::getTmpCleaner();
    ASSERT_TRUE(cleaner);
    EXPECT_EQ(cleaner->getMinAgeHoursOf(root + "/a" + own), 2);
    EXPECT_EQ(cleaner->getMinAgeHoursOf(root + "/b" + own), 72) << "not the age of the context that started it";
    EXPECT_EQ(cleaner->getMinAgeHoursOf(root + "/shared" + own), 72) << "a shared directory keeps the larger age";
    EXPECT_EQ(cleaner->getMinAgeHoursOf(root + "/a"), 0) << "the writers never stage parts there";
    EXPECT_EQ(*WdcStoreContext::OBJECT_WRITER_TMP_FILE_PREFIX, "object-tmp-");
    std::filesystem::remove_all(root);
}

TEST(WdcStoreContextTest, ObjectHttpOptionsFromTheConfiguration) {
    struct Case {
        std::string scheme;
        std::map<std::string, std::string> extra;
        bool dataTransfer;
        WdoHttpLibType lib;
        WdcObjectType dialect;
        int64_t timeout;
        bool sendfile;
    } cases[] = {
        {"kvy", {}, false, WDO_HTTP_LIB_CORO, WDC_OBJECT_TYPE_KVY, 30000, true},
        {"kvy", {}, true, WDO_HTTP_LIB_CORO, WDC_OBJECT_TYPE_KVY, 90000, true},
        {"kvy", {{"fs.wdo.io.timeout.millisecond", "1"}}, true, WDO_HTTP_LIB_CORO, WDC_OBJECT_TYPE_KVY, 1, true},
        {"s3", {{"fs.wdo.http.impl", "curl"}}, false, WDO_HTTP_LIB_CURL, WDC_OBJECT_TYPE_S3, 30000, false},
        {"KVY", {{"fs.wdo.http.impl", "coro"}}, false, WDO_HTTP_LIB_CORO, WDC_OBJECT_TYPE_S3, 30000, true},
        {"cos", {{"fs.wdo.http.impl", "brpc"}}, false, WDO_HTTP_LIB_BRPC, WDC_OBJECT_TYPE_S3, 30000, false},
        {"kvy", {{"fs.wdo.upload.async.enable", "false"}}, false, WDO_HTTP_LIB_CORO, WDC_OBJECT_TYPE_KVY, 30000, false},
    };
    for (const auto& c : cases) {
        auto s = ctxStart(c.scheme + "://b1/", ctxBasicWith(c.extra));
        ASSERT_TRUE(s.ctx->isOk()) << c.scheme;
        auto o = s.context->getObjectHttpOptions(nullptr, c.dataTransfer);
        EXPECT_EQ(o->getHttpLib(), c.lib) << c.scheme;
        EXPECT_EQ(o->getObjectType(), c.dialect) << c.scheme;
        EXPECT_EQ(o->getTimeout(), c.timeout) << c.scheme;
        EXPECT_EQ(o->getUploadSendFileEnable(), c.sendfile) << c.scheme;
        EXPECT_EQ(*o->getEndpoint(), "127.0.0.1:9");
        EXPECT_EQ(o->getConnectionTimeout(), 3000);
        EXPECT_EQ(o->getRetryCount(), 5);
    }
    auto tenant =
        ctxStart("kvy://b1/", ctxBasicWith({{"fs.kvy.WDO_KVY_HDFS_OPTS_TENANT", ""}, {"fs.wdo.signer.version", "1"}}));
    auto o = tenant.context->getObjectHttpOptions(nullptr, false);
    ASSERT_TRUE(o->getTenant());
    EXPECT_EQ(*o->getTenant(), "");
    EXPECT_EQ(o->getSignerVersion(), 1);

    // The operation's own credentials sign its request.
    auto own = std::make_shared<WdoOperationOptions>();
    own->credentialsProviderOptions =
        std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(ctxText("X"), ctxText("Y"));
    EXPECT_EQ(tenant.context->getObjectHttpOptions(own, false)->getCredentialProviderOptions(),
              own->credentialsProviderOptions);
}

TEST(WdcStoreContextTest, OnlyAllowlistedCleanOptionsBecomeHeaders) {
    auto s = ctxStart("kvy://b1/", ctxBasicWith({{"fs.wdo.user.agent.features", "conf-features"},
                                                 {"fs.wdo.user.agent.module", "conf-module"}}));
    auto opts = std::make_shared<WdoOperationOptions>();
    opts->setString("x-kvy-forbid-overwrite", "true");
    opts->setString("x-kvy-meta-owner", "alice");
    opts->setString("x-kvy-storage-class", "");
    opts->setString("X-KVY-STORAGE-CLASS", "IA");
    opts->setString("x-kvy-date", "Thu, 01 Jan 1970 00:00:00 GMT");
    opts->setString("x-kvy-security-token", "forged");
    opts->setString("x-kvy-content-sha256", "UNSIGNED-PAYLOAD");
    opts->setString("x-kvy-meta-wirax", "{}");
    opts->setString("x-kvy-tagging", "a=b\r\nAuthorization: forged");
    opts->setString("x-kvy-meta-x\r\ny", "v");
    opts->setString("user-agent-features", "op-features");
    opts->setString("user-agent-module", "");
    auto headers = s.context->getHttpRequestHeaders(opts);
    std::map<std::string, std::string> got;
    for (const auto& [k, v] : *headers) got[k] = *v;
    const std::map<std::string, std::string> expected = {
        {"x-kvy-forbid-overwrite", "true"},
        {"x-kvy-meta-owner", "alice"},
        {"user-agent-features", "op-features"},
        {"user-agent-module", "conf-module"},
    };
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(WdcStoreContext::isPassThroughHeader("authorization", "x"));
    EXPECT_FALSE(WdcStoreContext::isPassThroughHeader("x-kvy-meta-", "x"));
}

namespace {

std::map<std::string, std::string> ctxHeaderTexts(const std::shared_ptr<WdcStoreContext::HeaderMap>& headers) {
    std::map<std::string, std::string> texts;
    if (headers) {
        for (const auto& [name, value] : *headers) texts[name] = value ? *value : "<null>";
    }
    return texts;
}

}  // namespace

// The record of a request carries exactly the headers the full header building gives for
// its operation options, whether the operation adds headers or not, and follows the
// configured user agent of its own store when stores or their settings differ.
TEST(WdcStoreContextTest, ObjectHttpOptionsCarryTheHeadersOfTheirOperation) {
    auto a = ctxStart("kvy://b1/", ctxBasicWith({{"fs.wdo.user.agent.module", "module-a"},
                                                 {"fs.wdo.user.agent.extended", "extended-a"}}));
    auto b = ctxStart("kvy://b1/", ctxBasicWith({{"fs.wdo.user.agent.features", "features-b"}}));
    auto none = ctxStart("kvy://b1/");
    const std::vector<std::map<std::string, std::string>> operations = {
        {},
        {{"WDO_LIST_OPTS_TYPE", "2"}, {"x-kvy", "no dash"}, {"x-kvz-meta-a", "b"}},
        {{"user-agent-module", ""}, {"x-kvy-meta-empty", ""}},
        {{"user-agent-module", "op-module"}},
        {{"user-agent-extended", "bad\x01value"}},
        {{"x-kvy-meta-owner", "alice"}, {"zz", "last"}},
        {{"x-kvy-date", "refused"}},
    };
    for (int round = 0; round < 2; ++round) {
        for (auto* s : {&a, &b, &none, &a}) {
            EXPECT_EQ(ctxHeaderTexts(s->context->getObjectHttpOptions(nullptr, false)->getRequestHeaders()),
                      ctxHeaderTexts(s->context->getHttpRequestHeaders(nullptr)));
            for (const auto& values : operations) {
                auto opts = std::make_shared<WdoOperationOptions>();
                for (const auto& [k, v] : values) opts->setString(k, v);
                EXPECT_EQ(ctxHeaderTexts(s->context->getObjectHttpOptions(opts, true)->getRequestHeaders()),
                          ctxHeaderTexts(s->context->getHttpRequestHeaders(opts)))
                    << values.size();
            }
        }
    }
    EXPECT_EQ(
        ctxHeaderTexts(a.context->getObjectHttpOptions(nullptr, false)->getRequestHeaders()),
        (std::map<std::string, std::string>{{"user-agent-module", "module-a"}, {"user-agent-extended", "extended-a"}}));
    // A setting changed after the start is what the next request carries.
    a.context->getConfig()->userAgentModule = "module-a2";
    a.context->getConfig()->userAgentExtended.clear();
    EXPECT_EQ(ctxHeaderTexts(a.context->getObjectHttpOptions(nullptr, false)->getRequestHeaders()),
              (std::map<std::string, std::string>{{"user-agent-module", "module-a2"}}));
}

TEST(WdcStoreContextTest, AtomicRenameSettings) {
    struct Case {
        std::string type;
        std::map<std::string, std::string> options;
        bool ok;
        WdoAtomicRenameType expected;
        bool simple;
    } cases[] = {
        {"KVY", {}, true, WdoAtomicRenameType::kNone, false},
        {"QBX ", {}, true, WdoAtomicRenameType::kNone, false},
        {"qbx", {{"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_SECRET", "s"}}, true, WdoAtomicRenameType::kQbx, true},
        {"QBX", {{"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_PROVIDER_ENDPOINT", "p"}}, true, WdoAtomicRenameType::kQbx, false},
        {"QBX", {{"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_SECURITY_TOKEN", "t"}}, false, WdoAtomicRenameType::kNone, false},
    };
    for (const auto& c : cases) {
        auto s = ctxStart("kvy://b1/", ctxBasicWith({{"fs.wdo.atomic.rename.type", c.type},
                                                     {"fs.wdo.atomic.rename.timeout", "1234"},
                                                     {"fs.wdo.atomic.rename.qbx.endpoint", "http://qbx"},
                                                     {"fs.wdo.atomic.rename.qbx.tableName", "locks"}}));
        auto opts = std::make_shared<WdoOptions>();
        for (const auto& [k, v] : c.options) opts->setString(k, v);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        auto info = s.context->getAtomicRenameInfoFromOptions(ctx, opts);
        if (!c.ok) {
            EXPECT_FALSE(info) << c.type;
            EXPECT_EQ(ctx->getStatus()->code, 1001);
            EXPECT_EQ(*ctx->getStatus()->message, "Init qbx credential failed.");
            continue;
        }
        ASSERT_TRUE(info) << c.type;
        EXPECT_EQ(info->getAtomicType(), c.expected) << c.type;
        EXPECT_EQ(info->getLockTimeout(), 1234);
        if (c.expected == WdoAtomicRenameType::kQbx) {
            ASSERT_TRUE(info->getQbxOptions());
            EXPECT_EQ(c.simple, static_cast<bool>(std::dynamic_pointer_cast<WdoAuthSimpleCredentialsProviderOptions>(
                                    info->getQbxOptions()->getCredentialsProviderOptions())));
        } else {
            EXPECT_FALSE(info->getQbxOptions());
        }
    }
}

}  // namespace
