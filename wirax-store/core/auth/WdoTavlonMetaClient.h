#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

// The one place where short-lived credentials are fetched from outside the configuration.
// The provider string of the options picks the source: the cluster meta server ("GHX"),
// the instance role of the metadata service ("KMV_ROLE"), a secrets file
// ("secrets://<path>"), an assume-role call ("ASSUME_ROLE"), a registered plugin
// ("provider://<name>[?k=v&...]"), or, for any other text, a URL answering credentials
// JSON. Failures are code 23005 in the caller's context with no record returned; errors of
// configuration that no later attempt can mend (a provider string without a path or with
// an unknown plugin, a secrets file that is not a readable regular file, a source that
// answers a redirect or a client error other than 408 and 429) are code 1001, and a source
// that answers 401 or 403 is code 5002 (access denied). An HTTP source is asked again only
// after a failure that another request may not repeat (no answer, 408, 429, 5xx); the first
// such failure of a URL source is said at once (WcomWaitNotice) before its wait.
//
// Instances are named (by provider type) and live until exit; providers of one type share
// one instance with its role name and cluster caches.
class WdoTavlonMetaClient {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using CredentialsPtr = std::shared_ptr<WdoAuthCredentials>;
    using OptionsPtr = std::shared_ptr<WdoAuthStsCredentialsProviderOptions>;
    using PluginFunc = std::function<CredentialsPtr(std::shared_ptr<WdoHandleCtx>, OptionsPtr, CredentialsPtr, bool)>;

    WdoTavlonMetaClient();
    virtual ~WdoTavlonMetaClient() = default;

    static std::shared_ptr<WdoTavlonMetaClient> instance(const std::string& name);
    // The first registration under a name wins; later ones are dropped.
    static void registerPlugin(const std::string& name, PluginFunc function);

    // Deployment values, settings of the process: the address ("host:port") of the
    // instance metadata service, the host and first port of the cluster meta server, the
    // built-in default role and region. Tests point them at loopback emulators.
    static void setMetadataServiceAddress(const std::string& address);
    static std::string getMetadataServiceAddress();
    static void setMetaServerHost(const std::string& host);
    static std::string getMetaServerHost();
    // The first of the meta server's kMetaServerPortCount ports, kMetaServerFirstPort unless set.
    static void setMetaServerFirstPort(int32_t port);
    static int32_t getMetaServerFirstPort();
    static constexpr const char* kDefaultMetadataServiceAddress = "169.254.100.10";
    static constexpr const char* kDefaultKmvRole = "default-instance-role";
    static constexpr const char* kDefaultRegion = "cn-default";

    fluxcoro::coro::Lazy<CredentialsPtr> asyncGetCredentials(std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options,
                                                             CredentialsPtr currentCredentials, bool forceUpdate);

    // Cluster meta server.
    fluxcoro::coro::Lazy<StringPtr> trySend(std::shared_ptr<WdoHandleCtx> ctx, std::string path,
                                            std::string defaultValue);
    StringPtr getClusterRegionName();
    StringPtr getClusterNetworkType();
    fluxcoro::coro::Lazy<StringPtr> getRoleAccessKeyId();
    fluxcoro::coro::Lazy<StringPtr> getRoleAccessKeySecret();
    fluxcoro::coro::Lazy<StringPtr> getRoleSecurityToken();
    fluxcoro::coro::Lazy<CredentialsPtr> getCredentialsFromGhxService(std::shared_ptr<WdoHandleCtx> ctx);

    // Instance metadata role.
    fluxcoro::coro::Lazy<void> setKmvRoleName(StringPtr roleName);
    fluxcoro::coro::Lazy<CredentialsPtr> getCredentialsFromKmvService(std::shared_ptr<WdoHandleCtx> ctx);
    StringPtr getKmvRoleName();

    // URL, secrets and plugin sources.
    fluxcoro::coro::Lazy<CredentialsPtr> getCredentialsFromUrl(std::shared_ptr<WdoHandleCtx> ctx, std::string url);
    CredentialsPtr getCredentialsFromSecrets(std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options);
    fluxcoro::coro::Lazy<CredentialsPtr> getCredentialsFromPlugin(std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options,
                                                                  CredentialsPtr currentCredentials, bool forceUpdate);

    // Assume-role source.
    fluxcoro::coro::Lazy<CredentialsPtr> getCredentialsFromSts(std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options);
    static StringPtr getProviderProperty(const std::shared_ptr<WdoOptions>& properties, const StringPtr& key);
    // The Base64 decoding of value; "" with 23005 on ctx when it is not valid Base64.
    static StringPtr decodeProperty(std::shared_ptr<WdoHandleCtx> ctx, const StringPtr& value);
    // Decodes the assume-role key id and secret of the options' properties. Callers hand it
    // a private copy of the options, so the configured (encoded) values stay as they are.
    static void decodeCredential(std::shared_ptr<WdoHandleCtx> ctx, const OptionsPtr& options);

    // Paths and defaults of the cluster meta server.
    static constexpr int32_t kMetaServerFirstPort = 10011;
    static constexpr int32_t kMetaServerPortCount = 10;
    static constexpr const char* kRegionPath = "/cluster-region";
    static constexpr const char* kNetworkTypePath = "/cluster-network-type";
    static constexpr const char* kNetworkTypeDefault = "classical";
    static constexpr const char* kAccessKeyIdPath = "/role-access-key-id";
    static constexpr const char* kAccessKeySecretPath = "/role-access-key-secret";
    static constexpr const char* kSecurityTokenPath = "/role-security-token";
    static constexpr const char* kUnknown = "unknown";
    static constexpr const char* kRoleCredentialsPath = "zul/security-credentials/";
    static constexpr int64_t kConnectTimeoutMs = 1000;
    // Requests of one fetch from a URL source at most.
    static constexpr int32_t kUrlSourceAttempts = 10;
    static constexpr int64_t kRequestTimeoutMs = 5000;

    // "http://" + metadata address + "/latest/meta-data/".
    static std::string metadataBaseUrl();

    // How the sources and the STS provider wait between attempts. A test may put a recorder
    // in place of the waits: it hears each wait's length in milliseconds, and the wait ends
    // at once. An empty recorder brings the real waits back.
    using PauseRecorder = std::function<void(int64_t millis)>;
    static void setPauseRecorderForTesting(PauseRecorder recorder);
    static fluxcoro::coro::Lazy<void> pause(int64_t millis);

private:
    // The cached value of a cluster path, else the server's answer (cached), lower-cased.
    StringPtr cachedClusterValue(StringPtr& cache, const char* path, const char* defaultValue);

    std::mutex cacheMutex_;  // guards the two cluster caches
    StringPtr clusterRegion_;
    StringPtr clusterNetworkType_;
    std::mutex roleMutex_;  // guards the role name: refreshes of one type may run at once
    StringPtr kmvRoleName_;
};
