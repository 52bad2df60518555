#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <rapidjson/document.h>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WcomSafeHashMap.h"
#include "wirax-store/core/auth/WdoAuthConfigKeys.h"

namespace {

WcomSafeHashMap<std::shared_ptr<WdoTavlonMetaClient>>& metaClientInstances() {
    static WcomSafeHashMap<std::shared_ptr<WdoTavlonMetaClient>> instances;
    return instances;
}

WcomSafeHashMap<WdoTavlonMetaClient::PluginFunc>& metaClientPlugins() {
    static WcomSafeHashMap<WdoTavlonMetaClient::PluginFunc> plugins;
    return plugins;
}

struct MetaClientSettings {
    std::mutex mutex;
    std::string metadataAddress = WdoTavlonMetaClient::kDefaultMetadataServiceAddress;
    std::string metaServerHost = "localhost";
};

MetaClientSettings& metaClientSettings() {
    static MetaClientSettings settings;
    return settings;
}

// Whole file as text; false when it cannot be opened or read.
bool readSecretFileText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

// A file holding credentials must be private to its owner: group or others reading it
// would leak the keys. Sets 23005 and returns false otherwise.
bool secretFileIsPrivate(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return true;  // a missing file is reported by the caller
    }
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        std::string message = "Secret file " + path +
                              " is readable by group or others; refusing it (restrict it to its owner, "
                              "for example chmod 600).";
        LOG(WARNING) << message;
        ctx->setError(23005, message.c_str());
        return false;
    }
    return true;
}

// The string member of a credentials JSON object, or null when absent or not a string.
std::shared_ptr<std::string> credentialsJsonMember(const rapidjson::Document& doc, const char* name) {
    if (!doc.IsObject()) {
        return nullptr;
    }
    auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || !it->value.IsString()) {
        return nullptr;
    }
    return std::make_shared<std::string>(it->value.GetString(), it->value.GetStringLength());
}

std::string secretValueFromFile(const std::string& text) {
    std::string value = text;
    WdoStrUtil::replaceAll(value, "\n", "");
    const auto first = value.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    const auto last = value.find_last_not_of(' ');
    return value.substr(first, last - first + 1);
}

}  // namespace

WdoTavlonMetaClient::WdoTavlonMetaClient() : kmvRoleName_(std::make_shared<std::string>(kDefaultKmvRole)) {}

std::shared_ptr<WdoTavlonMetaClient> WdoTavlonMetaClient::instance(const std::string& name) {
    return metaClientInstances().getOrCreate(name, [] { return std::make_shared<WdoTavlonMetaClient>(); });
}

void WdoTavlonMetaClient::registerPlugin(const std::string& name, PluginFunc function) {
    metaClientPlugins().putIfAbsent(name, std::move(function));
}

void WdoTavlonMetaClient::setMetadataServiceAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(metaClientSettings().mutex);
    metaClientSettings().metadataAddress = address;
}

std::string WdoTavlonMetaClient::getMetadataServiceAddress() {
    std::lock_guard<std::mutex> lock(metaClientSettings().mutex);
    return metaClientSettings().metadataAddress;
}

void WdoTavlonMetaClient::setMetaServerHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(metaClientSettings().mutex);
    metaClientSettings().metaServerHost = host;
}

std::string WdoTavlonMetaClient::getMetaServerHost() {
    std::lock_guard<std::mutex> lock(metaClientSettings().mutex);
    return metaClientSettings().metaServerHost;
}

std::string WdoTavlonMetaClient::metadataBaseUrl() {
    return "http://" + getMetadataServiceAddress() + "/latest/meta-data/";
}

WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getKmvRoleName() {
    std::lock_guard<std::mutex> lock(roleMutex_);
    return kmvRoleName_;
}

fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::asyncGetCredentials(
    std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options, CredentialsPtr currentCredentials, bool forceUpdate) {
    if (!options || !options->provider) {
        ctx->setError(23005, "credential provider string is absent");
        co_return nullptr;
    }
    const std::string p = *options->provider;
    if (p == "GHX") {
        co_return co_await getCredentialsFromGhxService(ctx);
    }
    if (p == "KMV_ROLE") {
        co_return co_await getCredentialsFromKmvService(ctx);
    }
    if (WdoStrUtil::startsWith(p.c_str(), "secrets://")) {
        co_return getCredentialsFromSecrets(ctx, options);
    }
    if (p == "ASSUME_ROLE") {
        co_return co_await getCredentialsFromSts(ctx, options);
    }
    if (WdoStrUtil::startsWith(p.c_str(), "provider://")) {
        co_return co_await getCredentialsFromPlugin(ctx, options, currentCredentials, forceUpdate);
    }
    LOG(INFO) << "Update kvy auth: will get token from STS service "
              << WdoAuthStsCredentialsProviderOptions::providerLogText(p);
    co_return co_await getCredentialsFromUrl(ctx, p);
}

WdoTavlonMetaClient::CredentialsPtr WdoTavlonMetaClient::getCredentialsFromSecrets(std::shared_ptr<WdoHandleCtx> ctx,
                                                                                    OptionsPtr options) {
    const std::string p = options && options->provider ? *options->provider : std::string();
    LOG(INFO) << "Update kvy auth: client will get token from Secrets PrefixPath: " << p;
    std::string path = p;
    if (!WdoStrUtil::replaceAll(path, "secrets://", "")) {
        LOG(WARNING) << "Failed to find SecretPrefix " << path;
        ctx->setError(23005, "Failed to find SecretPrefix.");
        return nullptr;
    }
    if (path.empty()) {
        LOG(WARNING) << "SecretPrefix is not exist: " << path;
        ctx->setError(23005, "SecretPrefix is not exist.");
        return nullptr;
    }
    if (WcomFileUtil::checkFile(path.c_str())) {
        LOG(INFO) << "SecretPrefix is file: " << path;
        if (!secretFileIsPrivate(ctx, path)) {
            return nullptr;
        }
        std::string text;
        readSecretFileText(path, text);
        rapidjson::Document doc;
        if (doc.Parse(text.c_str(), text.size()).HasParseError()) {
            LOG(WARNING) << "Failed to parse Json object from " << path;
        }
        auto id = credentialsJsonMember(doc, "AccessKeyId");
        auto secret = credentialsJsonMember(doc, "AccessKeySecret");
        auto token = credentialsJsonMember(doc, "SecurityToken");
        if (id && secret && token) {
            LOG(INFO) << "Successfully get the [AccessKeyId] [AccessKeySecret] [SecurityToken] -------";
            return std::make_shared<WdoAuthCredentials>(id, secret, token);
        }
        if (id && secret) {
            LOG(INFO) << "Successfully get the [AccessKeyId] [AccessKeySecret], without [SecurityToken]-------";
            return std::make_shared<WdoAuthCredentials>(id, secret, std::make_shared<std::string>());
        }
        LOG(WARNING) << "Json object from Secret File hasn't enough member";
        ctx->setError(23005, "Json object from Secret File hasn't enough member.");
        return nullptr;
    }
    LOG(INFO) << "SecretPrefix is not file, should be prefix : " << path;
    const std::string idFile = path + "AccessKeyId";
    const std::string secretFile = path + "AccessKeySecret";
    const std::string tokenFile = path + "SecurityToken";
    for (const std::string* name : {&idFile, &secretFile}) {
        if (!WcomFileUtil::exist(name->c_str())) {
            std::string message = "SecretFile is not exist: " + *name;
            LOG(WARNING) << message;
            ctx->setError(23005, message.c_str());
            return nullptr;
        }
    }
    const bool hasToken = WcomFileUtil::exist(tokenFile.c_str());
    if (!hasToken) {
        LOG(INFO) << "SecretFile is not exist: " << tokenFile;
    }
    std::string values[3];
    const std::string* files[3] = {&idFile, &secretFile, &tokenFile};
    for (int i = 0; i < 3; ++i) {
        if (i == 2 && !hasToken) {
            break;
        }
        if (!secretFileIsPrivate(ctx, *files[i])) {
            return nullptr;
        }
        std::string text;
        if (!readSecretFileText(*files[i], text)) {
            std::string message = "Failed to read SecretFile: " + *files[i];
            LOG(WARNING) << message;
            ctx->setError(23005, message.c_str());
            return nullptr;
        }
        values[i] = secretValueFromFile(text);
    }
    if (!ctx->isOk()) {
        return nullptr;
    }
    return std::make_shared<WdoAuthCredentials>(std::make_shared<std::string>(values[0]),
                                                std::make_shared<std::string>(values[1]),
                                                std::make_shared<std::string>(values[2]));
}

fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromPlugin(
    std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options, CredentialsPtr currentCredentials, bool forceUpdate) {
    const std::string p = options && options->provider ? *options->provider : std::string();
    LOG(INFO) << "Update kvy auth: client will get token from plugin provider: "
              << WdoAuthStsCredentialsProviderOptions::providerLogText(p) << ", forceUpdate: " << (forceUpdate ? 1 : 0);
    std::string rest = p;
    if (!WdoStrUtil::replaceAll(rest, "provider://", "")) {
        LOG(WARNING) << "Failed to find ProviderPrefix for "
                     << WdoAuthStsCredentialsProviderOptions::providerLogText(rest);
        ctx->setError(23005, "Failed to find ProviderPrefix.");
        co_return nullptr;
    }
    const auto mark = rest.find('?');
    const std::string name = rest.substr(0, mark);
    const std::string query = mark == std::string::npos ? std::string() : rest.substr(mark + 1);

    // Each fetch works on a private copy of the options: concurrent refreshes of one
    // provider never write into shared properties, and decoded keys never replace the
    // configured (encoded) ones, so the next fetch decodes the same text again.
    auto own = std::make_shared<WdoAuthStsCredentialsProviderOptions>(options);
    if (!query.empty()) {
        auto properties = own->properties ? own->properties : std::make_shared<WdoOptions>();
        size_t start = 0;
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos) {
                end = query.size();
            }
            std::string piece = *WdoStrUtil::toTrim(query.substr(start, end - start));
            const auto eq = piece.find('=');
            if (eq != std::string::npos) {
                properties->setString(piece.substr(0, eq), piece.substr(eq + 1));
            }
            start = end + 1;
        }
        own->properties = properties;
    }
    if (name == "ASSUME_ROLE") {
        decodeCredential(ctx, own);
        if (!ctx->isOk()) {
            co_return nullptr;
        }
        co_return co_await getCredentialsFromSts(ctx, own);
    }
    auto plugin = metaClientPlugins().get(name);
    if (!plugin) {
        ctx->setError(23005, "Plugin not found.");
        co_return nullptr;
    }
    co_return (*plugin)(ctx, own, currentCredentials, forceUpdate);
}

WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getProviderProperty(const std::shared_ptr<WdoOptions>& properties,
                                                                        const StringPtr& key) {
    return WdoAuthConfigKeys::getProviderProperty(properties, key);
}

WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::decodeProperty(std::shared_ptr<WdoHandleCtx> ctx,
                                                                   const StringPtr& value) {
    const std::string text = value ? *value : std::string();
    std::vector<unsigned char> out(text.size() + 1);
    const int n = WcomBase64Util::base64Decode(out.data(), text.c_str(), static_cast<int>(text.size()),
                                               static_cast<int>(out.size()));
    if (n < 0) {
        ctx->setError(23005, "Failed to decode credential provider property.");
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

void WdoTavlonMetaClient::decodeCredential(std::shared_ptr<WdoHandleCtx> ctx, const OptionsPtr& options) {
    if (!options || !options->properties) {
        return;
    }
    struct KeyToDecode {
        const StringPtr& key;
        const char* warning;
    };
    const KeyToDecode keys[] = {{WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "Failed to to decode stsAccessKeyId"},
                                {WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "Failed to to decode stsAccessKeySecret"}};
    for (const auto& entry : keys) {
        auto encoded = getProviderProperty(options->properties, entry.key);
        if (encoded->empty()) {
            continue;
        }
        auto decoded = decodeProperty(ctx, encoded);
        if (!ctx->isOk()) {
            LOG(WARNING) << entry.warning;
            return;
        }
        options->properties->setString(*entry.key, *decoded);
    }
}

// ---- HTTP sources (pending the HTTP client facade) ----
namespace {
const char* const kMetaClientNoHttp = "HTTP client facade is not available in this build";
}

fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::trySend(std::shared_ptr<WdoHandleCtx> ctx,
                                                                                  std::string, std::string defaultValue) {
    ctx->setError(23005, kMetaClientNoHttp);
    co_return std::make_shared<std::string>(defaultValue);
}
WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getClusterRegionName() {
    return std::make_shared<std::string>(kDefaultRegion);
}
WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getClusterNetworkType() {
    return std::make_shared<std::string>(kNetworkTypeDefault);
}
fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::getRoleAccessKeyId() {
    co_return std::make_shared<std::string>(kUnknown);
}
fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::getRoleAccessKeySecret() {
    co_return std::make_shared<std::string>(kUnknown);
}
fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::getRoleSecurityToken() {
    co_return std::make_shared<std::string>(kUnknown);
}
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromGhxService(
    std::shared_ptr<WdoHandleCtx> ctx) {
    ctx->setError(23005, kMetaClientNoHttp);
    co_return nullptr;
}
fluxcoro::coro::Lazy<void> WdoTavlonMetaClient::setKmvRoleName(StringPtr roleName) {
    if (roleName && !roleName->empty()) {
        std::lock_guard<std::mutex> lock(roleMutex_);
        kmvRoleName_ = roleName;
    }
    co_return;
}
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromKmvService(
    std::shared_ptr<WdoHandleCtx> ctx) {
    ctx->setError(23005, kMetaClientNoHttp);
    co_return nullptr;
}
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromUrl(
    std::shared_ptr<WdoHandleCtx> ctx, std::string) {
    ctx->setError(23005, kMetaClientNoHttp);
    co_return nullptr;
}
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromSts(
    std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr) {
    ctx->setError(23005, kMetaClientNoHttp);
    co_return nullptr;
}
