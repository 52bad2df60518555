/*
 * Bundles the catalogue's metric ids into one constant per kind of request, so that a recording
 * step takes a single argument and cannot mix the ids of two kinds. The put and part upload calls
 * hand theirs to recordUploadMetrics after a success.
 */
#pragma once

#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

// The four metrics of one kind of object request: its count and latency, overall and per
// bucket.
struct WdcRequestMetrics {
    // The constants below are filled by position, and the four fields share one type. Reordering
    // them would still compile but record latencies as counts, so change the initialisers along
    // with the fields.
    WdoMetric count;
    WdoMetric latency;
    WdoMetric bucketCount;
    WdoMetric bucketLatency;
};

// Being inline, each constant is one object shared by the translation units that include it.
inline constexpr WdcRequestMetrics kListObjectsMetrics{WdoMetric::ListObjectsCount, WdoMetric::ListObjectsLatency,
                                                       WdoMetric::BucketListObjectsCount,
                                                       WdoMetric::BucketListObjectsLatency};
inline constexpr WdcRequestMetrics kListObjectsV2Metrics{WdoMetric::ListObjectsV2Count, WdoMetric::ListObjectsV2Latency,
                                                         WdoMetric::BucketListObjectsV2Count,
                                                         WdoMetric::BucketListObjectsV2Latency};
inline constexpr WdcRequestMetrics kListObjectsVersionsMetrics{
    WdoMetric::ListObjectsVersionsCount, WdoMetric::ListObjectsVersionsLatency,
    WdoMetric::BucketListObjectsVersionsCount, WdoMetric::BucketListObjectsVersionsLatency};
inline constexpr WdcRequestMetrics kPutObjectMetrics{WdoMetric::PutObjectCount, WdoMetric::PutObjectLatency,
                                                     WdoMetric::BucketPutObjectCount,
                                                     WdoMetric::BucketPutObjectLatency};
inline constexpr WdcRequestMetrics kUploadPartMetrics{WdoMetric::UploadPartCount, WdoMetric::UploadPartLatency,
                                                      WdoMetric::BucketUploadPartCount,
                                                      WdoMetric::BucketUploadPartLatency};
