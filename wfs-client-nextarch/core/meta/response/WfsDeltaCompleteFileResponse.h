#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of deltaCompleteFile: whether the file was completed.
class WfsDeltaCompleteFileResponse : public WfsResultResponse {};
