#include "wfs-client-nextarch/core/meta/response/WfsGatewayGetAssumeRoleTokenResponse.h"

#include <rapidjson/document.h>

#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

std::string jsonText(const rapidjson::Value& object, const char* name, bool& present) {
    auto it = object.FindMember(name);
    present = it != object.MemberEnd();
    return present && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                           : std::string();
}

}  // namespace

std::shared_ptr<WfsStatus> WfsGatewayGetAssumeRoleTokenResponse::parseErrorXml(const StringPtr&) {
    return std::make_shared<WfsStatus>(*WfsStatus::OK());
}

void WfsGatewayGetAssumeRoleTokenResponse::parseResponse() {
    auto status = parseJson();
    if (!status->ok()) {
        setWfsStatus(status);
    }
}

std::shared_ptr<WfsStatus> WfsGatewayGetAssumeRoleTokenResponse::parseJson() {
    auto body = getBody();
    rapidjson::Document document;
    document.Parse(body ? body->c_str() : "");
    if (document.HasParseError() || !document.IsObject()) {
        return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "failed to parse the json, body: ");
    }
    for (auto& member : document.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        if (name.empty()) {
            continue;
        }
        bool present = false;
        if (name == "RequestId") {
            requestId = std::make_shared<std::string>(member.value.IsString() ? member.value.GetString() : "");
        } else if (!member.value.IsObject()) {
            continue;
        } else if (name == "AssumedRoleUser") {
            auto id = jsonText(member.value, "AssumedRoleId", present);
            if (present) assumeRoleId = std::make_shared<std::string>(id);
            auto arn = jsonText(member.value, "Arn", present);
            if (present) assumeRoleArn = std::make_shared<std::string>(arn);
        } else {
            auto token = jsonText(member.value, "SecurityToken", present);
            auto expires = jsonText(member.value, "Expiration", present);
            if (present) expirationText = expires;
            auto id = jsonText(member.value, "AccessKeyId", present);
            auto secret = jsonText(member.value, "AccessKeySecret", present);
            credentials = std::make_shared<WdoAuthCredentials>(std::make_shared<std::string>(id),
                                                               std::make_shared<std::string>(secret),
                                                               std::make_shared<std::string>(token), 0);
            expiration = static_cast<int64_t>(WfsObjUtils::convertGMTtoTimeStamp(expirationText,
                                                                                 "%Y-%m-%dT%H:%M:%E*SZ")) *
                         1000;
        }
    }
    return std::make_shared<WfsStatus>(*WfsStatus::OK());
}
