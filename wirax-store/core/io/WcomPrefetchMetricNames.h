#pragma once

// Names under which the read-ahead reports to its metrics sink.
inline constexpr const char* kPrefetchFallbackMemInsufficientCount =
    "wiraxsdk_prefetch_fallback_mem_insufficient_count";
