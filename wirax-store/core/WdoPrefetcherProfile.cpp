#include "wirax-store/core/WdoPrefetcherProfile.h"

#include <cstdio>

#include <limits>

#include "wirax-store/core/WdoOptionCheckers.h"
#include "wirax-store/core/WdoOptions.h"

namespace {
constexpr long long kInt32Max = std::numeric_limits<int32_t>::max();
// A buffer, a prefetch window or a download block is one allocation: at most the bound a
// machine meets. Below 0 a size keeps what the read-ahead makes of it when a file is read.
constexpr auto kBytes =
    WdoOptionCheckers::checkRange<int32_t, std::numeric_limits<int32_t>::min(), WdoOptionCheckers::kMaxBufferBytes>;

std::string profileDouble(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}
}  // namespace

WdoPrefetcherProfile WdoPrefetcherProfile::defaults() {
    WdoPrefetcherProfile p;
    p.preadEnable = false;
    p.prefetcherVersion = "default";
    p.sequenceAmbiguityRange = 2097152;
    p.bufferSize = 1048576;
    p.maxBufferCount = 48;
    p.coldStart = true;
    p.prefetchSizeMin = 1048576;
    p.prefetchSizeMax = 268435456;
    p.prefetchIncreaseRate = 2.0;
    p.prefetchDecreaseRate = 4.0;
    p.distanceMin = 0;
    p.distanceRatio = 0.1;
    p.downloadSplits = 1;
    p.downloadBlockSizeMin = 1048576;
    p.downloadBlockSizeMax = 4194304;
    p.giveupOnMemoryFull = true;
    p.avoidStampede = "unrecoverable";
    p.cleanFullyAccessedBlockEnable = true;
    p.secondChanceCapacity = 16777216;
    p.cleanIdleBlockEnable = true;
    p.cleanIdleBlockSeconds = 120;
    return p;
}

WdoPrefetcherProfile WdoPrefetcherProfile::columnarDefaults() {
    WdoPrefetcherProfile p = defaults();
    p.preadEnable = true;
    p.prefetchSizeMax = 67108864;
    p.downloadBlockSizeMax = 1048576;
    return p;
}

void WdoPrefetcherProfile::setup(WdoOptions& o, WdoPrefetcherProfile& p, const std::string& name,
                                 const WdoPrefetcherProfile& d) {
    const std::string prefix = name.empty() ? std::string("read.") : "read.profile." + name + ".";
    auto key = [&prefix](const char* suffix) { return prefix + suffix; };
    o.setupBoolOption(&p.preadEnable, key("readahead.pread.enable"), d.preadEnable);
    o.setupStringOption(&p.prefetcherVersion, key("readahead.prefetcher.version"), d.prefetcherVersion);
    o.setupInt64Option(&p.sequenceAmbiguityRange, key("sequence.ambiguity.range"), d.sequenceAmbiguityRange,
                       WdoOptionCheckers::checkRange<int64_t, 0, std::numeric_limits<int64_t>::max()>);
    o.setupInt32Option(&p.bufferSize, key("buffer.size"), d.bufferSize, kBytes);
    // Any count: 0 or less is no read-ahead.
    o.setupInt32Option(&p.maxBufferCount, key("readahead.max.buffer.count"), d.maxBufferCount);
    o.setupBoolOption(&p.coldStart, key("readahead.cold.start"), d.coldStart);
    o.setupInt32Option(&p.prefetchSizeMin, key("readahead.prefetch.size.min"), d.prefetchSizeMin, kBytes);
    o.setupInt32Option(&p.prefetchSizeMax, key("readahead.prefetch.size.max"), d.prefetchSizeMax, kBytes);
    o.setupDoubleOption(&p.prefetchIncreaseRate, key("readahead.prefetch.increase.rate"), d.prefetchIncreaseRate);
    o.setupDoubleOption(&p.prefetchDecreaseRate, key("readahead.prefetch.decrease.rate"), d.prefetchDecreaseRate);
    o.setupInt32Option(&p.distanceMin, key("readahead.distance.min"), d.distanceMin,
                       WdoOptionCheckers::checkRange<int32_t, 0, kInt32Max>);
    o.setupDoubleOption(&p.distanceRatio, key("readahead.distance.ratio"), d.distanceRatio);
    o.setupInt32Option(&p.downloadSplits, key("readahead.download.splits"), d.downloadSplits,
                       WdoOptionCheckers::checkRange<int32_t, 1, kInt32Max>);
    o.setupInt32Option(&p.downloadBlockSizeMin, key("readahead.download.block.size.min"), d.downloadBlockSizeMin,
                       kBytes);
    o.setupInt32Option(&p.downloadBlockSizeMax, key("readahead.download.block.size.max"), d.downloadBlockSizeMax,
                       kBytes);
    o.setupBoolOption(&p.giveupOnMemoryFull, key("readahead.giveup.on.memory.full"), d.giveupOnMemoryFull);
    o.setupStringOption(&p.avoidStampede, key("readahead.prefetcher.avoid.stampede"), d.avoidStampede);
    o.setupBoolOption(&p.cleanFullyAccessedBlockEnable, key("readahead.clean.fully.accessed.block.enable"),
                      d.cleanFullyAccessedBlockEnable);
    // Bytes of blocks kept for a second read: memory, as a buffer is.
    o.setupInt32Option(&p.secondChanceCapacity, key("readahead.second.chance.capacity"), d.secondChanceCapacity,
                       WdoOptionCheckers::checkRange<int32_t, 0, WdoOptionCheckers::kMaxBufferBytes>);
    o.setupBoolOption(&p.cleanIdleBlockEnable, key("readahead.clean.idle.block.enable"), d.cleanIdleBlockEnable);
    o.setupInt32Option(&p.cleanIdleBlockSeconds, key("readahead.clean.idle.block.seconds"), d.cleanIdleBlockSeconds,
                       WdoOptionCheckers::checkRange<int32_t, 1, kInt32Max>);
}

std::unordered_map<std::string, std::string> WdoPrefetcherProfile::controllerOptions(
    const std::shared_ptr<std::string>& path) const {
    auto flag = [](bool v) { return std::string(v ? "1" : "0"); };
    return {
        {"version", prefetcherVersion},
        {"fileName", path ? *path : std::string()},
        {"seekIgnoreRange", std::to_string(sequenceAmbiguityRange)},
        {"bufferSize", std::to_string(bufferSize)},
        {"maxPrereadCnt", std::to_string(maxBufferCount)},
        {"triggerThreshold", "4"},
        {"coldStart", flag(coldStart)},
        {"minPrefetchSize", std::to_string(prefetchSizeMin)},
        {"maxPrefetchSize", std::to_string(prefetchSizeMax)},
        {"increaseRate", profileDouble(prefetchIncreaseRate)},
        {"decreaseRate", profileDouble(prefetchDecreaseRate)},
        {"minPrefetchDistance", std::to_string(distanceMin)},
        {"triggerDistanceWrtPrefetchSize", profileDouble(distanceRatio)},
        {"downloadSplits", std::to_string(downloadSplits)},
        {"minDownloadBlock", std::to_string(downloadBlockSizeMin)},
        {"maxDownloadBlock", std::to_string(downloadBlockSizeMax)},
        {"giveupPrefetchOnMemoryFull", flag(giveupOnMemoryFull)},
        {"avoidStampede", avoidStampede},
        {"cleanFullyAccessed", flag(cleanFullyAccessedBlockEnable)},
        {"secondChanceCapacity", std::to_string(secondChanceCapacity)},
        {"enableCleaner", flag(cleanIdleBlockEnable)},
        {"idleTimeInSeconds", std::to_string(cleanIdleBlockSeconds)},
    };
}
