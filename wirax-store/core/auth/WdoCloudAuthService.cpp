/*
 * Creates the credential repository and holds the default provider, role and properties. The
 * setter turns the provider text into the form it stores and keeps the extra value that belongs to
 * it, under an exclusive lock; the getters copy one value out under a shared lock. Values read by
 * separate getter calls may therefore come from two different settings.
 */
#include "wirax-store/core/auth/WdoCloudAuthService.h"

#include <mutex>

#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomStartupReport.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

WdoCloudAuthService::WdoCloudAuthService()
    : _repository(std::make_shared<WdoCloudAuthRepository>()), _globalContext(std::make_shared<GlobalContext>()) {}

void WdoCloudAuthService::GlobalContext::setDefaultProvider(const std::shared_ptr<std::string>& provider,
                                                            const std::shared_ptr<std::string>& defaultRole,
                                                            const std::shared_ptr<WdoOptions>& properties) {
    // Filled under the lock but sent after its release, so that readers do not wait for the
    // reporting.
    std::string report;
    {
        std::unique_lock<std::shared_mutex> lock(_rwLock);
        if (!provider || provider->empty()) {
            // Clears the name alone: a role or properties stored earlier stay and are still
            // returned by their getters.
            _defaultProvider.clear();
            report = "Default credential provider is not config " + wcomOrNull(provider);
        } else if (*provider == "GHX") {
            _defaultProvider = "GHX";
        } else if (*provider == "KMV_ROLE" || *provider == "KMV") {
            // Both spellings are stored as KMV_ROLE, the one
            // WdoTavlonMetaClient::asyncGetCredentials has a branch for.
            _defaultProvider = "KMV_ROLE";
            _defaultKmvRole = defaultRole;
        } else if (*provider != "ASSUME_ROLE") {
            _defaultProvider = *provider;
            // A plugin provider string may carry keys in its query: report only its head.
            report = "Default credential provider is config with " +
                     WdoAuthStsCredentialsProviderOptions::providerLogText(*provider);
        } else {
            _defaultProvider = "ASSUME_ROLE";
            _providerProperties = properties;
        }
    }
    if (!report.empty()) {
        wcomStartupReport(__FILE__, __LINE__, 0, report);
    }
}

std::string WdoCloudAuthService::GlobalContext::getDefaultProvider() {
    std::shared_lock<std::shared_mutex> lock(_rwLock);
    return _defaultProvider;
}

std::shared_ptr<std::string> WdoCloudAuthService::GlobalContext::getDefaultKmvRole() {
    std::shared_lock<std::shared_mutex> lock(_rwLock);
    return _defaultKmvRole;
}

std::shared_ptr<WdoOptions> WdoCloudAuthService::GlobalContext::getProviderProperties() {
    std::shared_lock<std::shared_mutex> lock(_rwLock);
    return _providerProperties;
}
