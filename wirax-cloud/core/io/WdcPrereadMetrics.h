#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/io/WcomPrefetchMetrics.h"

// The read-ahead metrics sink of an object reader: the shared sink over the metrics service,
// labelled with the reading stream's identifier, logging in the object readers' wording.
class WdcPrereadMetrics : public WcomServicePrefetchMetrics {
public:
    explicit WdcPrereadMetrics(std::shared_ptr<std::string> uuid)
        : WcomServicePrefetchMetrics(std::move(uuid), {"WdcPrereadMetrics", "type:", ","}) {}
};
