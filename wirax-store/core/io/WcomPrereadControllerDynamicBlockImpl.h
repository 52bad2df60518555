#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/io/WcomDynamicPrereadRuntime.h"
#include "wirax-store/core/io/WcomPrereadControllerImpl.h"

// The dynamic-block read-ahead of one stream, the default kind. A read is served from the
// stream's file range cache; what the cache cannot give is fetched eagerly through it, then
// synchronously, and at last straight from the source without caching, so only the last
// step's failure reaches the caller. The range cache's lock is held for the read, except
// while the read waits for a download. Each controller's range cache has its own identity
// in the blob cache, so its blobs are never served to, or evicted for, another reader of
// the same stream or file.
class WcomPrereadControllerDynamicBlockImpl : public WcomPrereadControllerImpl {
public:
    using Runtime = WcomDynamicPrereadRuntime;
    using Range = Runtime::Range;

    explicit WcomPrereadControllerDynamicBlockImpl(std::shared_ptr<WcomPrefetchMetrics> metrics);

    // Null when the options lack "fileName" or carry a value the read-ahead refuses (an
    // error line names the key).
    static std::shared_ptr<WcomPrereadControllerDynamicBlockImpl> factory(
        const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, const WcomPrereadOptions& options,
        const std::shared_ptr<WcomPrefetchMetrics>& metrics);

    void read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst) override;
    // Drops the runtime: queued downloads are skipped and the stream's blobs unregistered
    // once no read still holds it. Later reads fail with 1000 "Prereader already closed".
    void close() override;

    // The blob cache's managed and cleaned bytes; -1 when closed.
    int64_t getCacheManagedSize() const;
    int64_t getCleanedSize() const;
    static std::unordered_map<std::string, std::string> getDefaultOptions();

    std::shared_ptr<Runtime> getRuntime() const;
    const std::shared_ptr<std::string>& getPrefetcherId() const { return prefetcherId_; }

private:
    struct ReadState;
    void hitContinuation(ReadState& s);
    void eagerFetch(ReadState& s);
    void syncRetry(ReadState& s);
    void directFetch(ReadState& s);
    bool memoryShort(ReadState& s) const;
    // Adds a count that may pass the 32-bit range of the sink, in 32-bit steps.
    void count(WdoMetricsType type, WdoMetric id, int64_t value, int32_t level) const;

    mutable std::mutex runtimeMutex_;
    std::shared_ptr<Runtime> runtime_;
    std::shared_ptr<std::string> prefetcherId_;
};
