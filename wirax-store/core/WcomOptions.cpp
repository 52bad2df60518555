#include "wirax-store/core/WcomOptions.h"

#include <strings.h>

#include <exception>
#include <iostream>
#include <stdexcept>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomJsonData.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomOptionsImpl.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomStartupReport.h"
#include "wirax-store/core/WcomAuthConfigKeys.h"
#include "wirax-store/core/WdoOptions.h"

namespace {

std::shared_ptr<std::string> frontText(const char* text) { return std::make_shared<std::string>(text); }

// Reports of the front; kept in one place so the early-start log can take them over.
void wcomFrontError(const char* file, int line, const std::string& text) {
    wcomStartupReport(file, line, ::wcomlog::ERROR, text);
}

}  // namespace

WcomOptions::WcomOptions(std::shared_ptr<std::string> optionsName, std::shared_ptr<WcomArguments> arguments,
                         const char* confFileName, const char* confDirEnv)
    : WcomOptions(std::move(optionsName), std::move(arguments), confFileName, confDirEnv, "common") {}

WcomOptions::WcomOptions(std::shared_ptr<std::string> optionsName, std::shared_ptr<WcomArguments> arguments,
                         const char* confFileName, const char* confDirEnv, const char* sectionName)
    : impl_(std::make_shared<WcomOptionsImpl>()),
      arguments_(std::move(arguments)),
      optionsName_(std::move(optionsName)),
      generalSection_(std::make_shared<std::string>(std::string(sectionName ? sectionName : "common") + "/")),
      logDir_(frontText("/tmp/wiraxdata-log")),
      defaultCredentialProvider_(frontText("")),
      defaultCredentialProviderForRole_(frontText("")),
      stsAccessKey_(frontText("")),
      stsAccessSecret_(frontText("")),
      stsEndpoint_(frontText("")),
      stsRoleSessionName_(frontText("")),
      stsRoleName_(frontText("")),
      stsRoleArn_(frontText("")) {
    impl_->setConfFileName(confFileName ? confFileName : "");
    impl_->setConfDirEnv(confDirEnv);
}

WcomOptions::~WcomOptions() = default;

bool WcomOptions::parse() {
    try {
        parseArguments();
    } catch (const std::exception& e) {
        wcomFrontError(__FILE__, __LINE__, e.what());
        return false;
    }
    return true;
}

bool WcomOptions::validate() {
    try {
        setDefault();
    } catch (const std::exception& e) {
        wcomFrontError(__FILE__, __LINE__, e.what());
        return false;
    }
    return true;
}

bool WcomOptions::loadConfig() {
    try {
        impl_->loadConfig();  // a missing file has been reported; defaults apply
        parseConfigs();
    } catch (const std::exception& e) {
        wcomFrontError(__FILE__, __LINE__, std::string("Parsing configs failed, due to:") + e.what());
        return false;
    }
    return true;
}

void WcomOptions::printVersion() {
    auto version = getVersion();
    std::cout << "Version: " << wcomOrNull(version) << std::endl;
    auto revision = getGitRevision();
    std::cout << "Git Revision: " << wcomOrNull(revision) << std::endl;
}

bool WcomOptions::readGeneralBool(const char* key, const char* defaultValue) {
    const auto text = getGeneralConfValue(key, defaultValue);
    if (strcasecmp(text->c_str(), "true") == 0 || *text == "1") {
        return true;
    }
    if (strcasecmp(text->c_str(), "false") == 0 || *text == "0") {
        return false;
    }
    throw std::invalid_argument("Invalid bool value \"" + WcomSecretMask::maskValue(key, *text) + "\" for " +
                                *generalSection_ + key + ", expected true, false, 1 or 0");
}

int32_t WcomOptions::readGeneralInt32(const char* key, int32_t defaultValue) {
    bool failed = false;
    const int32_t value = impl_->getConfValue(generalSection_, key, defaultValue, &failed);
    if (failed) {
        throw std::invalid_argument("Invalid 32-bit integer for " + *generalSection_ + key);
    }
    return value;
}

void WcomOptions::parseConfigs() {
    metricReportOn_ = readGeneralBool("metric.report.on", "false");
    applicationReportOn_ = readGeneralBool("application.report.on", "false");
    logDir_ = getGeneralConfValue("logger.dir", "/tmp/wiraxdata-log");
    defaultCredentialProvider_ = getGeneralConfValue("default.credential.provider", "");
    defaultCredentialProviderForRole_ = getGeneralConfValue("default.credential.provider.kmv-role", "");
    stsAccessKey_ = getGeneralConfValue("sts.access.key", "");
    stsAccessSecret_ = getGeneralConfValue("sts.access.secret", "");
    stsEndpoint_ = getGeneralConfValue("sts.access.endpoint", "");
    stsRoleSessionName_ = getGeneralConfValue("sts.role.session.name", "WiraxfsxRoleSessionName");
    stsRoleName_ = getGeneralConfValue("sts.role.name", "TavlonKMVInstanceForGHXRole");
    stsRoleArn_ = getGeneralConfValue("sts.role.arn", "");
    stsDurationSeconds_ = readGeneralInt32("sts.duration.seconds", 3600);

    auto properties = std::make_shared<WdoOptions>();
    properties->setString(*WcomAuthConfigKeys::AR_STS_ACCESS_KEY_ID, wcomOrNull(stsAccessKey_));
    properties->setString(*WcomAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, wcomOrNull(stsAccessSecret_));
    properties->setString(*WcomAuthConfigKeys::AR_STS_ENDPOINT, wcomOrNull(stsEndpoint_));
    properties->setString(*WcomAuthConfigKeys::AR_ROLE_SESSION_NAME, wcomOrNull(stsRoleSessionName_));
    properties->setString(*WcomAuthConfigKeys::AR_ROLE_ARN, wcomOrNull(stsRoleArn_));
    properties->setString(*WcomAuthConfigKeys::AR_DURATION_SECONDS, std::to_string(stsDurationSeconds_));
    providerProperties_ = properties;

    logSync_ = readGeneralBool("logger.sync", "false");
    logLevel_ = readGeneralInt32("logger.level", 2);
    logVerbose_ = readGeneralInt32("logger.verbose", 0);
    logMaxFiles_ = readGeneralInt32("logger.maxfiles", 3);
    asyncLogger_ = readGeneralBool("logger.asynclogger", "true");
    jniLogger_ = readGeneralBool("logger.jnilogger", "true");
    consoleLogger_ = readGeneralBool("logger.consolelogger", "false");
    logCleanerEnabled_ = readGeneralBool("logger.cleaner.enable", "false");
    hadoopConfEnabled_ = readGeneralBool("hadoopConf.enable", "true");
    migrationUri_ = getGeneralConfValue("migration.shiftdata.kvy.uri", "");
    migrationAccessKeyId_ = getGeneralConfValue("migration.shiftdata.kvy.accessKeyId", "");
    migrationAccessKeySecret_ = getGeneralConfValue("migration.shiftdata.kvy.accessKeySecret", "");
    migrationEndpoint_ = getGeneralConfValue("migration.shiftdata.kvy.endpoint", "");
}

std::shared_ptr<std::string> WcomOptions::getConfValue(const std::shared_ptr<std::string>& section, const char* key) {
    return impl_->getConfValue(section, key);
}

std::shared_ptr<std::string> WcomOptions::getConfValue(const std::shared_ptr<std::string>& section, const char* key,
                                                       const char* defaultValue) {
    return impl_->getConfValue(section, key, defaultValue);
}

int32_t WcomOptions::getConfValue(const std::shared_ptr<std::string>& section, const char* key, int32_t defaultValue) {
    return impl_->getConfValue(section, key, defaultValue);
}

int64_t WcomOptions::getConfValue(const std::shared_ptr<std::string>& section, const char* key, int64_t defaultValue) {
    return impl_->getConfValue(section, key, defaultValue);
}

double WcomOptions::getConfValue(const std::shared_ptr<std::string>& section, const char* key, double defaultValue) {
    return impl_->getConfValue(section, key, defaultValue);
}

bool WcomOptions::getConfValue(const std::shared_ptr<std::string>& section, const char* key, bool defaultValue) {
    return impl_->getConfValue(section, key, defaultValue);
}

std::shared_ptr<std::string> WcomOptions::getGeneralConfValue(const char* key) {
    return impl_->getConfValue(generalSection_, key);
}

std::shared_ptr<std::string> WcomOptions::getGeneralConfValue(const char* key, const char* defaultValue) {
    return impl_->getConfValue(generalSection_, key, defaultValue);
}

void WcomOptions::setConfValue(const std::shared_ptr<std::string>& section, const char* key, const char* value) {
    impl_->setConfValue(section, key, value);
}

std::map<std::string, std::string> WcomOptions::getConfMap(const std::shared_ptr<std::string>& section) {
    return impl_->getConfMap(section);
}

std::shared_ptr<std::vector<std::shared_ptr<std::string>>> WcomOptions::getConfSections() {
    return impl_->getConfSections();
}

std::shared_ptr<std::string> WcomOptions::dumpToJsonString() { return impl_->dumpToJsonString(); }

void WcomOptions::setDefaultConfDir(const char* dir) { impl_->setDefaultConfDir(dir); }

std::shared_ptr<std::string> WcomOptions::getEffectiveConfFile() { return impl_->getEffectiveConfFile(); }

std::shared_ptr<std::string> WcomOptions::getCryptoProviderType() {
    return getGeneralConfValue("crypto.provider.type", "");
}

std::shared_ptr<std::string> WcomOptions::getCryptoProviderEndpoint() {
    return getGeneralConfValue("crypto.provider.endpoint", "");
}

std::shared_ptr<std::string> WcomOptions::getKmsAccessKeyId() {
    return getGeneralConfValue("crypto.provider.kms.accessKeyId", "");
}

std::shared_ptr<std::string> WcomOptions::getKmsAccessKeySecret() {
    return getGeneralConfValue("crypto.provider.kms.accessKeySecret", "");
}

void WcomOptions::toJson(WcomJsonData& json) {
    const auto& words = arguments_ ? arguments_->getArgs() : nullptr;
    const size_t count = words ? words->size() : 0;
    std::string argv;
    for (size_t i = 0; i < count; ++i) {
        const auto& word = (*words)[i];
        argv += word ? WcomSecretMask::maskWord(*word) : std::string(kWcomNullText);
        argv += ' ';
    }
    json.put("argc", std::to_string(count));
    json.put("argv", argv);
    json.put("program", optionsName_ ? *optionsName_ : std::string());
}

std::shared_ptr<std::string> WcomOptions::toString() {
    WcomJsonData json;
    toJson(json);
    return json.toString();
}
