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
    bool present = false;
    auto id = jsonText(document, "RequestId", present);
    if (present) requestId = std::make_shared<std::string>(id);
    // Read through a const view: its iterators compare without the C++20 reversed-operator
    // ambiguity of the library's mutable ones.
    const rapidjson::Value& root = document;
    auto role = root.FindMember("AssumedRoleUser");
    if (role != root.MemberEnd() && role->value.IsObject()) {
        auto roleId = jsonText(role->value, "AssumedRoleId", present);
        if (present) assumeRoleId = std::make_shared<std::string>(roleId);
        auto arn = jsonText(role->value, "Arn", present);
        if (present) assumeRoleArn = std::make_shared<std::string>(arn);
    }
    // Only the object named for the purpose carries credentials, and only a complete set is
    // taken: any other member, or a key without its secret or token, would hand the signers
    // something that is not a credential.
    auto named = root.FindMember(kCredentialsMember);
    if (named == root.MemberEnd() || !named->value.IsObject()) {
        return WfsStatus::Corruption("gateway answer holds no credentials object");
    }
    const auto& object = named->value;
    auto keyId = jsonText(object, "AccessKeyId", present);
    auto secret = jsonText(object, "AccessKeySecret", present);
    auto token = jsonText(object, "SecurityToken", present);
    expirationText = jsonText(object, "Expiration", present);
    if (keyId.empty() || secret.empty() || token.empty()) {
        return WfsStatus::Corruption("gateway credentials lack an access key id, secret or security token");
    }
    credentials = std::make_shared<WdoAuthCredentials>(std::make_shared<std::string>(keyId),
                                                       std::make_shared<std::string>(secret),
                                                       std::make_shared<std::string>(token), 0);
    expiration =
        static_cast<int64_t>(WfsObjUtils::convertGMTtoTimeStamp(expirationText, "%Y-%m-%dT%H:%M:%E*SZ")) * 1000;
    return std::make_shared<WfsStatus>(*WfsStatus::OK());
}
