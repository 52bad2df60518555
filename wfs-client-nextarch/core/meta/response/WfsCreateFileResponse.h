#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsFileStatusResponse.h"

// The answer of createFile: the new file's status (a default record until an answer is read).
class WfsCreateFileResponse : public WfsFileStatusResponse {};
