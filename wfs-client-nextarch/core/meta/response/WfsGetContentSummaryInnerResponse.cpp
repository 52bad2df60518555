#include "wfs-client-nextarch/core/meta/response/WfsGetContentSummaryInnerResponse.h"

#include <utility>

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

std::shared_ptr<WfsStatus> WfsGetContentSummaryInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto root = xml->getResponseNode();
    if (root == nullptr) return WfsStatus::Corruption("Missing reponse");
    auto summary = root->first_node("summary", 0, true);
    if (summary == nullptr) {
        LOG(INFO) << "parseXml"
                  << " missing summary";
        return WfsStatus::Corruption("Missing summary");
    }
    const std::pair<const char*, int64_t WfsGetContentSummaryInnerResponse::*> fields[] = {
        {"length", &WfsGetContentSummaryInnerResponse::length},
        {"fileCount", &WfsGetContentSummaryInnerResponse::fileCount},
        {"directoryCount", &WfsGetContentSummaryInnerResponse::directoryCount},
        {"quota", &WfsGetContentSummaryInnerResponse::quota},
        {"spaceConsumed", &WfsGetContentSummaryInnerResponse::spaceConsumed},
        {"spaceQuota", &WfsGetContentSummaryInnerResponse::spaceQuota},
        {"snapshotLength", &WfsGetContentSummaryInnerResponse::snapshotLength},
        {"snapshotFileCount", &WfsGetContentSummaryInnerResponse::snapshotFileCount},
        {"snapshotDirectoryCount", &WfsGetContentSummaryInnerResponse::snapshotDirectoryCount},
        {"snapshotSpaceConsumed", &WfsGetContentSummaryInnerResponse::snapshotSpaceConsumed},
    };
    for (const auto& [name, member] : fields) {
        auto status = xml->getNodeLong(summary, name, this->*member, -1, true);
        if (!status->ok()) return status;
    }
    return WfsStatus::OK();
}
