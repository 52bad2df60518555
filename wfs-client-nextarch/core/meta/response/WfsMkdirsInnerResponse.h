#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of mkdirs: whether the directory was made.
class WfsMkdirsInnerResponse : public WfsResultResponse {};
