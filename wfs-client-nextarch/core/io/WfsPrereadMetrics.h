#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/io/WcomPrefetchMetrics.h"

// The read-ahead metrics sink of a file-system block reader: the shared sink over the
// metrics service, labelled with the owning stream's identifier and logging in the
// file-system client's wording. It names no metric itself; the names it passes on are the
// catalogue's, given by the read-ahead that reports.
class WfsPrereadMetrics : public WcomServicePrefetchMetrics {
public:
    explicit WfsPrereadMetrics(std::shared_ptr<std::string> uuid)
        : WcomServicePrefetchMetrics(std::move(uuid), {"WfsPrereadMetrics", "type: ", " ,"}) {}
};
