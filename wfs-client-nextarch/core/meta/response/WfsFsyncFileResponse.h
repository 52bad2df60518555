#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of fsyncFile carries nothing beyond its status.
class WfsFsyncFileResponse : public WfsStatusOnlyResponse {};
