#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The configuration store behind WcomOptions: finds the INI file among three candidate
// places, reads it into a tree of sections and keys, and answers look-ups in which an
// environment variable named after the key (upper-cased, '.' and '-' turned into '_')
// wins over the file. Values given to setConfValue survive later reloads.
//
// Sections are given as "name/" (the look-up path is section + key, split at '/').
// Failures are reported and answered with null or the caller's default; the typed forms
// also tell the caller through `failed` so that a bad value can be refused rather than
// silently replaced. One thread at a time; no locking.
class WcomOptionsImpl {
public:
    using ConfMap = std::map<std::string, std::string>;
    using StringList = std::vector<std::shared_ptr<std::string>>;

    WcomOptionsImpl();
    virtual ~WcomOptionsImpl();

    WcomOptionsImpl(const WcomOptionsImpl&) = delete;
    WcomOptionsImpl& operator=(const WcomOptionsImpl&) = delete;

    // Both strings are borrowed and must outlive the object (literals in practice).
    void setConfFileName(const char* fileName) { confFileName_ = fileName; }
    void setConfDirEnv(const char* envName) { confDirEnv_ = envName; }
    void setDefaultConfDir(const char* dir) { defaultConfDir_ = dir; }

    // Tries the directory variable, then <base path>/conf, then the default directory;
    // true when one candidate was read.
    bool loadConfig();
    bool loadConfigFromFile(const std::shared_ptr<std::string>& path);
    std::shared_ptr<std::string> getConfFromEnv() const;
    std::shared_ptr<std::string> getConfFromBase() const;

    // Null when absent or on failure.
    std::shared_ptr<std::string> getConfValue(const std::shared_ptr<std::string>& section, const char* key);
    std::shared_ptr<std::string> getConfValue(const std::shared_ptr<std::string>& section, const char* key,
                                              const char* defaultValue);
    // The typed forms give the default for a missing key. A value that does not convert
    // is reported, gives the default and sets *failed (when given) to true.
    int32_t getConfValue(const std::shared_ptr<std::string>& section, const char* key, int32_t defaultValue,
                         bool* failed = nullptr);
    int64_t getConfValue(const std::shared_ptr<std::string>& section, const char* key, int64_t defaultValue,
                         bool* failed = nullptr);
    double getConfValue(const std::shared_ptr<std::string>& section, const char* key, double defaultValue,
                        bool* failed = nullptr);
    bool getConfValue(const std::shared_ptr<std::string>& section, const char* key, bool defaultValue,
                      bool* failed = nullptr);

    void setConfValue(const std::shared_ptr<std::string>& section, const char* key, const char* value);

    // A section's keys and values (name without '/', split at '.'); environment overrides
    // are not applied.
    ConfMap getConfMap(const std::shared_ptr<std::string>& section);
    std::shared_ptr<StringList> getConfSections();
    // The whole tree as JSON, values of credential keys hidden.
    std::shared_ptr<std::string> dumpToJsonString();

    std::shared_ptr<std::string> getEffectiveConfFile() const { return effectiveFile_; }

private:
    struct Tree;
    template <typename T>
    T lookupTyped(const std::shared_ptr<std::string>& section, const char* key, T defaultValue, bool* failed);

    std::unique_ptr<Tree> tree_;
    std::map<std::string, std::string> pendingValues_;
    const char* confFileName_ = "";
    const char* confDirEnv_ = nullptr;
    const char* defaultConfDir_ = nullptr;
    std::shared_ptr<std::string> effectiveFile_;
};
