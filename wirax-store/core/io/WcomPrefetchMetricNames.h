/*
 * Holds the exact strings under which read-ahead and blob cache figures are reported, as inline
 * constants that including files share.
 */
#pragma once

// Names under which the read-ahead reports to its metrics sink.
inline constexpr const char* kPrefetchFallbackMemInsufficientCount =
    "wiraxsdk_prefetch_fallback_mem_insufficient_count";

// The cached blob manager's process-wide figures.
inline constexpr const char* kPrefetchCacheCapacity = "wiraxsdk_prefetch_cache_capacity";
// These strings are the metric's identity for whatever receives it: editing one starts a new
// series under the new name, while the constant's users still compile unchanged.
inline constexpr const char* kPrefetchCacheSize = "wiraxsdk_prefetch_cache_size";
inline constexpr const char* kPrefetchCacheRegisteredSize = "wiraxsdk_prefetch_cache_registered_size";
inline constexpr const char* kPrefetchCacheUnregisteredSize = "wiraxsdk_prefetch_cache_unregistered_size";
inline constexpr const char* kPrefetchCacheDowngradedSize = "wiraxsdk_prefetch_cache_downgraded_size";
inline constexpr const char* kPrefetchCacheFullyAccessedSize = "wiraxsdk_prefetch_cache_fully_accessed_size";
inline constexpr const char* kPrefetchCacheDiscardedSize = "wiraxsdk_prefetch_cache_discarded_size";
inline constexpr const char* kPrefetchCacheIdleCleanedSize = "wiraxsdk_prefetch_cache_idle_cleaned_size";
