#include "wfs-client-nextarch/core/meta/response/WfsGetBatchJobResultInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

namespace {

template <class Result>
std::shared_ptr<WfsStatus> readKind(WfsResponseXml& xml,
                                    WfsResponseXml::StatusPtr (WfsResponseXml::*read)(WfsResponseXml::Node,
                                                                                      std::shared_ptr<Result>&),
                                    std::shared_ptr<WdoBatchJobResult>& out) {
    std::shared_ptr<Result> record;
    auto status = (xml.*read)(xml.getResponseNode(), record);
    if (status->ok()) out = record;
    return status;
}

}  // namespace

std::shared_ptr<WfsStatus> WfsGetBatchJobResultInnerResponse::parseXml() {
    auto& xml = *getResponseXml();
    switch (jobType) {
        case WfsBatchJobType::RENAME:
            return readKind(xml, &WfsResponseXml::getWdoRenameBatchResult, result);
        case WfsBatchJobType::REMOVE:
            return readKind(xml, &WfsResponseXml::getWdoRemoveBatchResult, result);
        case WfsBatchJobType::GET_CONTENT_SUMMARY:
            return readKind(xml, &WfsResponseXml::getWdoGetContentSummaryBatchResult, result);
        case WfsBatchJobType::GET_FILE_INFO:
            return readKind(xml, &WfsResponseXml::getWfsGetFileStatusBatchResult, result);
        case WfsBatchJobType::LIST_DIRECTORY:
            return readKind(xml, &WfsResponseXml::getWfsListDirBatchResult, result);
    }
    return WfsStatus::InvalidArgument("Unsupported job type: " + std::to_string(static_cast<int32_t>(jobType)));
}
