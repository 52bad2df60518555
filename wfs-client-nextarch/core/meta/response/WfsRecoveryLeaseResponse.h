#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of recoveryLease: whether the lease of the file is recovered.
class WfsRecoveryLeaseResponse : public WfsResultResponse {};
