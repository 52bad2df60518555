/*
 * Puts one repository and one set of default settings behind a single object. The repository is
 * handed out itself, while calls for the settings are forwarded to a nested context that does the
 * locking.
 */
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/auth/WdoCloudAuthRepository.h"

// The process-wide holder of the credential repository and of the default credential
// settings (default provider, default instance role, assume-role properties). Reached
// through WdoStoreCore::getCloudAuthService.
class WdoCloudAuthService {
public:
    class GlobalContext {
    public:
        void setDefaultProvider(const std::shared_ptr<std::string>& provider,
                                const std::shared_ptr<std::string>& defaultRole,
                                const std::shared_ptr<WdoOptions>& properties);
        std::string getDefaultProvider();
        std::shared_ptr<std::string> getDefaultKmvRole();
        std::shared_ptr<WdoOptions> getProviderProperties();

    private:
        // Guards the three fields below: the setter takes it exclusively, the getters share it.
        std::shared_mutex _rwLock;
        std::string _defaultProvider;
        // Replaced when KMV_ROLE is chosen and left as it was by the other choices.
        std::shared_ptr<std::string> _defaultKmvRole;
        // The caller's own object, not a copy: a later change to it is seen here too, and the lock
        // covers the pointer, not the contents.
        std::shared_ptr<WdoOptions> _providerProperties;
    };

    WdoCloudAuthService();
    virtual ~WdoCloudAuthService() = default;

    const std::shared_ptr<WdoCloudAuthRepository>& getRepository() const { return _repository; }
    std::string getDefaultProvider() { return _globalContext->getDefaultProvider(); }
    std::shared_ptr<std::string> getDefaultKmvRole() { return _globalContext->getDefaultKmvRole(); }
    std::shared_ptr<WdoOptions> getProviderProperties() { return _globalContext->getProviderProperties(); }
    void setDefaultProvider(const std::shared_ptr<std::string>& provider,
                            const std::shared_ptr<std::string>& defaultRole,
                            const std::shared_ptr<WdoOptions>& properties) {
        _globalContext->setDefaultProvider(provider, defaultRole, properties);
    }
    // Passes null properties: with ASSUME_ROLE that null replaces the stored ones, with other
    // providers they stay.
    void setDefaultProvider(const std::shared_ptr<std::string>& provider,
                            const std::shared_ptr<std::string>& defaultRole) {
        _globalContext->setDefaultProvider(provider, defaultRole, nullptr);
    }

private:
    std::shared_ptr<WdoCloudAuthRepository> _repository;
    std::shared_ptr<GlobalContext> _globalContext;
};
