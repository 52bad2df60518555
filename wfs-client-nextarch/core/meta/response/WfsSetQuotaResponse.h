#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of setQuota carries nothing beyond its status.
class WfsSetQuotaResponse : public WfsStatusOnlyResponse {};
