#include "wfs-client-nextarch/core/meta/response/WfsGetNamespaceAccessInfoResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAccessPolicy.h"

std::shared_ptr<WfsStatus> WfsGetNamespaceAccessInfoResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto root = xml->getResponseNode();
    policies = std::make_shared<PolicyList>();
    auto status = xml->getAccessPolicies(root, policies);
    if (!status->ok()) return status;
    auto info = root != nullptr ? root->first_node("accessInfo") : nullptr;
    if (info == nullptr) {
        LOG(INFO) << "parseXml"
                  << "Missing accessInfo";
        return WfsStatus::Corruption("Missing accessInfo");
    }
    struct Field {
        const char* name;
        StringPtr* out;
        bool required;
    } fields[] = {
        {"dataEndpoint", &dataEndpoint, true},
        {"dataUri", &dataUri, true},
        {"httpAddress", &httpAddress, false},
        {"rpcAddress", &rpcAddress, false},
        {"connectionSupportMode", &connectionSupportMode, false},
        {"uid", &uid, false},
    };
    for (const auto& field : fields) {
        status = xml->getNodeString(info, field.name, *field.out, std::make_shared<std::string>(), field.required);
        if (!status->ok()) return status;
    }
    return WfsStatus::OK();
}
