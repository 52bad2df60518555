#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class WdoHandleCtx;
class WcomPrefetcher;
class WcomPrefetchMetrics;

// A stream's read-ahead option map (key "version" and the tunables of each kind).
using WcomPrereadOptions = std::unordered_map<std::string, std::string>;

// The contract of one read-ahead kind behind WcomPrereadController. `read` fills exactly
// `length` bytes of dst with the source bytes from `offset`, or leaves an error in ctx;
// `close` cancels queued read-ahead and drops the references to tasks and buffers.
// One stream calls it from one thread at a time.
class WcomPrereadControllerImpl {
public:
    explicit WcomPrereadControllerImpl(std::shared_ptr<WcomPrefetchMetrics> metrics) : metrics_(std::move(metrics)) {}
    virtual ~WcomPrereadControllerImpl() = default;

    virtual void read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst) = 0;
    virtual void close() = 0;

protected:
    // The stream's sink; null reports nothing.
    const std::shared_ptr<WcomPrefetchMetrics> metrics_;
};

// The dynamic-block kind's factory; null when it cannot be built from the options.
std::shared_ptr<WcomPrereadControllerImpl> makeDynamicBlockPrereadImpl(
    const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, const WcomPrereadOptions& options,
    const std::shared_ptr<WcomPrefetchMetrics>& metrics);
