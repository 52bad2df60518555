#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsBatchResultResponse.h"

class WfsGetFileInfoBatchInnerResponse
    : public WfsBatchResultResponse<WfsGetFileStatusBatchResult, &WfsResponseXml::getWfsGetFileStatusBatchResult> {};
