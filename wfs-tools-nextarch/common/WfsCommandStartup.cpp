// A command's start-up: configuration, logging, the real URI under the access policies, and
// the command's own store.
#include "wfs-tools-nextarch/common/WfsCommandBase.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-tools-nextarch/common/WfsCmdOptions.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/SyncLogger.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomFileLogging.h"
#include "wirax-base/core/WcomLogging.h"
#include "wirax-base/core/WcomLoggingConf.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/core/WcomUtil.h"
#include "wirax-store/core/WdoListAccessPolicyResult.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr const char* kProgramName = "wiraxfs";
constexpr const char* kConfFileName = WfsCmdOptions::kConfFileName;
constexpr const char* kConfDirVariable = WfsCmdOptions::kConfDirVariable;

WcomLogging* createDefaultLoggingFunction() { return new WcomFileLogging(); }

std::shared_ptr<WfsStatus> failure(WfsCode code, const std::string& message) {
    return std::make_shared<WfsStatus>(code, message);
}

// A URI as error texts and log lines may show it: its user info hidden.
std::string shownUri(const std::string& uri) { return WcomSecretMask::maskUrl(uri); }

// A fresh store configuration holding the same keys, so that what one store's start-up
// writes into it (its bucket's overrides) never reaches another store.
std::shared_ptr<WfsStoreConfig> copyOf(const std::shared_ptr<WfsStoreConfig>& config) {
    auto copy = std::make_shared<WfsStoreConfig>();
    for (const auto& [key, value] : config->getAll()) {
        copy->setString(key, value);
    }
    copy->setSpellings(config->getSpellings());
    return copy;
}

// The configuration file the tool reads, or the one error line that says why there is none
// to read: without a file every command would go on with empty keys and fail later with a
// misleading credential or endpoint error. Checked before the file is loaded, so that the
// first mistake of a new operator gives that one line and nothing on standard error.
std::string missingConfiguration(std::string& path) {
    const char* dir = std::getenv(kConfDirVariable);
    if (dir == nullptr) {
        return std::string("configuration file ") + kConfFileName + " not found: " + kConfDirVariable +
               ", the directory that holds it, is not set";
    }
    path = dir;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += kConfFileName;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return "configuration file " + WfsCommandBase::shownWord(path) + " not found (the directory is " +
               kConfDirVariable + ")";
    }
    return {};
}

// Why a configuration file that exists was not read; the loader has reported the details
// (an INI syntax error with its line) on standard error.
std::string unusableConfiguration(const std::string& path) {
    const std::string prefix = "configuration file " + WfsCommandBase::shownWord(path) + " cannot be used: ";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return prefix + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return prefix + "not a regular file";
    if (::access(path.c_str(), R_OK) != 0) return prefix + std::strerror(errno);
    return prefix + "it is not a valid INI file (the error is on standard error)";
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::initFileSystem(const std::shared_ptr<std::string>& uri,
                                                          std::shared_ptr<WfsStoreSystem>& store) {
    // Credentials on a command line end up in process listings and shell histories.
    if (extraConf) {
        for (const auto& [key, value] : *extraConf) {
            if (WcomSecretMask::isSecretKey(key)) {
                return failure(WfsCode::InvalidArgument, "Secret key " + shownWord(key) +
                                                             " is not accepted through --extraConf: set it in " +
                                                             kConfFileName);
            }
        }
    }
    std::string confPath;
    if (const auto missing = missingConfiguration(confPath); !missing.empty()) {
        return failure(WfsCode::IOError, missing);
    }
    auto options = std::make_shared<WfsCmdOptions>(std::make_shared<WcomArguments>());
    if (!options->loadConfig()) {
        return failure(WfsCode::IOError, "load config failed");
    }
    if (!options->getEffectiveConfFile()) {
        return failure(WfsCode::IOError, unusableConfiguration(confPath));
    }
    auto storeConfig = std::make_shared<WfsStoreConfig>();
    for (const auto& [key, value] : options->getConfMap()) {
        storeConfig->setString(key, value);
    }
    if (extraConf) {
        // Both spellings take the value, so that neither spelling in the file is read first;
        // what the checks say of it names the spelling given.
        for (const auto& [key, value] : *extraConf) {
            storeConfig->setString(key, value);
            if (const std::string other = otherKeySpelling(key); !other.empty()) {
                storeConfig->setString(other, value);
                storeConfig->setWrittenAs(other, key);
            }
        }
    }
    SyncLogger::initWith(__FILE__, __LINE__, options->getOptionsName(), true);
    WcomLoggingConf record(options->getLogDir(), options->getOptionsName(), options->getLogLevel(),
                           options->getLogVerbose(), options->isLogSync(), options->isAsyncLogger(), true,
                           options->isLogCleanerEnabled(), options->getVersion(), options->getGitRevision());
    if (!WcomLogging::initWith(record, createDefaultLoggingFunction)) {
        return failure(WfsCode::IOError, "init WcomLogging failed");
    }
    if (auto logging = initLogging(storeConfig); !logging->ok()) {
        return logging;
    }
    std::shared_ptr<std::string> realUri;
    auto status = InitRealUri(storeConfig, uri, realUri);
    if (!status->ok()) {
        return status;
    }
    return createRealSystem(realUri, storeConfig, store);
}

std::shared_ptr<WfsStatus> WfsCommandBase::initLogging(const std::shared_ptr<WdoOptions>& options) {
    if (options->getString("logger.appender", "").find("file") == std::string::npos) {
        return WfsStatus::OK();
    }
    // The first value that does not parse, in the words of every other setting's refusal.
    std::string refusal;
    const auto refuse = [&](const std::string& key, const std::string& takes) {
        if (refusal.empty()) {
            refusal = "Invalid configure item: \"" + key + "\", value: " + shownWord(options->getString(key, "")) +
                      ", expected " + takes + ".";
        }
    };
    const auto flag = [&](const std::string& key, bool fallback) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        const bool value = options->getBool(ctx, key, fallback);
        if (!ctx->isOk()) refuse(key, "true, false, 1 or 0");
        return value;
    };
    const auto number = [&](const std::string& key, int32_t fallback) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        const int32_t value = options->getInt32(ctx, key, fallback);
        if (!ctx->isOk()) refuse(key, "a value from -2147483648 to 2147483647");
        return value;
    };
    WcomLoggingConf record;
    record.logDir = std::make_shared<std::string>(options->getString("logger.dir", "/tmp/wiraxfssdk-log"));
    record.programName = std::make_shared<std::string>(options->getString("logger.program", "wiraxfssdk"));
    record.syncFlush = flag("logger.sync", true);
    record.logLevel = number("logger.level", 99);
    record.verboseLevel = number("logger.verbose", 1);
    record.enableCleaner = flag("logger.cleaner.enable", false);
    record.enableMinicore = flag("logger.minicore.enable", false);
    if (!refusal.empty()) {
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        ctx->setError(WdoCode::OptionParseError, std::make_shared<std::string>(refusal));
        return ctx->getWfsStatus();
    }
    record.maxFiles = 3;
    record.optimizeQueue = false;
    record.pattern = std::make_shared<std::string>("%L%m%d %H:%M:%S.%f %t %@] %v");
    WcomLogging::initWith(record, [] { return static_cast<WcomLogging*>(new WcomFileLogging()); });
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsCommandBase::createRealSystem(std::shared_ptr<std::string> realUri,
                                                            std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                            std::shared_ptr<WfsStoreSystem>& store) {
    if (!realUri || !(realUri->starts_with("kvy:") || realUri->starts_with("tqr:"))) {
        return failure(WfsCode::InvalidArgument, "The real path must point to an KVY-HDFS bucket");
    }
    if (!updateConf(storeConfig, realUri)->ok()) {
        return failure(WfsCode::Corruption, "create KVY-HDFS system failed for path " + shownUri(*realUri));
    }
    std::string userFailure;
    auto user = getLocalUser(userFailure);
    if (!user) {
        return failure(WfsCode::IOError, userFailure);
    }
    auto created = std::make_shared<WfsStoreSystem>(storeConfig, realUri);
    auto ctx = created->createWfsStoreHandleCtx(nullptr);
    created->init(ctx, user);
    if (ctx->isOk()) {
        store = created;
    }
    return ctx->getWfsStatus();
}

std::shared_ptr<WfsStatus> WfsCommandBase::updateConf(std::shared_ptr<WdoOptions> options,
                                                      const std::shared_ptr<std::string>& uri) {
    const WcomFastUrl url(uri ? *uri : std::string());
    if (!url.isValid()) {
        const std::string message = "uri invalid, uri: " + shownUri(uri ? *uri : std::string());
        LOG(ERROR) << message;
        return failure(WfsCode::InvalidPath, message);
    }
    const std::string bucket = url.getBucket();
    if (bucket.empty()) {
        return WfsStatus::OK();
    }
    const std::string scheme = url.getScheme();
    const std::string general = "fs." + scheme;
    const std::string perBucket = general + ".bucket." + bucket;
    const auto copyIfSet = [&](const char* suffix) {
        const std::string value = options->getString(perBucket + suffix, "");
        if (!value.empty()) {
            options->setString(general + suffix, value);
        }
    };
    copyIfSet(".endpoint");
    const bool kvy = scheme == "kvy";
    const char* secretSuffix = kvy ? ".accessKeySecret" : ".secret.key";
    const char* tokenSuffix = kvy ? ".securityToken" : ".session.token";
    const std::vector<const char*> suffixes =
        kvy ? std::vector<const char*>{".accessKeyId",       ".accessKeySecret",
                                       ".securityToken",     ".second.level.domain.enable",
                                       ".marshvault.enable", ".provider.endpoint",
                                       ".provider.format"}
            : std::vector<const char*>{".access.key", ".secret.key", ".session.token"};
    for (const char* suffix : suffixes) {
        if (std::string_view(suffix) == tokenSuffix) {
            // The token belongs to the bucket's key pair: a pair given without one must not
            // run with the scheme-wide token of another account.
            if (!options->getString(perBucket + secretSuffix, "").empty()) {
                options->setString(general + suffix, options->getString(perBucket + suffix, ""));
            }
        } else {
            copyIfSet(suffix);
        }
    }
    return WfsStatus::OK();
}

std::shared_ptr<WdoLoginUser> WfsCommandBase::getLocalUser(std::string& failureText) {
    const uid_t uid = geteuid();
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size == -1) {
        failureText =
            "Invalid input: \"sysconf\" function failed to get the configure with key \"_SC_GETPW_R_SIZE_MAX\".";
        return nullptr;
    }
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        failureText = "Invalid input: effective user name cannot be found with UID.";
        return nullptr;
    }
    return std::make_shared<WdoLoginUser>(std::make_shared<std::string>(entry.pw_name ? entry.pw_name : ""),
                                          std::make_shared<std::string>("SIMPLE"));
}

// ---- root URIs and access policies -----------------------------------------------------

std::shared_ptr<WfsStatus> WfsCommandBase::InitRealUri(std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                       const std::shared_ptr<std::string>& uri,
                                                       std::shared_ptr<std::string>& realUri) {
    if (!uri || uri->empty()) {
        return failure(WfsCode::InvalidArgument, "Init uri is empty.");
    }
    auto status = initRootPolicies(storeConfig, uri);
    if (!status->ok()) {
        return status;
    }
    auto candidate = uri;
    if (rootPoliciesEnabled) {
        if (auto key = findMatchingRootPolicy(uri)) {
            candidate = WcomUtil::maybeAddTrailingSlash(std::make_shared<std::string>(rootPolicyMap.at(*key)));
        }
    }
    if (!WcomFastUrl(*candidate).isValid()) {
        // A refused word of the command line is echoed cut, as every refused word is.
        return failure(WfsCode::InvalidArgument,
                       "Init real path is invalid: " + WcomShownText::shownWord(shownUri(*candidate)));
    }
    realUri = candidate;
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsCommandBase::initRootPolicies(std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                            const std::shared_ptr<std::string>&) {
    const auto roots = WdoStrUtil::splitString(storeConfig->getString("fs.accessPolicies.discovery", ""), ",");
    if (roots && !roots->empty()) {
        rootPoliciesEnabled = true;
    }
    for (const auto& root : roots ? *roots : WdoStrUtil::StringList{}) {
        const WcomFastUrl url(root ? *root : std::string());
        if (!url.isValid()) {
            return failure(WfsCode::NotImplemented, "Should set KVY-HDFS bucket root in fs.accessPolicies.discovery");
        }
        if (url.getPath() != "/") {
            return failure(WfsCode::InvalidPath, "Should set bucket root in fs.accessPolicies.discovery");
        }
        // Each root's store starts from its own copy, so its bucket's keys stay with it.
        auto rootConfig = copyOf(storeConfig);
        std::shared_ptr<WfsStoreSystem> rootStore;
        auto status = createRealSystem(root, rootConfig, rootStore);
        if (!status->ok()) {
            return status;
        }
        std::shared_ptr<WdoListAccessPolicyResult> result;
        status = listAccessPolicies(rootStore, result);
        if (!status->ok()) {
            return status;
        }
        if (!result || !result->accessPolicies || result->accessPolicies->empty()) {
            continue;
        }
        const auto rootKey = getNormalizedPath(root);
        for (const auto& policy : *result->accessPolicies) {
            if (!policy || policy->policyType != 1) {
                continue;
            }
            if (!policy->policyStr) {
                LOG(WARNING) << "Root policy path is empty.";
                continue;
            }
            const auto policyKey = getNormalizedPath(policy->policyStr);
            if (rootPolicyMap.try_emplace(*policyKey, *rootKey).second) {
                continue;
            }
            if (!storeConfig->getBool("fs.accessPolicies.allowConflictPolicies", false)) {
                return failure(WfsCode::InvalidArgument, "Conflict root policies");
            }
            LOG(WARNING) << "Encountered conflict root policies, ignoring " << *policyKey;
        }
    }
    return WfsStatus::OK();
}

std::shared_ptr<std::string> WfsCommandBase::findMatchingRootPolicy(const std::shared_ptr<std::string>& path) {
    if (!rootPoliciesEnabled || rootPolicyMap.empty()) {
        return nullptr;
    }
    std::shared_ptr<std::string> best;
    for (const auto& [key, root] : rootPolicyMap) {
        auto candidate = std::make_shared<std::string>(key);
        if (rootPolicyMatches(path, candidate) && (!best || key.size() > best->size())) {
            best = candidate;
        }
    }
    return best;
}

bool WfsCommandBase::rootPolicyMatches(const std::shared_ptr<std::string>& path,
                                       const std::shared_ptr<std::string>& policy) {
    if (!path || !policy) {
        return !path && !policy;
    }
    return path->starts_with(*policy + "/") || *path == *policy;
}

std::shared_ptr<std::string> WfsCommandBase::getRealPath(std::shared_ptr<std::string>& path) {
    const auto key = findMatchingRootPolicy(path);
    if (!rootPoliciesEnabled || !key) {
        return nullptr;
    }
    const std::string& root = rootPolicyMap.at(*key);
    return std::make_shared<std::string>(root + path->substr(key->size()));
}
