#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of unsetStoragePolicy carries nothing beyond its status.
class WfsUnsetStoragePolicyInnerResponse : public WfsStatusOnlyResponse {};
