// A program built from the static libraries, as the tool is, finds every store, HTTP client
// and credential provider kind by its type name after the one call the tool's main makes,
// and none before it: nothing registers itself while the program loads. A test program of
// its own, so that nothing else has run in its process.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-store/core/WdoBuiltinKinds.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoCloudAuthRepository.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpClientRepository.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

enum class Family { Store, HttpClient, Provider };

struct Kind {
    Family family;
    const char* name;
};

// Every kind the code looks up by name. A new kind is one line here and one in its
// library's registerAll.
const Kind kKinds[] = {
    {Family::Store, "WfsStore"},
    {Family::HttpClient, "WdoHttpClient"},
    {Family::HttpClient, "WdoAuthStsHttpClientType"},
    {Family::HttpClient, "WfsHttpClient"},
    {Family::HttpClient, "WdcObjectHttpClient"},
    {Family::Provider, "SIMPLE"},
    {Family::Provider, "STS"},
};

// Records that answer only their kind's name: a lookup reaches the kind's identity and
// creation functions, which refuse a record of another class with an error.
class NamedStoreConfig : public WdoStoreConfig {
public:
    explicit NamedStoreConfig(std::string name) : name_(std::move(name)) {}
    const char* type() override { return name_.c_str(); }

private:
    std::string name_;
};

class NamedHttpOptions : public WdoHttpClientOptions {
public:
    explicit NamedHttpOptions(std::string name) : name_(std::move(name)) {}
    const std::string& type() override { return name_; }

private:
    std::string name_;
};

class NamedProviderOptions : public WdoAuthCredentialsProviderOptions {
public:
    explicit NamedProviderOptions(std::string name) : name_(std::move(name)) {}
    std::string type() override { return name_; }
    std::string getProviderType() override { return name_; }
    std::shared_ptr<std::string> getCacheKey() override { return std::make_shared<std::string>("kinds-test"); }

private:
    std::string name_;
};

// Whether the process-wide repository of the family knows the name. An unknown name gives
// nothing and leaves the context OK; a known one gives an object or the kind's own refusal.
bool known(Family family, const std::string& name) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    bool found = false;
    switch (family) {
        case Family::Store:
            found = WdoStoreService::getInstance()->getRepository()->getStore(
                        ctx, std::make_shared<NamedStoreConfig>(name)) != nullptr;
            break;
        case Family::HttpClient:
            found = WdoStoreCore::getInstance().getHttpClientService()->getRepository()->getHttpClient(
                        ctx, std::make_shared<NamedHttpOptions>(name)) != nullptr;
            break;
        case Family::Provider:
            found = WdoStoreCore::getInstance().getCloudAuthService()->getRepository()->getCredentialProvider(
                        ctx, std::make_shared<NamedProviderOptions>(name)) != nullptr;
            break;
    }
    return found || !ctx->isOk();
}

TEST(BuiltinKinds, EveryKindIsFoundByNameAfterTheProgramsOneCallAndNoneBefore) {
    for (const auto& kind : kKinds) {
        EXPECT_FALSE(known(kind.family, kind.name)) << kind.name << " was registered while the program loaded";
    }

    // The call the tool's main makes, from several threads at once: each returns after
    // the whole list has run.
    std::vector<std::thread> threads;
    std::vector<int> seen(8, -1);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            WfsBuiltinKinds::registerAll();
            seen[i] = known(Family::HttpClient, "WdoHttpClient") && known(Family::Provider, "STS") ? 1 : 0;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], 1) << "thread " << i << " returned before the kinds were registered";
    }

    for (const auto& kind : kKinds) {
        EXPECT_TRUE(known(kind.family, kind.name)) << kind.name;
    }
    // The lower libraries' calls are no-ops now, and a name nobody registered stays unknown.
    WdcBuiltinKinds::registerAll();
    WdoBuiltinKinds::registerAll();
    for (Family family : {Family::Store, Family::HttpClient, Family::Provider}) {
        EXPECT_FALSE(known(family, "NoSuchKind"));
    }
}

}  // namespace
