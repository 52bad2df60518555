#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of isFileClosed: whether the file is closed.
class WfsIsFileClosedInnerResponse : public WfsResultResponse {};
