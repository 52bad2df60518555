#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of unsetRootPolicy carries nothing beyond its status.
class WfsUnsetRootPolicyInnerResponse : public WfsStatusOnlyResponse {};
