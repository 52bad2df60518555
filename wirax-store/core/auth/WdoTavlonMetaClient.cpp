/*
 * Fetches access credentials from the source a provider string names: a cluster meta server, an
 * instance metadata service, secrets files, an assume-role call, a registered plugin or a plain
 * URL. asyncGetCredentials picks the branch, and failures are told through the caller's context.
 * The sources read by HTTP GET share one retry loop, which stops early on answers that repeating
 * cannot change. Addresses, named clients and plugins are process-wide, while the role name and
 * the cached cluster values belong to one client. A plugin must be registered before a fetch names
 * it.
 */
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <functional>
#include <limits>
#include <optional>

#include <vector>

#include <rapidjson/document.h>

#include "coroutine/coro_io/period_timer.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/core/WcomWaitNotice.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WcomSafeHashMap.h"
#include "wirax-store/core/auth/WdoAuthConfigKeys.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleCall.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityCall.h"
#include "wirax-store/core/auth/WdoAuthStsHttpOptions.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

namespace {

// The function-local static is built on the first call, so code running during static
// initialisation elsewhere can already use it. The three accessors below follow the same pattern.
WcomSafeHashMap<std::shared_ptr<WdoTavlonMetaClient>>& metaClientInstances() {
    static WcomSafeHashMap<std::shared_ptr<WdoTavlonMetaClient>> instances;
    return instances;
}

WcomSafeHashMap<WdoTavlonMetaClient::PluginFunc>& metaClientPlugins() {
    static WcomSafeHashMap<WdoTavlonMetaClient::PluginFunc> plugins;
    return plugins;
}

// Shared by all named clients. The accessors copy a value in or out under the mutex, so no
// reference to a guarded string leaves the lock.
struct MetaClientSettings {
    std::mutex mutex;
    std::string metadataAddress = WdoTavlonMetaClient::kDefaultMetadataServiceAddress;
    std::string metaServerHost = "localhost";
    int32_t metaServerFirstPort = WdoTavlonMetaClient::kMetaServerFirstPort;
};

MetaClientSettings& metaClientSettings() {
    static MetaClientSettings settings;
    return settings;
}

// The recorder starts empty, and while it is empty pause really sleeps.
struct MetaClientPauses {
    std::mutex mutex;
    WdoTavlonMetaClient::PauseRecorder recorder;
};

MetaClientPauses& metaClientPauses() {
    static MetaClientPauses pauses;
    return pauses;
}

// What became of reading one secrets file.
enum class SecretFileRead { OK, MISSING, NOT_REGULAR, UNREADABLE };

// The whole file as text. Opened without blocking and checked on the open descriptor, so a
// FIFO or a device put where a secrets file belongs is refused instead of waited on. A
// file others may read is still used (the keys already leaked to them), with a warning.
SecretFileRead readSecretFile(const std::string& path, std::string& out) {
    // errno is read straight after the failed read, before another library call can overwrite it.
    // EINVAL is what tells a file of the wrong kind from one that could not be read.
    if (!WcomFileUtil::readRegularFile(path.c_str(), out)) {
        if (errno == ENOENT) return SecretFileRead::MISSING;
        return errno == EINVAL ? SecretFileRead::NOT_REGULAR : SecretFileRead::UNREADABLE;
    }
    struct stat st {};
    // Mode 0644 has the read bit for others and brings the warning, 0640 does not. If stat fails
    // the warning is skipped, since the text has been read already.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IROTH) != 0) {
        LOG(WARNING) << "Secret file " << path
                     << " is readable by others; restrict it to its owner (for example chmod 600).";
    }
    return SecretFileRead::OK;
}

// Reads one secrets file into out; on failure sets the error on ctx and returns false. A
// file that vanished may come back (worth another attempt); one that is not a
// regular file or cannot be read is a configuration error that no retry mends.
bool readSecretFileInto(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& path, std::string& out) {
    std::string message;
    int code = WdoCode::InvalidParameter;
    switch (readSecretFile(path, out)) {
        case SecretFileRead::OK:
            return true;
        case SecretFileRead::MISSING:
            message = "SecretFile is not exist: " + path;
            code = WdoCode::CredentialsUnavailable;
            break;
        case SecretFileRead::NOT_REGULAR:
            message = "SecretFile is not a regular file: " + path;
            break;
        case SecretFileRead::UNREADABLE:
            message = "Failed to read SecretFile: " + path;
            break;
    }
    LOG(WARNING) << message;
    ctx->setError(code, message.c_str());
    return false;
}

// The string member of a credentials JSON object, or null when absent or not a string.
std::shared_ptr<std::string> credentialsJsonMember(const rapidjson::Document& doc, const char* name) {
    // FindMember may be called on an object alone. A rapidjson document whose parsing failed stays
    // null, so it ends here too, and callers can go on after a parse error.
    if (!doc.IsObject()) {
        return nullptr;
    }
    auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || !it->value.IsString()) {
        return nullptr;
    }
    // The length is passed along so that a value holding a zero character is not cut short there.
    return std::make_shared<std::string>(it->value.GetString(), it->value.GetStringLength());
}

// Takes out line feeds wherever they stand, then trims spaces at both ends. For " key \n" the text
// becomes " key ", first is 1 and last is 3, so three characters from index 1 give "key". Text
// made of nothing but spaces and line feeds gives an empty string.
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

// The role starts as kDefaultKmvRole, so a KMV fetch has a string to work with before
// setKmvRoleName has run.
WdoTavlonMetaClient::WdoTavlonMetaClient() : kmvRoleName_(std::make_shared<std::string>(kDefaultKmvRole)) {}

// Callers that pass the same name share one client, and with it the role name and the cached
// region and network type.
std::shared_ptr<WdoTavlonMetaClient> WdoTavlonMetaClient::instance(const std::string& name) {
    return metaClientInstances().getOrCreate(name, [] { return std::make_shared<WdoTavlonMetaClient>(); });
}

// The first function registered under a name stays and a second one is ignored.
// WdoCloudAuthFactory::registerCreateFunc does the opposite and lets the later one win.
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

// Takes effect with the next walk over the ports: trySend reads the host and the first port once,
// before its loop.
void WdoTavlonMetaClient::setMetaServerFirstPort(int32_t port) {
    std::lock_guard<std::mutex> lock(metaClientSettings().mutex);
    metaClientSettings().metaServerFirstPort = port;
}

int32_t WdoTavlonMetaClient::getMetaServerFirstPort() {
    std::lock_guard<std::mutex> lock(metaClientSettings().mutex);
    return metaClientSettings().metaServerFirstPort;
}

void WdoTavlonMetaClient::setPauseRecorderForTesting(PauseRecorder recorder) {
    std::lock_guard<std::mutex> lock(metaClientPauses().mutex);
    metaClientPauses().recorder = std::move(recorder);
}

// Waits between two requests. With a recorder set, the wait is handed to the recorder and the
// coroutine goes on at once, so the back-off schedule can be observed without spending the time.
fluxcoro::coro::Lazy<void> WdoTavlonMetaClient::pause(int64_t millis) {
    PauseRecorder recorder;
    {
        std::lock_guard<std::mutex> lock(metaClientPauses().mutex);
        // Copied so that the recorder runs without the mutex and may set another recorder itself.
        // The inner scope also keeps the lock from being held across the suspension below, after
        // which the coroutine may resume on another thread.
        recorder = metaClientPauses().recorder;
    }
    if (recorder) {
        recorder(millis);
        co_return;
    }
    co_await coro_io::sleep_for(std::chrono::milliseconds(millis));
}

// Built anew on each call, so a changed address applies from the next request on.
std::string WdoTavlonMetaClient::metadataBaseUrl() {
    return "http://" + getMetadataServiceAddress() + "/latest/meta-data/";
}

// Hands out the pointer, not a copy of the text. setKmvRoleName puts a new pointer in place
// instead of editing the string, so a name obtained here stays the same while a fetch uses it.
WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getKmvRoleName() {
    std::lock_guard<std::mutex> lock(roleMutex_);
    return kmvRoleName_;
}

// Tests the exact names and the two prefixes and takes whatever is left as a URL. A name without a
// branch, such as plain "KMV", thus reaches getCredentialsFromUrl, which refuses it for lack of
// "://". currentCredentials and forceUpdate are passed to the plugin branch alone; the other
// branches fetch without regard to them.
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::asyncGetCredentials(
    std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options, CredentialsPtr currentCredentials, bool forceUpdate) {
    if (!options || !options->provider) {
        ctx->setError(WdoCode::CredentialsUnavailable, "credential provider string is absent");
        co_return nullptr;
    }
    // A copy in the coroutine frame, so that changing the options during a fetch does not change
    // the text this fetch works on.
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
    // A provider string without a path is a configuration error: no retry can mend it.
    if (!WdoStrUtil::replaceAll(path, "secrets://", "")) {
        LOG(WARNING) << "Failed to find SecretPrefix " << path;
        ctx->setError(WdoCode::InvalidParameter, "Failed to find SecretPrefix.");
        return nullptr;
    }
    if (path.empty()) {
        LOG(WARNING) << "SecretPrefix is not exist: " << path;
        ctx->setError(WdoCode::InvalidParameter, "SecretPrefix is not exist.");
        return nullptr;
    }
    if (WcomFileUtil::checkFile(path.c_str())) {
        LOG(INFO) << "SecretPrefix is file: " << path;
        std::string text;
        if (!readSecretFileInto(ctx, path, text)) {
            return nullptr;
        }
        rapidjson::Document doc;
        // A parse error is only logged here: the three members then come out null and the fetch
        // ends in the error for missing members below.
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
        // Also reached when SecurityToken is present but not a string, since credentialsJsonMember
        // gives null for both cases.
        if (id && secret) {
            LOG(INFO) << "Successfully get the [AccessKeyId] [AccessKeySecret], without [SecurityToken]-------";
            return std::make_shared<WdoAuthCredentials>(id, secret, std::make_shared<std::string>());
        }
        LOG(WARNING) << "Json object from Secret File hasn't enough member";
        ctx->setError(WdoCode::CredentialsUnavailable, "Json object from Secret File hasn't enough member.");
        return nullptr;
    }
    LOG(INFO) << "SecretPrefix is not file, should be prefix : " << path;
    // No separator is put in between: the prefix "/etc/sts/" gives "/etc/sts/AccessKeyId", while
    // "/etc/sts" gives "/etc/stsAccessKeyId". A directory therefore has to be written with its
    // closing slash.
    const std::string idFile = path + "AccessKeyId";
    const std::string secretFile = path + "AccessKeySecret";
    const std::string tokenFile = path + "SecurityToken";
    // Both required files are looked for before either is read, so an absent one is reported by
    // name. One that vanishes after this check is caught by readSecretFileInto, which sets the
    // same code.
    for (const std::string* name : {&idFile, &secretFile}) {
        if (!WcomFileUtil::exist(name->c_str())) {
            std::string message = "SecretFile is not exist: " + *name;
            LOG(WARNING) << message;
            ctx->setError(WdoCode::CredentialsUnavailable, message.c_str());
            return nullptr;
        }
    }
    const bool hasToken = WcomFileUtil::exist(tokenFile.c_str());
    if (!hasToken) {
        LOG(INFO) << "SecretFile is not exist: " << tokenFile;
    }
    // The order id, secret, token must hold in both arrays: the loop recognises the optional token
    // by index 2, and the constructor call at the end takes the values by position. Without a
    // token file, values[2] stays empty.
    std::string values[3];
    const std::string* files[3] = {&idFile, &secretFile, &tokenFile};
    for (int i = 0; i < 3; ++i) {
        if (i == 2 && !hasToken) {
            break;
        }
        std::string text;
        if (!readSecretFileInto(ctx, *files[i], text)) {
            return nullptr;
        }
        values[i] = secretValueFromFile(text);
    }
    // Failures of this function have returned by now, so this catches an error that ctx already
    // carried on entry.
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
        ctx->setError(WdoCode::InvalidParameter, "Failed to find ProviderPrefix.");
        co_return nullptr;
    }
    // Without a '?' mark is npos, and substr(0, npos) takes the whole rest as the name.
    const auto mark = rest.find('?');
    const std::string name = rest.substr(0, mark);
    const std::string query = mark == std::string::npos ? std::string() : rest.substr(mark + 1);

    // Each fetch works on a private copy of the options: concurrent refreshes of one
    // provider never write into shared properties, and decoded keys never replace the
    // configured (encoded) ones, so the next fetch decodes the same text again.
    auto own = std::make_shared<WdoAuthStsCredentialsProviderOptions>(options);
    if (!query.empty()) {
        // Starts from the properties already configured, so the query adds to them; an object is
        // made only when there were none.
        auto properties = own->properties ? own->properties : std::make_shared<WdoOptions>();
        size_t start = 0;
        // For "a=1&b=2", seven characters long, the pieces are 0 to 2 and 4 to 6, and start then
        // becomes 8 and ends the loop. The comparison admits start equal to the size, which
        // happens after a closing '&' and yields an empty piece that the test for '=' skips.
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos) {
                end = query.size();
            }
            std::string piece = *WdoStrUtil::toTrim(query.substr(start, end - start));
            // Splits at the first '=', so a Base64 value keeps its padding: "k=QUI=" gives the key
            // "k" and the value "QUI=". A piece without '=' is passed over without an error.
            const auto eq = piece.find('=');
            if (eq != std::string::npos) {
                properties->setString(piece.substr(0, eq), piece.substr(eq + 1));
            }
            start = end + 1;
        }
        own->properties = properties;
    }
    if (name == "ASSUME_ROLE") {
        // The keys are decoded on this route alone. A plain ASSUME_ROLE provider goes from
        // asyncGetCredentials straight to getCredentialsFromSts with its keys as configured, and a
        // registered plugin receives them undecoded.
        decodeCredential(ctx, own);
        if (!ctx->isOk()) {
            co_return nullptr;
        }
        co_return co_await getCredentialsFromSts(ctx, own);
    }
    auto plugin = metaClientPlugins().get(name);
    if (!plugin) {
        // Plugins register at start-up: a name missing now stays missing, so never retried.
        ctx->setError(WdoCode::InvalidParameter, "Plugin not found.");
        co_return nullptr;
    }
    // The plugin is an ordinary call, not awaited, so it holds the current thread until it
    // returns. Its result is passed back unchanged.
    co_return (*plugin)(ctx, own, currentCredentials, forceUpdate);
}

WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getProviderProperty(const std::shared_ptr<WdoOptions>& properties,
                                                                        const StringPtr& key) {
    return WdoAuthConfigKeys::getProviderProperty(properties, key);
}

// Decodes Base64 text into raw bytes. The buffer is one byte larger than the text, which is ample
// because four characters carry at most three bytes: 8 characters give at most 6 bytes in a buffer
// of 9. Null is treated as empty text. On failure the result is an empty string, not null, so the
// caller has to look at ctx.
WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::decodeProperty(std::shared_ptr<WdoHandleCtx> ctx,
                                                                   const StringPtr& value) {
    const std::string text = value ? *value : std::string();
    std::vector<unsigned char> out(text.size() + 1);
    const int n = WcomBase64Util::base64Decode(out.data(), text.c_str(), static_cast<int>(text.size()),
                                               static_cast<int>(out.size()));
    if (n < 0) {
        ctx->setError(WdoCode::CredentialsUnavailable, "Failed to decode credential provider property.");
        return std::make_shared<std::string>();
    }
    // Built from the count n, since decoded bytes may include zeros and need no terminator.
    return std::make_shared<std::string>(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

// Replaces the encoded key id and key secret in the given properties by their decoded text. It
// writes in place, so it must be given options made for one fetch: run twice on the same ones, it
// would decode text that is decoded already. If the secret fails after the id succeeded, the id
// stays replaced, and the caller drops the options because ctx carries the error.
void WdoTavlonMetaClient::decodeCredential(std::shared_ptr<WdoHandleCtx> ctx, const OptionsPtr& options) {
    if (!options || !options->properties) {
        return;
    }
    struct KeyToDecode {
        const StringPtr& key;
        const char* warning;
    };
    const KeyToDecode keys[] = {
        {WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "Failed to to decode stsAccessKeyId"},
        {WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "Failed to to decode stsAccessKeySecret"}};
    for (const auto& entry : keys) {
        auto encoded = getProviderProperty(options->properties, entry.key);
        // An absent key is no decoding error; getCredentialsFromSts reports it afterwards.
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

// ---- HTTP sources ----
namespace {

// The interval set here is not just for the HTTP client: the callers read it back and hand it to
// metaClientAsk as the base of the back-off.
std::shared_ptr<WdoHttpClientOptions> metaClientHttpOptions(int32_t retryCount) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setConnectionTimeout(WdoTavlonMetaClient::kConnectTimeoutMs);
    options->setTimeout(WdoTavlonMetaClient::kRequestTimeoutMs);
    options->setRetryCount(retryCount);
    options->setRetryInterval(100);
    return options;
}

std::shared_ptr<WdoHttpClient> metaClientHttpClient(const std::shared_ptr<WdoHandleCtx>& ctx,
                                                    const std::shared_ptr<WdoHttpClientOptions>& options) {
    return WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, options);
}

// One GET; the response tells the outcome.
fluxcoro::coro::Lazy<std::shared_ptr<WdoHttpResponse>> metaClientGet(std::shared_ptr<WdoHttpClient> client,
                                                                     const std::string& url) {
    // The URL is copied into the request because the parameter is a reference. metaClientAsk
    // awaits this coroutine directly, which keeps its own string alive meanwhile.
    auto request = std::make_shared<WdoHttpRequest>();
    request->setUrl(std::make_shared<std::string>(url));
    request->setMethod(GET);
    auto response = std::make_shared<WdoHttpResponse>();
    co_await client->asyncSendRequest(request, response);
    co_return response;
}

// A URL as it may appear in logs and messages: no user info, no query.
std::string metaClientUrlForLog(const std::string& url) {
    return WcomSecretMask::maskUrl(WdoAuthStsCredentialsProviderOptions::providerLogText(url));
}

// True for "http://" or "https://" followed by a host: the schemes the transports speak,
// in the lower case they expect.
bool metaClientSupportedUrl(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return false;
    }
    const std::string name = url.substr(0, scheme);
    if (name != "http" && name != "https") {
        return false;
    }
    const auto authorityEnd = url.find_first_of("/?#", scheme + 3);
    std::string authority =
        url.substr(scheme + 3, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - scheme - 3);
    // The last '@' is the one that ends the user info, so an '@' inside a password does not get
    // taken for the start of the host.
    const auto at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    return !authority.empty() && authority[0] != ':';
}

// An answer 401 or 403: the source refuses this caller, and asking again changes nothing.
bool metaClientAccessDenied(const WdoStatus& failed) {
    const int status = WdoHttpErrorMapping::httpStatusOf(failed.code, wcomOrNull(failed.message));
    return status == 401 || status == 403;
}

// The facade's wait before retry `shift` + 1: the interval doubled `shift` times, saturated.
int64_t metaClientBackoffMs(int64_t interval, int shift) {
    if (interval <= 0) {
        return 0;
    }
    // Compared before shifting, because a signed shift past the top would overflow. An interval of
    // 100 with shift 3 gives 800, while one greater than INT64_MAX >> shift gives half the
    // maximum. The bound of 62 also keeps the shift count within the width of the type.
    if (shift >= 62 || interval > (INT64_MAX >> shift)) {
        return INT64_MAX / 2;
    }
    return interval << shift;
}

// Cuts at the first carriage return or line feed and trims the rest: "reader\r\nother" gives
// "reader". Text that begins with a line break gives an empty string.
std::string metaClientFirstLine(const std::string& text) {
    const auto end = text.find_first_of("\r\n");
    return *WdoStrUtil::toTrim(end == std::string::npos ? text : text.substr(0, end));
}

}  // namespace

// Named, not anonymous: coroutine frames of the client's own functions hold these.
namespace wdo_meta_client {

// What became of asking a source up to a number of times.
struct MetaClientAsked {
    std::shared_ptr<WdoHttpResponse> response;  // the last answer
    int32_t requests = 0;                       // how many were sent
    std::string failure;                        // the last failure in words, secrets hidden; "" on success
};

inline std::string metaClientRequestCount(int32_t requests) {
    return std::to_string(requests) + (requests == 1 ? " request" : " requests");
}

// GET `url` until it succeeds, its answer is one that asking again cannot change (a redirect,
// a client error but 408 and 429), or `attempts` requests were sent, waiting the facade's
// growing back-off between them and never after the last. `beforeWait` hears each failure
// that a wait follows, before that wait.
fluxcoro::coro::Lazy<MetaClientAsked> metaClientAsk(std::shared_ptr<WdoHttpClient> client, std::string url,
                                                    int32_t attempts, int64_t interval,
                                                    std::function<void(const std::string&)> beforeWait) {
    // With 3 attempts and an interval of 100 the course is request, wait 100, request, wait 200,
    // request, return. The count is tested after sending, so one request goes out even when
    // attempts is zero or less. The parameters are taken by value because the frame needs them
    // across its suspensions.
    MetaClientAsked asked;
    for (;;) {
        asked.response = co_await metaClientGet(client, url);
        ++asked.requests;
        if (asked.response->isOk()) {
            // An earlier attempt may have left its text here, and an empty text is what marks
            // success.
            asked.failure.clear();
            co_return asked;
        }
        const auto status = asked.response->getStatus();
        // Masked once at this point, since the same text goes on to the notices, the log lines and
        // the callers' error messages.
        asked.failure = WcomSecretMask::maskAnswer(WcomSecretMask::maskUrlSecrets(
            WdoHttpErrorMapping::describeFailure(status->code, wcomOrNull(status->message))));
        if (WdoHttpErrorMapping::isFinalAnswer(status->code, wcomOrNull(status->message)) ||
            asked.requests >= attempts) {
            co_return asked;
        }
        if (beforeWait) {
            beforeWait(asked.failure);
        }
        // requests is 1 after the first failure, so the first wait has shift 0 and is the plain
        // interval.
        co_await WdoTavlonMetaClient::pause(metaClientBackoffMs(interval, asked.requests - 1));
    }
}

}  // namespace wdo_meta_client

using wdo_meta_client::metaClientAsk;
using wdo_meta_client::metaClientRequestCount;

// Asks the same path on a row of consecutive ports of the meta server host and returns the body of
// the first successful answer. When the whole row fails it returns the default and also sets an
// error on ctx, so a caller can tell failure either from ctx or from a default that no real answer
// would equal.
fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::trySend(std::shared_ptr<WdoHandleCtx> ctx,
                                                                                  std::string path,
                                                                                  std::string defaultValue) {
    const std::string host = getMetaServerHost();
    const int32_t firstPort = getMetaServerFirstPort();
    // The end is exclusive: with a first port of 9000 and a count of 3, the ports asked are 9000,
    // 9001 and 9002.
    const int32_t endPort = firstPort + kMetaServerPortCount;
    // The walk can take half a minute when nothing listens: its first failure is said at once.
    const std::string server = "cluster meta server " + host;
    for (int32_t port = firstPort; port < endPort; ++port) {
        const std::string url = "http://" + host + ":" + std::to_string(port) + path;
        auto options = metaClientHttpOptions(1);
        auto client = metaClientHttpClient(ctx, options);
        if (!client) {
            LOG(ERROR) << "getHttpClient failed";
            co_return std::make_shared<std::string>(defaultValue);
        }
        // server may be captured by reference because it lives in this frame until the walk ends;
        // url belongs to a single pass of the loop and is copied.
        std::function<void(const std::string&)> notice = [&server, url](const std::string& failure) {
            WcomWaitNotice::firstFailure(
                server, "cluster meta server " + url + " " + WcomShownText::serviceText(failure) + "; retrying");
        };
        // A port that answers what asking again cannot change is asked once; the walk goes on.
        auto asked = co_await metaClientAsk(client, url, 3, options->getRetryInterval(), notice);
        if (asked.response->isOk()) {
            co_return asked.response->getBody();
        }
        LOG(WARNING) << "Failed to request " << url << " from MetaServer with error " << asked.failure << " ("
                     << metaClientRequestCount(asked.requests) << ")";
        // metaClientAsk gives no notice for a failure it does not wait after, such as a final
        // answer to the first request, so it is given here. After the last port nothing is tried
        // again, and "retrying" would be untrue.
        if (port + 1 < endPort) {
            notice(asked.failure);
        }
    }
    std::string message = "Failed to request " + path + " from MetaServer, using default value: " + defaultValue;
    LOG(WARNING) << message;
    ctx->setError(WdoCode::CredentialsUnavailable, message.c_str());
    co_return std::make_shared<std::string>(defaultValue);
}

WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getClusterRegionName() {
    return cachedClusterValue(clusterRegion_, kRegionPath, kDefaultRegion);
}

WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::getClusterNetworkType() {
    return cachedClusterValue(clusterNetworkType_, kNetworkTypePath, kNetworkTypeDefault);
}

// Returns the cached value, or asks the meta server and returns the answer in lower case. The
// mutex is held during the whole walk and syncAwait blocks the thread, so a second caller waits
// and then finds the first one's answer instead of asking in parallel. Both cached values share
// this mutex, so a walk for the region also holds up a caller that wants the network type.
WdoTavlonMetaClient::StringPtr WdoTavlonMetaClient::cachedClusterValue(StringPtr& cache, const char* path,
                                                                       const char* defaultValue) {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    // An empty answer does not count as cached, so the server is asked again the next time.
    if (cache && !cache->empty()) {
        return cache;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto result = fluxcoro::coro::syncAwait(trySend(ctx, path, defaultValue));
    auto lower = std::make_shared<std::string>(*result);
    for (char& c : *lower) {
        // std::tolower is undefined for negative values other than EOF, and a plain char above 127
        // may be negative; hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Only an answer of the server is kept; the default is asked for again next time.
    if (ctx->isOk()) {
        cache = lower;
    }
    return lower;
}

// The context made here is dropped together with its error, so failure shows only as the value
// kUnknown. The two getters below work the same way, and getCredentialsFromGhxService tests for
// that value.
fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::getRoleAccessKeyId() {
    co_return co_await trySend(std::make_shared<WdoHandleCtx>(), kAccessKeyIdPath, kUnknown);
}

fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::getRoleAccessKeySecret() {
    co_return co_await trySend(std::make_shared<WdoHandleCtx>(), kAccessKeySecretPath, kUnknown);
}

fluxcoro::coro::Lazy<WdoTavlonMetaClient::StringPtr> WdoTavlonMetaClient::getRoleSecurityToken() {
    co_return co_await trySend(std::make_shared<WdoHandleCtx>(), kSecurityTokenPath, kUnknown);
}

fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromGhxService(
    std::shared_ptr<WdoHandleCtx> ctx) {
    LOG(INFO) << "Update kvy auth: will get token from GHX meta server";
    // Three separate walks, one after another, each starting again at the first port. Nothing ties
    // the answers together beyond the order of asking.
    auto id = co_await getRoleAccessKeyId();
    auto secret = co_await getRoleAccessKeySecret();
    auto token = co_await getRoleSecurityToken();
    // One missing part fails the whole fetch, as the parts are of use only together. The error is
    // set here because the getters do not pass on their own.
    if (*id == kUnknown || *secret == kUnknown || *token == kUnknown) {
        ctx->setError(WdoCode::CredentialsUnavailable, "failed to get token from GHX meta server.");
        co_return nullptr;
    }
    // The last argument is 0 here, where getCredentialsFromUrl passes the current time.
    co_return std::make_shared<WdoAuthCredentials>(id, secret, token, 0);
}

// Stores the given name first and then asks the metadata service, whose answer replaces it. The
// given name therefore serves as the fallback: it stays in force when the service cannot be
// reached. A null or empty argument keeps the name held so far as that fallback.
fluxcoro::coro::Lazy<void> WdoTavlonMetaClient::setKmvRoleName(StringPtr roleName) {
    if (roleName && !roleName->empty()) {
        // The guard ends with this block, so the mutex is free during the requests below and
        // getKmvRoleName does not block on them.
        std::lock_guard<std::mutex> lock(roleMutex_);
        kmvRoleName_ = roleName;
    }
    auto options = metaClientHttpOptions(1);
    auto client = metaClientHttpClient(std::make_shared<WdoHandleCtx>(), options);
    if (!client) {
        LOG(ERROR) << "getHttpClient failed";
        co_return;
    }
    const std::string url = metadataBaseUrl() + kRoleCredentialsPath;
    auto asked = co_await metaClientAsk(client, url, 3, options->getRetryInterval(), nullptr);
    auto response = asked.response;
    if (response->isOk()) {
        // The role name is the answer's first line: a trailing line break must not become
        // part of the credentials URL.
        auto name = std::make_shared<std::string>(metaClientFirstLine(*response->getBody()));
        // Taken after the last suspension, so the lock is acquired and released on one thread. An
        // empty first line is stored as well, and getCredentialsFromKmvService then reports that
        // no role is bound.
        std::lock_guard<std::mutex> lock(roleMutex_);
        kmvRoleName_ = name;
        co_return;
    }
    // Read through the getter so that the log line names the role actually in force, which may be
    // the given name or an earlier one.
    auto current = getKmvRoleName();
    LOG(WARNING) << "Tried " << asked.requests << (asked.requests == 1 ? " time" : " times") << ", failed to request "
                 << url << ": it " << asked.failure << ", use default role " << wcomOrNull(current);
}

// Appends the role name to the metadata service's credentials path and leaves the request and the
// parsing to getCredentialsFromUrl. It does not look up the role itself: the name comes from the
// default or from an earlier setKmvRoleName.
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromKmvService(
    std::shared_ptr<WdoHandleCtx> ctx) {
    LOG(INFO) << "Update kvy auth: will get token from KMV service";
    auto role = getKmvRoleName();
    if (!role || role->empty()) {
        LOG(INFO) << "the KMV hasn't bind any role";
        ctx->setError(WdoCode::CredentialsUnavailable, "the KMV hasn't bind any role");
        co_return nullptr;
    }
    VLOG(99) << "get the KMV roleName with " << *role;
    auto credentials = co_await getCredentialsFromUrl(ctx, metadataBaseUrl() + kRoleCredentialsPath + *role);
    // Credentials are dropped when ctx carries an error, even one set before this call.
    co_return ctx->isOk() ? credentials : nullptr;
}

// Fetches a JSON object with the three credential members by GET. The caller can tell from the
// code on ctx what kind of failure it was: AccessDenied for a refusal, InvalidParameter for an
// unusable URL or another final answer, and CredentialsUnavailable where a later attempt may
// succeed.
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromUrl(
    std::shared_ptr<WdoHandleCtx> ctx, std::string url) {
    // The log lines and messages below use this form in place of url, which may carry a password
    // or a key.
    const std::string shown = metaClientUrlForLog(url);
    // Anything but an http or https URL with a host can never answer: a configuration error,
    // which ends the fetch at once instead of being retried for minutes.
    if (!metaClientSupportedUrl(url)) {
        const std::string message = "credential provider endpoint is not a supported URL (http or https): " + shown;
        LOG(WARNING) << message;
        ctx->setError(WdoCode::InvalidParameter, message.c_str());
        co_return nullptr;
    }
    auto options = metaClientHttpOptions(1);
    auto client = metaClientHttpClient(ctx, options);
    if (!client) {
        LOG(ERROR) << "getHttpClient failed";
        co_return nullptr;
    }
    // The client sends each request once and the schedule runs here, so that the first
    // failure is said as it happens and an answer that asking again cannot change ends the
    // fetch.
    const std::string source = "credential source " + shown;
    // source is copied into the function object, so the notice does not depend on where it is
    // called from.
    std::function<void(const std::string&)> notice = [source](const std::string& failure) {
        WcomWaitNotice::firstFailure(source, source + " " + WcomShownText::serviceText(failure) + "; retrying");
    };
    auto asked = co_await metaClientAsk(client, url, kUrlSourceAttempts, options->getRetryInterval(), notice);
    auto response = asked.response;
    if (!response->isOk()) {
        const auto failed = response->getStatus();
        const std::string count = metaClientRequestCount(asked.requests);
        std::string message;
        int outcome = WdoCode::CredentialsUnavailable;
        // Tested before the general case, because 401 and 403 are client errors and would
        // otherwise be reported as an ordinary final answer.
        if (metaClientAccessDenied(*failed)) {
            message = "Access denied by credential source " + shown + ": it " + asked.failure + "; gave up after " +
                      count + ".";
            outcome = WdoCode::AccessDenied;
        } else if (WdoHttpErrorMapping::isFinalAnswer(failed->code, wcomOrNull(failed->message))) {
            message = "Credential source " + shown + " " + asked.failure +
                      ", which asking again cannot change; gave up after " + count + ".";
            outcome = WdoCode::InvalidParameter;
        } else {
            message =
                "Failed to get secret from server " + shown + " after " + count + "; the last " + asked.failure + ".";
        }
        LOG(WARNING) << message;
        ctx->setError(outcome, message.c_str());
        co_return nullptr;
    }
    auto body = response->getBody();
    rapidjson::Document doc;
    // Parsing goes on after an error: the document then yields no members, and the error below
    // covers both broken JSON and a missing member.
    if (doc.Parse(body->c_str(), body->size()).HasParseError()) {
        LOG(WARNING) << "Json object from STS MetaService parse failed";
    }
    auto id = credentialsJsonMember(doc, "AccessKeyId");
    auto secret = credentialsJsonMember(doc, "AccessKeySecret");
    auto token = credentialsJsonMember(doc, "SecurityToken");
    // Unlike the secrets file, this source has to deliver the token as well.
    if (id && secret && token) {
        LOG(INFO) << "Successfully get Secrets with AccessKeyId: " << *id << " from " << shown;
        co_return std::make_shared<WdoAuthCredentials>(id, secret, token, CommonTimer::currentTimeMillis());
    }
    LOG(WARNING) << "Json object from STS MetaService hasn't all member";
    ctx->setError(WdoCode::CredentialsUnavailable, ("Failed to parse sts response from server " + shown).c_str());
    co_return nullptr;
}

namespace {
// The first name is the provider property the path is read from, the second the option under which
// it is passed to the STS HTTP options.
const char* const kStsCaFileProperty = "assume.role.sts.caFile";
const char* const kHttpsCaFileOption = "https.ca.file";

// A decimal property: true with the value, or true and untouched when empty; false with
// 23005 on ctx when the text is not a whole number (a bad setting is refused, never
// replaced by a default).
template <typename T>
bool metaClientNumberProperty(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& key, const std::string& text,
                              std::optional<T>& out, T lowest = std::numeric_limits<T>::min()) {
    if (text.empty()) {
        return true;
    }
    T value{};
    // from_chars takes neither leading spaces nor a plus sign, and it stops at the first character
    // that does not fit. "12x" therefore parses as 12 with end before the x and is refused by the
    // comparison; a number too large for T is refused through ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        ctx->setError(WdoCode::CredentialsUnavailable,
                      ("Invalid number in credential provider property " + key + ": " + text).c_str());
        return false;
    }
    // For a retry count of "-1" the text is a valid number but below the lowest value 0, so the
    // message names the range 0 to 2147483647.
    if (value < lowest) {
        ctx->setError(WdoCode::CredentialsUnavailable, ("Invalid number in credential provider property " + key + ": " +
                                                        text + ", expected a value from " + std::to_string(lowest) +
                                                        " to " + std::to_string(std::numeric_limits<T>::max()))
                                                           .c_str());
        return false;
    }
    // Assigned last, so that a refused text leaves out as it was.
    out = value;
    return true;
}

// One assume-role call with the role fields: the answer's credentials (possibly none), or
// nothing when no answer came. The caller reads the outcome from callCtx.
template <typename Call>
fluxcoro::coro::Lazy<std::optional<WdoTavlonMetaClient::CredentialsPtr>> metaClientAssumeRole(
    std::shared_ptr<Call> call, WdoTavlonMetaClient::StringPtr roleArn, WdoTavlonMetaClient::StringPtr sessionName,
    WdoTavlonMetaClient::StringPtr policy, std::optional<int64_t> seconds, std::shared_ptr<WdoHandleCtx> callCtx) {
    // Works for both call classes because they share these setters. What just one of them needs,
    // such as setAssumeRoleFor, has to be set by the caller beforehand.
    call->setRoleArn(roleArn);
    call->setRoleSessionName(sessionName);
    call->setPolicy(policy);
    // Without a configured duration the setter is not called, and the call keeps its own setting.
    if (seconds) {
        call->setDurationSeconds(*seconds);
    }
    co_await call->asyncExecute(callCtx);
    auto response = call->getResponse();
    if (!response) {
        co_return std::nullopt;
    }
    co_return response->getCredentials();
}
}  // namespace

// Gets temporary credentials by an assume-role call signed with the configured key pair. The
// settings are checked first, so a missing key, role or session name or a malformed number ends
// the fetch before a request is made. Service failures are reported as CredentialsUnavailable,
// whatever code the call itself gave; that code appears in the log alone.
fluxcoro::coro::Lazy<WdoTavlonMetaClient::CredentialsPtr> WdoTavlonMetaClient::getCredentialsFromSts(
    std::shared_ptr<WdoHandleCtx> ctx, OptionsPtr options) {
    LOG(INFO) << "Update kvy auth: client will get token from STS service with AssumeRole";
    if (!options || !options->properties) {
        ctx->setError(WdoCode::CredentialsUnavailable,
                      "Failed to get secret from STS with ASSUME_ROLE, because the credential properties is empty.");
        co_return nullptr;
    }
    // A reference into options, which the coroutine holds by value for its whole run.
    const auto& props = options->properties;
    auto keyId = getProviderProperty(props, WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID);
    auto keySecret = getProviderProperty(props, WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET);
    auto endpoint = getProviderProperty(props, WdoAuthConfigKeys::AR_STS_ENDPOINT);
    auto retryCount = getProviderProperty(props, WdoAuthConfigKeys::AR_STS_RETRY_COUNT);
    auto retryInterval = getProviderProperty(props, WdoAuthConfigKeys::AR_STS_RETRY_INTERVAL_MILLIS);
    auto roleArn = getProviderProperty(props, WdoAuthConfigKeys::AR_ROLE_ARN);
    auto sessionName = getProviderProperty(props, WdoAuthConfigKeys::AR_ROLE_SESSION_NAME);
    auto policy = getProviderProperty(props, WdoAuthConfigKeys::AR_POLICY);
    auto duration = getProviderProperty(props, WdoAuthConfigKeys::AR_DURATION_SECONDS);
    auto assumeRoleFor = getProviderProperty(props, WdoAuthConfigKeys::AR_ASSUME_ROLE_FOR);
    // The checks take an empty string to mean that a setting is absent. The first failing check
    // decides the message, so a configuration with several gaps reports them one at a time.
    if (keyId->empty() || keySecret->empty()) {
        ctx->setError(WdoCode::CredentialsUnavailable, "Failed to get STS AK for ASSUME_ROLE.");
        co_return nullptr;
    }
    if (roleArn->empty()) {
        ctx->setError(WdoCode::CredentialsUnavailable,
                      "Failed to get secret from STS with ASSUME_ROLE, because roleArn is empty.");
        co_return nullptr;
    }
    if (sessionName->empty()) {
        ctx->setError(WdoCode::CredentialsUnavailable,
                      "Failed to get secret from STS with ASSUME_ROLE, because roleSessionName is empty.");
        co_return nullptr;
    }
    // Left empty when the property is absent, which keeps "not given" apart from 0: a retry count
    // of 0 is passed on, an absent one leaves the options' own default.
    std::optional<int32_t> retries;
    std::optional<int64_t> interval;
    std::optional<int64_t> seconds;
    // A count or a wait below zero means nothing: it is refused as a word is.
    if (!metaClientNumberProperty(ctx, *WdoAuthConfigKeys::AR_STS_RETRY_COUNT, *retryCount, retries, int32_t{0}) ||
        !metaClientNumberProperty(ctx, *WdoAuthConfigKeys::AR_STS_RETRY_INTERVAL_MILLIS, *retryInterval, interval,
                                  int64_t{0}) ||
        !metaClientNumberProperty(ctx, *WdoAuthConfigKeys::AR_DURATION_SECONDS, *duration, seconds)) {
        co_return nullptr;
    }
    // The signing pair consists of long-term keys without a session token, hence the empty third
    // value.
    auto signing = std::make_shared<WdoAuthCredentials>(keyId, keySecret, std::make_shared<std::string>());
    auto stsOptions = std::make_shared<WdoAuthStsHttpOptions>(endpoint, signing);
    // The timeouts and the use of HTTPS are fixed here; the retry count and the interval are the
    // transport settings the properties can change.
    stsOptions->setConnectionTimeout(5000);
    stsOptions->setTimeout(30000);
    stsOptions->setIdleTimeout(30000);
    stsOptions->setEnableHttps(true);
    if (retries) {
        stsOptions->setRetryCount(*retries);
    }
    if (interval) {
        stsOptions->setRetryInterval(*interval);
    }
    // A service with a certificate of a private CA names that CA's file.
    auto caFile = getProviderProperty(props, std::make_shared<std::string>(kStsCaFileProperty));
    if (!caFile->empty()) {
        // The curl transport is the one that takes a CA file of its own.
        stsOptions->setString(kHttpsCaFileOption, *caFile);
        stsOptions->setHttpLib(WDO_HTTP_LIB_CURL);
    }
    // A separate context for the call, so that its raw error text can be masked before it is put
    // on the caller's ctx.
    auto callCtx = std::make_shared<WdoHandleCtx>();
    // The two levels differ: an empty optional means that no response came, a null pointer inside
    // it that the response held no credentials.
    std::optional<CredentialsPtr> answer;
    if (!assumeRoleFor->empty()) {
        auto call = std::make_shared<WdoAuthStsAssumeRoleWithServiceIdentityCall>(stsOptions);
        // Set before metaClientAssumeRole runs, since that function knows just the fields common
        // to both calls and sends the request.
        call->setAssumeRoleFor(assumeRoleFor);
        answer = co_await metaClientAssumeRole(call, roleArn, sessionName, policy, seconds, callCtx);
    } else {
        answer = co_await metaClientAssumeRole(std::make_shared<WdoAuthStsAssumeRoleCall>(stsOptions), roleArn,
                                               sessionName, policy, seconds, callCtx);
    }
    const bool answered = answer.has_value();
    // Folds both levels into one null pointer; answered, taken just before, keeps the difference
    // for the separate log lines below.
    const CredentialsPtr credentials = answer.value_or(nullptr);
    // Checked before the answer is looked at, so that an error reported by the call wins over the
    // general message.
    if (!callCtx->isOk()) {
        auto status = callCtx->getStatus();
        // A transport's text may quote the signed URL: hide its signature before the text
        // reaches a log line or the caller.
        const std::string message =
            status->message ? WcomSecretMask::maskUrlSecrets(*status->message) : std::string(kWcomNullText);
        LOG(WARNING) << "Fail to get secrets from STS with roleArn: " << *roleArn
                     << " , roleSessionName: " << *sessionName << " , ErrorCode: " << status->code
                     << " , ErrorMessage: " << message;
        // The caller gets the masked text, the same one that was logged.
        ctx->setError(WdoCode::CredentialsUnavailable, message.c_str());
        co_return nullptr;
    }
    const std::string failure =
        "Failed to get secrets from STS with roleArn: " + *roleArn + " roleSessionName: " + *sessionName;
    if (!answered) {
        LOG(WARNING) << "Fail to get secrets from STS with roleArn: " << *roleArn
                     << " , roleSessionName: " << *sessionName;
        ctx->setError(WdoCode::CredentialsUnavailable, failure.c_str());
        co_return nullptr;
    }
    // The token is required here too, as temporary keys do not work without it. Null and empty
    // parts are treated alike, so the dereference in the log line below has a value to show.
    if (!credentials || !credentials->accessKeyId || credentials->accessKeyId->empty() ||
        !credentials->accessKeySecret || credentials->accessKeySecret->empty() || !credentials->securityToken ||
        credentials->securityToken->empty()) {
        LOG(WARNING) << "Fail to get secrets from STS with roleArn: " << *roleArn
                     << " , roleSessionName: " << *sessionName << " credential is null";
        ctx->setError(WdoCode::CredentialsUnavailable, failure.c_str());
        co_return nullptr;
    }
    LOG(INFO) << "Successfully get secrets with AccessKeyId: " << *credentials->accessKeyId << " from STS";
    // Stamped with the local time of receipt, as getCredentialsFromUrl does through its
    // constructor argument.
    credentials->updatedTime = CommonTimer::currentTimeMillis();
    co_return credentials;
}
