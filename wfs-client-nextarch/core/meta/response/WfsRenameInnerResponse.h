#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of rename: whether the entry was moved.
class WfsRenameInnerResponse : public WfsResultResponse {};
