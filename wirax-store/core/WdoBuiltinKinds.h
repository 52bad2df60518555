#pragma once

#include <functional>
#include <memory>
#include <string>

class WdoAuthCredentialsProvider;
class WdoAuthCredentialsProviderOptions;
class WdoHandleCtx;
class WdoHttpClient;
class WdoHttpClientOptions;
class WdoStore;
class WdoStoreConfig;

// The kinds that the store layer finds by type name only: stores (by configuration type),
// HTTP clients (by options kind) and credential providers (by provider type). Nothing
// registers itself while the program loads, since a static library drops the objects
// that nothing references; instead each library with kinds lists them in one
// registerAll, one line per kind:
//   WdoBuiltinKinds::registerAll   (wirax-store: HTTP clients, credential providers)
//   WdcBuiltinKinds::registerAll   (wirax-cloud: object-store kinds)
//   WfsBuiltinKinds::registerAll   (wfs-client: file-system kinds)
// Each first calls the registerAll of the library below it, so the top one registers
// every kind: the program calls it at start, and a test fixture calls its own library's.
// Any thread may call a registerAll at any time; its list runs once per process, and a
// call returns only after it has run.
class WdoBuiltinKinds {
public:
    using StoreIdentity = std::function<std::string(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>)>;
    using StoreCreate =
        std::function<std::shared_ptr<WdoStore>(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>)>;
    using HttpClientIdentity =
        std::function<std::string(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoHttpClientOptions>)>;
    using HttpClientCreate = std::function<std::shared_ptr<WdoHttpClient>(std::shared_ptr<WdoHandleCtx>,
                                                                          std::shared_ptr<WdoHttpClientOptions>)>;
    using ProviderIdentity =
        std::function<std::string(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoAuthCredentialsProviderOptions>)>;
    using ProviderCreate = std::function<std::shared_ptr<WdoAuthCredentialsProvider>(
        std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoAuthCredentialsProviderOptions>)>;

    // Registers the store layer's kinds.
    static void registerAll();

    // Enter one kind into the process-wide repository of its family (the store service's,
    // the HTTP client service's, the credential service's). A later entry of the same
    // type replaces the earlier one.
    static void addStore(const std::string& type, StoreIdentity identify, StoreCreate create);
    static void addHttpClient(const std::string& type, HttpClientIdentity identify, HttpClientCreate create);
    static void addCredentialsProvider(const std::string& type, ProviderIdentity identify, ProviderCreate create);
};
