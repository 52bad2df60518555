#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of setStoragePolicy carries nothing beyond its status.
class WfsSetStoragePolicyInnerResponse : public WfsStatusOnlyResponse {};
