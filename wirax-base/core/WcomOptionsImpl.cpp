/*
 * Loads INI text into a Boost property tree and answers typed and untyped look-ups from it.
 * Loading parses into a separate tree, swaps it in whole, then lays the values given to
 * setConfValue over it, so those outlive a reload. A look-up joins section and key into one path,
 * asks the environment first and the tree second. The numeric and bool forms share lookupTyped,
 * which reports a bad value and hands back the default. Look-ups made before a successful load see
 * only the environment and values set by hand.
 */
#include "wirax-base/core/WcomOptionsImpl.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomStartupReport.h"
#include "wirax-base/core/WcomUtil.h"

namespace pt = boost::property_tree;

// Defined here so that the header needs no Boost include; users of the class see only a pointer to
// it.
struct WcomOptionsImpl::Tree {
    pt::ptree root;
};

namespace {

// Every configuration report goes through here, so the early-start log can take them over
// in one place. Reports run before logging is set up, so they must stay cheap and safe.
#define WCOM_CONF_ERROR(text) wcomStartupReport(__FILE__, __LINE__, ::wcomlog::ERROR, (text))
#define WCOM_CONF_INFO(text) wcomStartupReport(__FILE__, __LINE__, ::wcomlog::INFO, (text))

// The value of the environment variable that overrides a key: the key upper-cased, with
// '.' and '-' turned into '_'. Null when unset.
const char* getEnvValue(const char* key) {
    // The section takes no part in the name: "auth.max-size" is looked up as AUTH_MAX_SIZE, so
    // equal keys in two sections are overridden by the same variable. A variable set to an empty
    // text still counts as set.
    if (key == nullptr) {
        return nullptr;
    }
    std::string name(key);
    const std::locale locale;
    for (auto& c : name) {
        c = std::toupper(c, locale);
        if (c == '.' || c == '-') {
            c = '_';
        }
    }
    return std::getenv(name.c_str());
}

// The separator is '/' rather than Boost's default '.', so a dotted key stays one name:
// "net/read.timeout" means child "read.timeout" of section "net".
pt::ptree::path_type wcomConfPath(const std::string& text) { return pt::ptree::path_type(text, '/'); }

std::string withTrailingSlashAndFile(const char* dir, const char* fileName) {
    std::string path(dir);
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return path + fileName;
}

// Environment values follow the strict whole-text rule of lexical_cast.
template <typename T>
bool wcomConfFromEnv(const char* text, T& out) {
    // A bool is read as a whole number, so "0" is false, "1" and "2" are true, and the word "true"
    // is refused.
    if constexpr (std::is_same_v<T, bool>) {
        int64_t number = 0;
        if (!boost::conversion::try_lexical_convert(std::string(text), number)) {
            return false;
        }
        out = number != 0;
        return true;
    } else {
        // The entire text must convert: "10s" fails, and so does "3000000000" for a 32-bit
        // integer, instead of being cut short or wrapped.
        return boost::conversion::try_lexical_convert(std::string(text), out);
    }
}

// Works in place and descends to any depth, so callers pass a copy unless the real values may be
// lost.
void maskSecretLeaves(pt::ptree& node) {
    for (auto& [name, child] : node) {
        // A node without children is a leaf holding a value. An empty secret stays empty, which
        // lets a reader of the dump tell an unset credential from a hidden one.
        if (child.empty()) {
            if (WcomSecretMask::isSecretKey(name) && !child.data().empty()) {
                child.data() = std::string(WcomSecretMask::kMasked);
            }
        } else {
            maskSecretLeaves(child);
        }
    }
}

}  // namespace

WcomOptionsImpl::WcomOptionsImpl() : tree_(std::make_unique<Tree>()) {}

// The destructor has to be defined where Tree is complete, because unique_ptr deletes it here;
// defaulting it in the header would not compile.
WcomOptionsImpl::~WcomOptionsImpl() = default;

// Only builds the path, without checking that the file exists. Null means that no variable name
// was configured or the variable is unset.
std::shared_ptr<std::string> WcomOptionsImpl::getConfFromEnv() const {
    const char* dir = confDirEnv_ ? std::getenv(confDirEnv_) : nullptr;
    if (dir == nullptr) {
        return nullptr;
    }
    return std::make_shared<std::string>(withTrailingSlashAndFile(dir, confFileName_));
}

std::shared_ptr<std::string> WcomOptionsImpl::getConfFromBase() const {
    const auto basePath = WcomUtil::getBasePath();
    // An empty base path would name "conf/<file>" relative to the working directory, so a
    // file dropped there would be read as the configuration: there is no candidate then.
    if (!basePath || basePath->empty()) {
        return nullptr;
    }
    return std::make_shared<std::string>(*basePath + "/conf/" + confFileName_);
}

// The first candidate that loads ends the search. One that is missing, unreadable or malformed
// does not: the next is tried, and the closing error is reported only when none is left.
bool WcomOptionsImpl::loadConfig() {
    const auto fromEnv = getConfFromEnv();
    if (fromEnv && !fromEnv->empty() && loadConfigFromFile(fromEnv)) {
        return true;
    }
    const auto fromBase = getConfFromBase();
    if (fromBase && !fromBase->empty() && loadConfigFromFile(fromBase)) {
        return true;
    }
    if (defaultConfDir_ != nullptr) {
        auto fromDefault = std::make_shared<std::string>(withTrailingSlashAndFile(defaultConfDir_, confFileName_));
        if (loadConfigFromFile(fromDefault)) {
            return true;
        }
    }
    WCOM_CONF_ERROR("Failed to load configure file " + wcomOrNull(fromEnv) + " or from base " + wcomOrNull(fromBase) +
                    " or from default conf dir");
    return false;
}

bool WcomOptionsImpl::loadConfigFromFile(const std::shared_ptr<std::string>& path) {
    if (!path) {
        return false;
    }
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) {
        // errno is copied at once, since building the message may change it.
        const int err = errno;
        // A candidate that simply is not there is normal while searching, so it is passed over
        // quietly; other causes, such as a denied directory, are reported.
        if (err != ENOENT && err != ENOTDIR) {
            WCOM_CONF_ERROR("Failed to find config due to: " + *path + ": " + std::strerror(err));
        }
        return false;
    }
    // Read through a descriptor that never waits on a FIFO and only takes a regular file;
    // a name that exists but cannot be read that way is reported.
    std::string text;
    if (!WcomFileUtil::readRegularFile(path->c_str(), text)) {
        const int err = errno;
        WCOM_CONF_ERROR("Failed to load config file " + *path + ", due to: " +
                        (err == EINVAL ? std::string("not a regular file") : std::string(std::strerror(err))));
        return false;
    }

    // Parsing goes into a tree of its own, so a syntax error leaves the configuration in use
    // untouched.
    pt::ptree fresh;
    try {
        std::istringstream in(text);
        pt::ini_parser::read_ini(in, fresh);
    } catch (const pt::ptree_error& e) {
        WCOM_CONF_ERROR("Failed to load config file " + *path + ", due to: " + e.what());
        return false;
    }
    // The new file replaces the old tree rather than merging with it: a key found only in the
    // earlier file is gone after this.
    tree_->root.swap(fresh);

    // The swap dropped the values set by hand, so they are put back here and win over the same
    // keys in the file.
    for (const auto& [key, value] : pendingValues_) {
        try {
            tree_->root.put(wcomConfPath(key), value);
        } catch (const pt::ptree_error& e) {
            WCOM_CONF_ERROR(std::string("Failed to set extra configs due to: ") + e.what());
            return false;
        }
    }
    // Set last, so the path names a file whose values and overlays were all taken in.
    effectiveFile_ = path;
    return true;
}

// For keys that must be present: a missing one is reported as an error, unlike in the form with a
// default. An override from the environment is returned even if the file lacks the key.
std::shared_ptr<std::string> WcomOptionsImpl::getConfValue(const std::shared_ptr<std::string>& section,
                                                           const char* key) {
    if (!section || key == nullptr) {
        return nullptr;
    }
    if (const char* env = getEnvValue(key)) {
        return std::make_shared<std::string>(env);
    }
    const std::string path = *section + key;
    try {
        return std::make_shared<std::string>(tree_->root.get_child(wcomConfPath(path)).data());
    } catch (const pt::ptree_error& e) {
        WCOM_CONF_ERROR("Failed to get config " + path + ", due to: " + e.what());
        return nullptr;
    }
}

// The result is never null. A missing key is not reported, and a null default reads as an empty
// text.
std::shared_ptr<std::string> WcomOptionsImpl::getConfValue(const std::shared_ptr<std::string>& section, const char* key,
                                                           const char* defaultValue) {
    const std::string fallback = defaultValue ? defaultValue : "";
    if (!section || key == nullptr) {
        return std::make_shared<std::string>(fallback);
    }
    if (const char* env = getEnvValue(key)) {
        return std::make_shared<std::string>(env);
    }
    auto node = tree_->root.get_child_optional(wcomConfPath(*section + key));
    return std::make_shared<std::string>(node ? node->data() : fallback);
}

// The order is environment, then tree, then default. The flag is only ever raised, never cleared,
// so a caller can pass one flag, set to false beforehand, through several look-ups and test it
// once at the end.
template <typename T>
T WcomOptionsImpl::lookupTyped(const std::shared_ptr<std::string>& section, const char* key, T defaultValue,
                               bool* failed) {
    if (!section || key == nullptr) {
        return defaultValue;
    }
    const std::string path = *section + key;
    if (const char* env = getEnvValue(key)) {
        T value{};
        if (wcomConfFromEnv(env, value)) {
            return value;
        }
        // The non-throwing conversion leaves no exception to quote, so one is made just for its
        // standard text. The value passes through maskValue because the key may name a credential.
        WCOM_CONF_ERROR("Failed to get config " + path + ", due to: " + boost::bad_lexical_cast().what() +
                        " (value \"" + WcomSecretMask::maskValue(key, env) + "\" from the environment)");
        if (failed != nullptr) {
            *failed = true;
        }
        // A bad override does not fall back to the file: with "abc" in the environment, 8 in the
        // file and a default of 4, the answer is 4.
        return defaultValue;
    }
    auto node = tree_->root.get_child_optional(wcomConfPath(path));
    if (!node) {
        // An absent key is an ordinary case and leaves the flag alone; only a value that is
        // present but does not convert raises it.
        return defaultValue;
    }
    if (auto value = node->get_value_optional<T>()) {
        return *value;
    }
    WCOM_CONF_ERROR("Failed to get config " + path + ", due to: invalid value \"" +
                    WcomSecretMask::maskValue(key, node->data()) + "\"");
    if (failed != nullptr) {
        *failed = true;
    }
    return defaultValue;
}

// This and the three overloads below only fix the type; the template can stay out of the header
// because it is instantiated here.
int32_t WcomOptionsImpl::getConfValue(const std::shared_ptr<std::string>& section, const char* key,
                                      int32_t defaultValue, bool* failed) {
    return lookupTyped<int32_t>(section, key, defaultValue, failed);
}

int64_t WcomOptionsImpl::getConfValue(const std::shared_ptr<std::string>& section, const char* key,
                                      int64_t defaultValue, bool* failed) {
    return lookupTyped<int64_t>(section, key, defaultValue, failed);
}

double WcomOptionsImpl::getConfValue(const std::shared_ptr<std::string>& section, const char* key, double defaultValue,
                                     bool* failed) {
    return lookupTyped<double>(section, key, defaultValue, failed);
}

bool WcomOptionsImpl::getConfValue(const std::shared_ptr<std::string>& section, const char* key, bool defaultValue,
                                   bool* failed) {
    return lookupTyped<bool>(section, key, defaultValue, failed);
}

// The value goes to the live tree, for look-ups from now on, and to the pending map, for later
// loads. It may therefore be set before the first load. It does not beat the environment, which
// the look-ups ask first.
void WcomOptionsImpl::setConfValue(const std::shared_ptr<std::string>& section, const char* key, const char* value) {
    if (!section || key == nullptr || value == nullptr) {
        return;
    }
    const std::string path = *section + key;
    try {
        tree_->root.put(wcomConfPath(path), std::string(value));
    } catch (const pt::ptree_error& e) {
        WCOM_CONF_ERROR("Failed to set config " + path + ", due to: " + e.what());
    }
    // Keyed by the full path, so setting the same key again replaces the earlier value instead of
    // queueing a second one.
    pendingValues_[path] = value;
}

WcomOptionsImpl::ConfMap WcomOptionsImpl::getConfMap(const std::shared_ptr<std::string>& section) {
    ConfMap result;
    if (!section || section->empty()) {
        return result;
    }
    try {
        const auto& node = tree_->root.get_child(pt::ptree::path_type(*section, '.'));
        for (const auto& [name, child] : node) {
            result[name] = child.data();
        }
    } catch (const pt::ptree_error& e) {
        // A missing section is reported as information only, and the caller gets an empty map.
        WCOM_CONF_INFO("Failed to get config map for section " + *section + ", due to: " + e.what());
    }
    return result;
}

// Lists the names directly under the root, in tree order; their children are not visited.
std::shared_ptr<WcomOptionsImpl::StringList> WcomOptionsImpl::getConfSections() {
    auto sections = std::make_shared<StringList>();
    for (const auto& [name, child] : tree_->root) {
        sections->push_back(std::make_shared<std::string>(name));
    }
    return sections;
}

std::shared_ptr<std::string> WcomOptionsImpl::dumpToJsonString() {
    // Masking overwrites values, so it works on a copy; done on the live tree, later look-ups
    // would return the mask instead of the credential.
    pt::ptree masked = tree_->root;
    maskSecretLeaves(masked);
    std::ostringstream out;
    try {
        pt::write_json(out, masked, true);
    } catch (const pt::ptree_error& e) {
        LOG(WARNING) << "Failed to translate into json due to:" << e.what();
        // Failure gives an empty text, not null, so the result can be dereferenced without a
        // check.
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(out.str());
}
