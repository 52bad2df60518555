#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsBatchResultResponse.h"

// Consecutive details of one task are merged into one (a listing answered in pages).
class WfsListDirectoryBatchInnerResponse
    : public WfsBatchResultResponse<WfsListDirBatchResult, &WfsResponseXml::getWfsListDirBatchResult> {};
