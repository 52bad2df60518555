#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class WdoOptions;

// One read-ahead profile of a store configuration: the 21 settings of one preread
// controller, registered under "read." + suffix, or "read.profile." + name + "." + suffix
// for a named profile, each with its own default. Filled while the configuration loads,
// then only read.
class WdoPrefetcherProfile {
public:
    bool preadEnable = false;                    // "readahead.pread.enable"
    std::string prefetcherVersion;               // "readahead.prefetcher.version"
    int64_t sequenceAmbiguityRange = 0;          // "sequence.ambiguity.range"
    int32_t bufferSize = 0;                      // "buffer.size"
    int32_t maxBufferCount = 0;                  // "readahead.max.buffer.count"
    bool coldStart = false;                      // "readahead.cold.start"
    int32_t prefetchSizeMin = 0;                 // "readahead.prefetch.size.min"
    int32_t prefetchSizeMax = 0;                 // "readahead.prefetch.size.max"
    double prefetchIncreaseRate = 0;             // "readahead.prefetch.increase.rate"
    double prefetchDecreaseRate = 0;             // "readahead.prefetch.decrease.rate"
    int32_t distanceMin = 0;                     // "readahead.distance.min"
    double distanceRatio = 0;                    // "readahead.distance.ratio"
    int32_t downloadSplits = 0;                  // "readahead.download.splits"
    int32_t downloadBlockSizeMin = 0;            // "readahead.download.block.size.min"
    int32_t downloadBlockSizeMax = 0;            // "readahead.download.block.size.max"
    bool giveupOnMemoryFull = false;             // "readahead.giveup.on.memory.full"
    std::string avoidStampede;                   // "readahead.prefetcher.avoid.stampede"
    bool cleanFullyAccessedBlockEnable = false;  // "readahead.clean.fully.accessed.block.enable"
    int32_t secondChanceCapacity = 0;            // "readahead.second.chance.capacity"
    bool cleanIdleBlockEnable = false;           // "readahead.clean.idle.block.enable"
    int32_t cleanIdleBlockSeconds = 0;           // "readahead.clean.idle.block.seconds"

    // The defaults of the default profile, and of the columnar one (positioned reads read
    // ahead, 64 MiB at most, 1 MiB downloads).
    static WdoPrefetcherProfile defaults();
    static WdoPrefetcherProfile columnarDefaults();

    // Registers the 21 keys of `profile` in `options`.
    static void setup(WdoOptions& options, WdoPrefetcherProfile& profile, const std::string& name,
                      const WdoPrefetcherProfile& defaults);
    // The preread controller's 22 settings: the 20 that the controller reads, the file's
    // name and "triggerThreshold" (always "4"); doubles as "%f", bools as "1"/"0".
    std::unordered_map<std::string, std::string> controllerOptions(const std::shared_ptr<std::string>& path) const;
};
