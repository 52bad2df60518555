#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wirax-base/core/WcomArguments.h"

class WcomJsonData;
class WcomOptionsImpl;
class WdoOptions;

// The base of every configuration front: binds an options name, the parsed arguments, the
// configuration file and the variable naming its directory, and a general section
// ("common" unless given). loadConfig reads the file and the general section's common
// keys into members; look-ups put the environment first, then the file, then the default.
// A malformed number or boolean among the common keys fails loadConfig with a clear error
// rather than being replaced by a default. Built and loaded by one thread; read afterwards.
class WcomOptions : public std::enable_shared_from_this<WcomOptions> {
public:
    WcomOptions(std::shared_ptr<std::string> optionsName, std::shared_ptr<WcomArguments> arguments,
                const char* confFileName, const char* confDirEnv);
    WcomOptions(std::shared_ptr<std::string> optionsName, std::shared_ptr<WcomArguments> arguments,
                const char* confFileName, const char* confDirEnv, const char* sectionName);
    virtual ~WcomOptions();

    WcomOptions(const WcomOptions&) = delete;
    WcomOptions& operator=(const WcomOptions&) = delete;

    bool parse();
    virtual bool validate();
    virtual void printHelp() {}
    virtual void printVersion();
    virtual std::shared_ptr<std::string> getVersion() = 0;
    virtual std::shared_ptr<std::string> getGitRevision() = 0;
    virtual void parseArguments() {}
    // Reads the common keys; throws std::invalid_argument on a malformed value.
    virtual void parseConfigs();
    virtual void setDefault() {}

    // Finds and reads the file, then parseConfigs; false only when that fails. A missing
    // file is not a failure: defaults and environment values apply.
    bool loadConfig();

    std::shared_ptr<std::string> getConfValue(const std::shared_ptr<std::string>& section, const char* key);
    std::shared_ptr<std::string> getConfValue(const std::shared_ptr<std::string>& section, const char* key,
                                              const char* defaultValue);
    int32_t getConfValue(const std::shared_ptr<std::string>& section, const char* key, int32_t defaultValue);
    int64_t getConfValue(const std::shared_ptr<std::string>& section, const char* key, int64_t defaultValue);
    double getConfValue(const std::shared_ptr<std::string>& section, const char* key, double defaultValue);
    bool getConfValue(const std::shared_ptr<std::string>& section, const char* key, bool defaultValue);
    std::shared_ptr<std::string> getGeneralConfValue(const char* key);
    std::shared_ptr<std::string> getGeneralConfValue(const char* key, const char* defaultValue);
    void setConfValue(const std::shared_ptr<std::string>& section, const char* key, const char* value);
    std::map<std::string, std::string> getConfMap(const std::shared_ptr<std::string>& section);
    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> getConfSections();
    // Credential values are hidden.
    std::shared_ptr<std::string> dumpToJsonString();
    void setDefaultConfDir(const char* dir);
    std::shared_ptr<std::string> getEffectiveConfFile();

    std::shared_ptr<std::string> getCryptoProviderType();
    std::shared_ptr<std::string> getCryptoProviderEndpoint();
    std::shared_ptr<std::string> getKmsAccessKeyId();
    std::shared_ptr<std::string> getKmsAccessKeySecret();

    // "argc", "argv" (each word and a blank; credentials in the words hidden), "program".
    void toJson(WcomJsonData& json);
    std::shared_ptr<std::string> toString();

    const std::shared_ptr<std::string>& getOptionsName() const { return optionsName_; }
    const std::shared_ptr<WcomArguments>& getArguments() const { return arguments_; }
    const std::shared_ptr<std::string>& getGeneralSection() const { return generalSection_; }

    bool isMetricReportOn() const { return metricReportOn_; }
    bool isApplicationReportOn() const { return applicationReportOn_; }
    const std::shared_ptr<std::string>& getLogDir() const { return logDir_; }
    const std::shared_ptr<std::string>& getDefaultCredentialProvider() const { return defaultCredentialProvider_; }
    const std::shared_ptr<std::string>& getDefaultCredentialProviderForRole() const {
        return defaultCredentialProviderForRole_;
    }
    bool isLogSync() const { return logSync_; }
    bool isJniLogger() const { return jniLogger_; }
    bool isAsyncLogger() const { return asyncLogger_; }
    bool isConsoleLogger() const { return consoleLogger_; }
    int32_t getLogLevel() const { return logLevel_; }
    int32_t getLogVerbose() const { return logVerbose_; }
    int32_t getLogMaxFiles() const { return logMaxFiles_; }
    bool isLogCleanerEnabled() const { return logCleanerEnabled_; }
    bool isHadoopConfEnabled() const { return hadoopConfEnabled_; }
    const std::shared_ptr<std::string>& getStsAccessKey() const { return stsAccessKey_; }
    const std::shared_ptr<std::string>& getStsAccessSecret() const { return stsAccessSecret_; }
    const std::shared_ptr<std::string>& getStsEndpoint() const { return stsEndpoint_; }
    const std::shared_ptr<std::string>& getStsRoleSessionName() const { return stsRoleSessionName_; }
    const std::shared_ptr<std::string>& getStsRoleName() const { return stsRoleName_; }
    const std::shared_ptr<std::string>& getStsRoleArn() const { return stsRoleArn_; }
    int64_t getStsDurationSeconds() const { return stsDurationSeconds_; }
    const std::shared_ptr<WdoOptions>& getProviderProperties() const { return providerProperties_; }
    const std::shared_ptr<std::string>& getMigrationShiftDataUri() const { return migrationUri_; }
    const std::shared_ptr<std::string>& getMigrationShiftDataAccessKeyId() const { return migrationAccessKeyId_; }
    const std::shared_ptr<std::string>& getMigrationShiftDataAccessKeySecret() const {
        return migrationAccessKeySecret_;
    }
    const std::shared_ptr<std::string>& getMigrationShiftDataEndpoint() const { return migrationEndpoint_; }

protected:
    // A boolean common key: "true"/"false" in any letter case, "1" or "0"; anything else
    // throws std::invalid_argument naming the key and the value.
    bool readGeneralBool(const char* key, const char* defaultValue);
    // A 32-bit common key; a malformed value throws std::invalid_argument.
    int32_t readGeneralInt32(const char* key, int32_t defaultValue);

private:
    std::shared_ptr<WcomOptionsImpl> impl_;
    std::shared_ptr<WcomArguments> arguments_;
    std::shared_ptr<std::string> optionsName_;
    std::shared_ptr<std::string> generalSection_;
    bool metricReportOn_ = false;
    bool applicationReportOn_ = false;
    std::shared_ptr<std::string> logDir_;
    std::shared_ptr<std::string> defaultCredentialProvider_;
    std::shared_ptr<std::string> defaultCredentialProviderForRole_;
    bool logSync_ = false;
    bool jniLogger_ = true;
    bool asyncLogger_ = true;
    bool consoleLogger_ = false;
    int32_t logLevel_ = 2;
    int32_t logVerbose_ = 0;
    int32_t logMaxFiles_ = 3;
    bool logCleanerEnabled_ = false;
    bool hadoopConfEnabled_ = true;
    std::shared_ptr<std::string> stsAccessKey_;
    std::shared_ptr<std::string> stsAccessSecret_;
    std::shared_ptr<std::string> stsEndpoint_;
    std::shared_ptr<std::string> stsRoleSessionName_;
    std::shared_ptr<std::string> stsRoleName_;
    std::shared_ptr<std::string> stsRoleArn_;
    int64_t stsDurationSeconds_ = 3600;
    std::shared_ptr<WdoOptions> providerProperties_;
    std::shared_ptr<std::string> migrationUri_;
    std::shared_ptr<std::string> migrationAccessKeyId_;
    std::shared_ptr<std::string> migrationAccessKeySecret_;
    std::shared_ptr<std::string> migrationEndpoint_;
};
