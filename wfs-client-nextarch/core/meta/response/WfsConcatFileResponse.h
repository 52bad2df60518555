#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of concatFile: the service's boolean result.
class WfsConcatFileResponse : public WfsResultResponse {};
