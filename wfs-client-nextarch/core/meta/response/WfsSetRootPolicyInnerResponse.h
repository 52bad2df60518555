#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of setRootPolicy carries nothing beyond its status.
class WfsSetRootPolicyInnerResponse : public WfsStatusOnlyResponse {};
