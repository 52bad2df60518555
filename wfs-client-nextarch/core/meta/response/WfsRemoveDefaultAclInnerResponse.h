#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of an ACL change carries nothing beyond its status.
class WfsRemoveDefaultAclInnerResponse : public WfsStatusOnlyResponse {};
