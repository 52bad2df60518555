#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsBatchResultResponse.h"

class WfsGetContentSummaryBatchInnerResponse
    : public WfsBatchResultResponse<WdoGetContentSummaryBatchResult,
                                    &WfsResponseXml::getWdoGetContentSummaryBatchResult> {};
