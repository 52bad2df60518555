#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsFileStatusResponse.h"

class WfsGetFileLinkInfoResponse : public WfsFileStatusResponse {};
