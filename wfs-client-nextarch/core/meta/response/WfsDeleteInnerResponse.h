#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of remove: whether the path was removed.
class WfsDeleteInnerResponse : public WfsResultResponse {};
