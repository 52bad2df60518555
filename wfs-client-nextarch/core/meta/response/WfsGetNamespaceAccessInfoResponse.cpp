#include "wfs-client-nextarch/core/meta/response/WfsGetNamespaceAccessInfoResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAccessPolicy.h"

std::shared_ptr<WfsStatus> WfsGetNamespaceAccessInfoResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto root = xml->getResponseNode();
    policies = std::make_shared<PolicyList>();
    auto status = xml->getAccessPolicies(root, policies);
    if (!status->ok()) {
        return status;
    }
    auto info = root ? root->first_node("accessInfo") : nullptr;
    if (!info) {
        LOG(INFO) << "parseXml" << "Missing accessInfo";
        return WfsStatus::Corruption("Missing accessInfo");
    }
    const auto empty = std::make_shared<std::string>();
    for (auto [name, out, required] : {std::tuple{"dataEndpoint", &dataEndpoint, true},
                                       std::tuple{"dataUri", &dataUri, true},
                                       std::tuple{"httpAddress", &httpAddress, false},
                                       std::tuple{"rpcAddress", &rpcAddress, false},
                                       std::tuple{"connectionSupportMode", &connectionSupportMode, false},
                                       std::tuple{"uid", &uid, false}}) {
        status = xml->getNodeString(info, name, *out, required ? nullptr : std::make_shared<std::string>(), required);
        if (!status->ok()) {
            return status;
        }
    }
    return WfsStatus::OK();
}
