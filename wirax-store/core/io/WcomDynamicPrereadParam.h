#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

// The nineteen tunables of the dynamic-block read-ahead of one stream: the bounds and rates
// of its adaptive window, how download ranges are cut, what to do when memory runs short,
// and the settings of the process-wide blob cache (taken from the first stream only). Built
// once per stream from the stream's option map; a plain value, copied freely.
struct WcomDynamicPrereadParam {
    enum AvoidStampedeType : int32_t {
        OFF = 0,
        RECOVERABLE = 1,
        UNRECOVERABLE = 2,
    };

    float cacheCapacityOverhead = 0.1f;
    bool cleanFullyAccessed = true;
    int32_t secondChanceCapacity = 16777216;
    bool enableCleaner = true;
    int32_t idleTimeInSeconds = 120;
    int32_t downloadSplits = 1;
    int64_t minDownloadBlock = 1048576;
    int64_t maxDownloadBlock = 4194304;
    int64_t forceSplitDownloadByAlign = -1;
    int64_t minPrefetchSize = 1048576;
    int64_t maxPrefetchSize = 268435456;
    double increaseRate = 2.0;
    double decreaseRate = 4.0;
    bool coldStart = true;
    int64_t seekIgnoreRange = 2097152;
    AvoidStampedeType avoidStampede = UNRECOVERABLE;
    bool giveupPrefetchOnMemoryFull = true;
    int64_t minPrefetchDistance = 0;
    double triggerDistanceWrtPrefetchSize = 0.1;

    // The defaults with the keys of `options` applied (exact, case-sensitive names; other
    // keys are ignored; an empty or all-blank value keeps the default). A value that is
    // not wholly a number of the member's type, is out of that type's range, or would make
    // the window arithmetic meaningless (a zero divisor, a negative size, a share outside
    // [0, 1], a cleaner that would spin) is refused: the error names the key and the value.
    // Booleans are 1, 0, true or false; avoidStampede is off, recoverable, unrecoverable or
    // 0, 1, 2. A minDownloadBlock above maxDownloadBlock, then a minPrefetchSize above
    // maxPrefetchSize, is lowered to the maximum with a warning.
    static std::expected<WcomDynamicPrereadParam, std::string> fromOptions(
        const std::unordered_map<std::string, std::string>& options);

    // The nineteen keys with their values as text: rates and shares "%f", booleans 1 or 0,
    // integers in decimal, avoidStampede by name ("unknown" for a value outside the three).
    std::unordered_map<std::string, std::string> toOption() const;
    // "{" + key:value, for every entry of toOption in its iteration order + "}".
    std::string toString() const;
    // Every key with its default as text.
    static std::unordered_map<std::string, std::string> defaultOptions();

    // "off"/"0" → OFF, "recoverable"/"1" → RECOVERABLE, any other text → UNRECOVERABLE.
    static AvoidStampedeType AvoidStampedeType_from(std::string_view text);
    static const char* toText(AvoidStampedeType type);
};
