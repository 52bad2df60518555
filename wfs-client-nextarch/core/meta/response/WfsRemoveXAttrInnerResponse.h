#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of removeXAttr carries nothing beyond its status.
class WfsRemoveXAttrInnerResponse : public WfsStatusOnlyResponse {};
