/*
 * Splits an object URL into bucket, endpoint, key and credentials as the constructor runs, on top
 * of the general split made by the base class. The work runs in order: validity, host, user info,
 * key, then a wildcard check, with a failure recorded in `status` instead of thrown. The two
 * static path helpers keep no state and also serve the constructor.
 */
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {
std::shared_ptr<std::string> urlText(std::string value) { return std::make_shared<std::string>(std::move(value)); }
}  // namespace

// An invalid URL returns early with the text fields still null. Later failures do not stop the
// parse, so fields can be filled while `status` is failed; check isOk() before using them.
WfsKvyUrlParser::WfsKvyUrlParser(const std::string& url) : WcomFastUrl(url), status(WfsStatus::OK()) {
    // The masked URL is made only for a message: a path that parses needs none.
    auto shown = [&url] { return WcomSecretMask::maskUrlSecrets(url); };
    if (!isValid()) {
        LOG(WARNING) << "Invalid KVY path: " << shown();
        status = std::make_shared<WfsStatus>(WdoCode::CloudClientError, "Invalid url for the path " + shown());
        return;
    }
    rawPath = urlText(getRawPath());
    const std::string host = getHost();
    // The first dot divides the host: "b.x.y" gives bucket "b" and endpoint "x.y", and a host
    // without a dot is all bucket with an empty endpoint.
    const auto dot = host.find('.');
    bucket = urlText(dot == std::string::npos ? host : host.substr(0, dot));
    endpoint = urlText(dot == std::string::npos ? std::string() : host.substr(dot + 1));
    if (bucket->empty()) {
        LOG(WARNING) << "Failed parse KVY path due to bucket is empty: " << shown();
        status = std::make_shared<WfsStatus>(WdoCode::CloudClientError, "Empty bucket");
    }
    const std::string userInfo = getUserInfo();
    WdoStrUtil::StringList pieces;
    // No user info gives three empty texts, while two pieces leave securityToken null. One piece,
    // or more than three, leaves all three null.
    WdoStrUtil::splitString(userInfo, ":", pieces);
    if (pieces.empty()) {
        accessKeyId = urlText("");
        accessKeySecret = urlText("");
        securityToken = urlText("");
    } else if (pieces.size() == 2 || pieces.size() == 3) {
        accessKeyId = pieces[0];
        accessKeySecret = pieces[1];
        if (pieces.size() == 3) securityToken = pieces[2];
        WcomSecretMask::holdSecret(accessKeySecret);
        WcomSecretMask::holdSecret(securityToken);
    } else {
        // The pieces are credentials even when malformed: say only that they are wrong.
        LOG(WARNING) << "Invalid user info ******";
        status = std::make_shared<WfsStatus>(WdoCode::CloudClientError, "Invalid user info ******");
    }
    userEndpoint = urlText(userInfo + "@" + *endpoint);
    objectKey = pathToKvyPath(rawPath);
    if (std::string plain = getPath(); plain.find('*') != std::string::npos) {
        const auto components = getComponents(urlText(std::move(plain)));
        for (size_t i = 0; i + 1 < components.size(); ++i) {
            if (components[i]->find('*') != std::string::npos) {
                LOG(WARNING) << "Invalid kvy path " << shown();
                status = std::make_shared<WfsStatus>(WdoCode::CloudClientError, "Invalid url for the path " + shown());
                break;
            }
        }
    }
}

std::shared_ptr<std::string> WfsKvyUrlParser::pathToKvyPath(const std::shared_ptr<std::string>& path) {
    if (!path || *path == "/") return urlText("");
    if (!path->empty() && path->front() == '/') return urlText(path->substr(1));
    return urlText(*path);
}

std::vector<std::shared_ptr<std::string>> WfsKvyUrlParser::getComponents(const std::shared_ptr<std::string>& path) {
    WdoStrUtil::StringList pieces;
    const auto key = pathToKvyPath(path);
    if (key->empty()) return pieces;
    WdoStrUtil::splitStringWithEmptyString(*key, "/", pieces);
    // A trailing '/' adds no component: "/a/b/" gives "a" and "b".
    if (!pieces.empty() && pieces.back()->empty()) pieces.pop_back();
    for (auto& piece : pieces) piece = WdoStrUtil::toTrim(*piece);
    return pieces;
}
