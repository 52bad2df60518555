#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of setXAttr carries nothing beyond its status.
class WfsSetXAttrInnerResponse : public WfsStatusOnlyResponse {};
