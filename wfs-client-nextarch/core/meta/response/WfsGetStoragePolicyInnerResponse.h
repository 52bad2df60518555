#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStoragePolicyIdResponse.h"

class WfsGetStoragePolicyInnerResponse : public WfsStoragePolicyIdResponse {};
