#include "wirax-cloud/core/WdcUrl.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStrUtil.h"

WdcUrl::WdcUrl(const StringPtr& uri) : WdoPath(uri) {}

void WdcUrl::init(std::shared_ptr<WdoHandleCtx> ctx) {
    WdoPath::init(ctx);
    // The masked URL is made only for a message: a path that parses needs none.
    auto shown = [this] { return WcomSecretMask::maskUrl(text ? *text : std::string()); };
    if (!valid) {
        LOG(WARNING) << "Invalid Object path: " << WdcUtils::escapeControl(shown());
        ctx->setError(4112, std::make_shared<std::string>("Invalid url for the path " + shown()));
        return;
    }
    rawPath = std::make_shared<std::string>(path ? *path : std::string());
    // parseAuthority gives both a text of their own (or the host) whatever it is handed.
    StringPtr parsedBucket;
    StringPtr parsedEndpoint;
    WdcUtils::parseAuthority(host, parsedBucket, parsedEndpoint);
    if (!bucket || bucket->empty()) {
        LOG(WARNING) << "Failed parse KVY path due to bucket is empty: " << WdcUtils::escapeControl(shown());
        ctx->setError(4112, "Empty bucket");
    }
    bucket = parsedBucket;
    endpoint = parsedEndpoint;

    // Most URLs carry no user info: nothing is split for them, and it is split where it is.
    std::shared_ptr<WdoStrUtil::StringList> parts;
    if (userInfo && !userInfo->empty()) parts = WdoStrUtil::splitString(*userInfo, ":");
    if (!parts || parts->empty()) {
        userInfoPart1 = std::make_shared<std::string>();
        userInfoPart2 = std::make_shared<std::string>();
        userInfoPart3 = std::make_shared<std::string>();
    } else if (parts->size() == 2 || parts->size() == 3) {
        userInfoPart1 = parts->at(0);
        userInfoPart2 = parts->at(1);
        if (parts->size() == 3) userInfoPart3 = parts->at(2);
    } else {
        // The parts are credentials: say how many there were, never what they are.
        const std::string masked = std::string(WcomSecretMask::kMasked) + " (" + std::to_string(parts->size()) +
                                   (parts->size() == 1 ? " part)" : " parts)");
        LOG(WARNING) << "Invalid user info " << masked;
        ctx->setError(4112, std::make_shared<std::string>("Invalid user info " + masked));
    }
    objectPath = pathToObjectPath(rawPath);

    const StringPtr fullPath = getPath();
    if (fullPath && fullPath->find('*') != std::string::npos) {
        const auto components = getComponents(fullPath);
        for (size_t i = 0; i + 1 < components->size(); ++i) {
            if (components->at(i)->find('*') != std::string::npos) {
                LOG(WARNING) << "Found * in component " << WdcUtils::escapeControl(*components->at(i)) << " of "
                             << WdcUtils::escapeControl(shown()) << ", will not resolve glob for this componenet";
                break;
            }
        }
    }
}

WdcUrl::StringPtr WdcUrl::pathToObjectPath(const StringPtr& path) { return WdcUtils::pathToKvyPath(path); }

std::shared_ptr<std::vector<WdcUrl::StringPtr>> WdcUrl::getComponents(const StringPtr& path) {
    return WdoStrUtil::splitString(*pathToObjectPath(path), "/");
}

WdcUrl::StringPtr WdcUrl::maybeAddTrailingSlash(const StringPtr& path) { return WdcUtils::maybeAddTrailingSlash(path); }
