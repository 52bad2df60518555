/*
 * Enters the store layer's HTTP clients and credential providers into process-wide repositories,
 * where they are found by type name. registerAll runs its list once and goes through the add
 * functions, which other libraries can call for their own kinds. Each add function fetches its
 * family's repository from a singleton and files two functions under one type: one that yields an
 * identity string and one that creates the object.
 */
#include "wirax-store/core/WdoBuiltinKinds.h"

#include <mutex>

#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthStsHttpClient.h"
#include "wirax-store/core/auth/WdoCloudAuthRepository.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientRepository.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

void WdoBuiltinKinds::registerAll() {
    static std::once_flag once;
    // Concurrent callers wait here until the list has run. If an entry throws, the flag stays
    // unset and the next call runs the whole list again.
    std::call_once(once, [] {
        addHttpClient("WdoHttpClient", &WdoHttpClient::identify, &WdoHttpClient::create);
        addHttpClient("WdoAuthStsHttpClientType", &WdoAuthStsHttpClient::identify, &WdoAuthStsHttpClient::create);
        addCredentialsProvider("SIMPLE", &WdoAuthSimpleCredentialsProvider::identify,
                               &WdoAuthSimpleCredentialsProvider::create);
        addCredentialsProvider("STS", &WdoAuthStsCredentialsProvider::identify, &WdoAuthStsCredentialsProvider::create);
    });
}

// The list above enters no stores; a library with store kinds calls this from its own registerAll.
void WdoBuiltinKinds::addStore(const std::string& type, StoreIdentity identify, StoreCreate create) {
    auto repository = WdoStoreService::getInstance()->getRepository();
    repository->registerIdentityFunc(type, std::move(identify));
    repository->registerCreateFunc(type, std::move(create));
}

void WdoBuiltinKinds::addHttpClient(const std::string& type, HttpClientIdentity identify, HttpClientCreate create) {
    auto repository = WdoStoreCore::getInstance().getHttpClientService()->getRepository();
    repository->registerIdentityFunc(type, identify);
    repository->registerCreateFunc(type, create);
}

void WdoBuiltinKinds::addCredentialsProvider(const std::string& type, ProviderIdentity identify,
                                             ProviderCreate create) {
    auto repository = WdoStoreCore::getInstance().getCloudAuthService()->getRepository();
    repository->registerIdentityFunc(type, std::move(identify));
    repository->registerCreateFunc(type, std::move(create));
}
