#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/io/WcomPrereadControllerImpl.h"

// The read-ahead controller of one input stream: a front that picks a kind from the
// stream's option map and forwards read and close to it. A read asks only for ranges
// inside the source; its outcome is in ctx. The front takes no lock: a fixed-block
// controller serves one thread at a time, so whoever shares one holds it exclusively
// around each read (see servesOneThreadAtATime); the dynamic-block kind locks itself.
class WcomPrereadController {
public:
    enum Version : int32_t {
        FIXED_BLOCK = 0,
        DYNAMIC_BLOCK = 1,
    };

    // No implementation: every read fails with 1000 "Prereader already closed".
    WcomPrereadController() = default;
    // A fixed-block controller with these settings and no file name.
    WcomPrereadController(const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, int64_t bufferSize,
                          int32_t triggerThreshold, int32_t maxPrereadCnt, int64_t seekIgnoreRange,
                          const std::shared_ptr<WcomPrefetchMetrics>& metrics);

    // The kind named by options["version"] (dynamic-block when absent); null when that
    // kind refuses the options.
    static std::shared_ptr<WcomPrereadController> factory(const std::shared_ptr<WcomPrefetcher>& prefetcher,
                                                          int64_t fileSize, const WcomPrereadOptions& options,
                                                          const std::shared_ptr<WcomPrefetchMetrics>& metrics);

    void read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst);
    void close();

    // 0 "fixed_block", 1 "dynamic_block", anything else "unknown".
    static std::string toString(int32_t version);
    // "fixed_block" and "legacy" are the fixed-block kind; every other text is dynamic-block.
    static Version toVersion(const std::string& text);

    const std::shared_ptr<WcomPrereadControllerImpl>& getImpl() const { return impl_; }
    // True for the fixed-block kind, whose reads must not overlap.
    bool servesOneThreadAtATime() const { return version_ == FIXED_BLOCK; }

private:
    std::shared_ptr<WcomPrereadControllerImpl> impl_;
    Version version_ = FIXED_BLOCK;
};
