#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of completeFile: whether the file is now complete.
class WfsCompleteFileResponse : public WfsResultResponse {};
