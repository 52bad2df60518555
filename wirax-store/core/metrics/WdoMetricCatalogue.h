/*
 * Expands one list of metric rows twice, into an enum of ids and into a constexpr array of
 * descriptions. Both expansions walk the rows in the same order, so an id's number is also its
 * index in the array, and lookups need no search. A check evaluated by the compiler confirms that
 * pairing and the form of the rows before any including code builds. Names are also copied once
 * into std::string objects, on first use, for callers that need a string reference. Nothing here
 * changes after it is built, so lookups need no lock and no setup call.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every metric the SDK reports, in one table. Registration walks the table, and reporting
// components name a metric by its WdoMetric id, never by a text of their own: a misspelt
// name cannot compile, and a metric cannot be reported without being registered.
//
// Kinds: Counter (int64, no label), GaugeInt (int64, no label), GaugeDouble (double, no
// label), Summary (no label), LabelledCounter and LabelledSummary (exactly one label, named
// in the label column; static kinds leave it empty).
//
// X(id, kind, name, label, help)
#define WDO_METRIC_CATALOGUE(X)                                                                                       \
    /* object-store requests */                                                                                       \
    X(ListObjectsCount, Counter, "wiraxsdk_listObjects_count", "", "listObjects total num")                           \
    X(ListObjectsLatency, Summary, "wiraxsdk_listObjects_latency", "", "listObjects latency")                         \
    X(ListObjectsV2Count, Counter, "wiraxsdk_listObjectsV2_count", "", "listObjectsV2 total num")                     \
    X(ListObjectsV2Latency, Summary, "wiraxsdk_listObjectsV2_latency", "", "listObjectsV2 latency")                   \
    X(ListObjectsVersionsCount, Counter, "wiraxsdk_listObjectsVersions_count", "", "listObjectsVersions total num")   \
    X(ListObjectsVersionsLatency, Summary, "wiraxsdk_listObjectsVersions_latency", "", "listObjectsVersions latency") \
    X(HeadObjectCount, Counter, "wiraxsdk_headObject_count", "", "headObject total num")                              \
    X(HeadObjectLatency, Summary, "wiraxsdk_headObject_latency", "", "headObject latency")                            \
    X(GetObjectMetaCount, Counter, "wiraxsdk_getObjectMeta_count", "", "getObjectMeta total num")                     \
    X(GetObjectMetaLatency, Summary, "wiraxsdk_getObjectMeta_latency", "", "getObjectMeta latency")                   \
    X(GetObjectCount, Counter, "wiraxsdk_getObject_count", "", "getObject total num")                                 \
    X(DownloadBytes, Counter, "wiraxsdk_download_bytes", "", "download total bytes")                                  \
    X(GetObjectLatency, Summary, "wiraxsdk_getObject_latency", "", "getObject latency")                               \
    X(GetObjectRequestSize, Summary, "wiraxsdk_getObject_request_size", "", "getObject request size")                 \
    X(PutObjectCount, Counter, "wiraxsdk_putObject_count", "", "putObject total num")                                 \
    X(UploadBytes, Counter, "wiraxsdk_upload_bytes", "", "upload total bytes")                                        \
    X(PutObjectLatency, Summary, "wiraxsdk_putObject_latency", "", "putObject latency")                               \
    X(UploadPartCount, Counter, "wiraxsdk_uploadPart_count", "", "uploadPart total num")                              \
    X(UploadPartLatency, Summary, "wiraxsdk_uploadPart_latency", "", "uploadPart latency")                            \
    X(QosDelayLatency, Counter, "wiraxsdk_qos_delay_latency", "", "total qos delay latency")                          \
    X(RequestCount, Counter, "wiraxsdk_request_count", "", "total request count")                                     \
    /* read-ahead */                                                                                                  \
    X(PrefetchReadLatency, Summary, "wiraxsdk_prefetch_read_latency", "", "read latency")                             \
    X(PrefetchReadTotalBytes, Counter, "wiraxsdk_prefetch_read_total_bytes", "", "read total bytes")                  \
    X(PrefetchReadTotalCount, Counter, "wiraxsdk_prefetch_read_total_count", "", "read total count")                  \
    X(PrefetchReadRequestSize, Summary, "wiraxsdk_prefetch_read_request_size", "", "read request size summay")        \
    X(PrefetchSatisfiedBytes, Counter, "wiraxsdk_prefetch_satisfied_bytes", "", "prefetch satisfied bytes")           \
    X(PrefetchSatisfiedRequestCount, Counter, "wiraxsdk_prefetch_satisfied_request_count", "",                        \
      "prefetch satisfied request count")                                                                             \
    X(PrefetchFetchSize, Summary, "wiraxsdk_prefetch_fetch_size", "", "prefetch fetch size summary")                  \
    X(PrefetchFallbackNocacheCount, Counter, "wiraxsdk_prefetch_fallback_nocache_count", "",                          \
      "prefetch fallback nocache count")                                                                              \
    X(PrefetchFallbackMemInsufficientCount, Counter, "wiraxsdk_prefetch_fallback_mem_insufficient_count", "",         \
      "prefetch task fall back because of memory insufficient")                                                       \
    X(PrefetchFallbackTaskBusy, Counter, "wiraxsdk_prefetch_fallback_task_busy", "",                                  \
      "prefetch task fall back because of io thread busy")                                                            \
    X(PrefetchAvoidStampedeRecoverableCount, Counter, "wiraxsdk_prefetch_avoid_stampede_recoverable_count", "",       \
      "prefetch avoid stampede with recoverable prefetch size")                                                       \
    X(PrefetchAvoidStampedeUnrecoverableCount, Counter, "wiraxsdk_prefetch_avoid_stampede_unrecoverable_count", "",   \
      "prefetch avoid stampede with unrecoverable prefetch size")                                                     \
    X(PrefetchAsyncFetchCount, Counter, "wiraxsdk_prefetch_async_fetch_count", "", "prefetch async fetch count")      \
    X(PrefetchAsyncFetchBytes, Counter, "wiraxsdk_prefetch_async_fetch_bytes", "", "prefetch async fetch bytes")      \
    X(PrefetchSyncFetchCount, Counter, "wiraxsdk_prefetch_sync_fetch_count", "", "prefetch sync fetch count")         \
    X(PrefetchSyncFetchBytes, Counter, "wiraxsdk_prefetch_sync_fetch_bytes", "", "prefetch sync fetch bytes")         \
    /* read-ahead cache and prefetch executor */                                                                      \
    X(PrefetchCacheCapacity, GaugeInt, "wiraxsdk_prefetch_cache_capacity", "", "prefetch cache capacity")             \
    X(PrefetchCacheSize, GaugeInt, "wiraxsdk_prefetch_cache_size", "", "prefetch cache size")                         \
    X(PrefetchCacheFullyAccessedSize, Counter, "wiraxsdk_prefetch_cache_fully_accessed_size", "",                     \
      "prefetch cache fully accessed size")                                                                           \
    X(PrefetchCacheRegisteredSize, Counter, "wiraxsdk_prefetch_cache_registered_size", "",                            \
      "prefetch cache registered size")                                                                               \
    X(PrefetchCacheIdleCleanedSize, Counter, "wiraxsdk_prefetch_cache_idle_cleaned_size", "",                         \
      "prefetch cache idle cleaned size")                                                                             \
    X(PrefetchCacheUnregisteredSize, Counter, "wiraxsdk_prefetch_cache_unregistered_size", "",                        \
      "prefetch cache unregistered size")                                                                             \
    X(PrefetchCacheDiscardedSize, Counter, "wiraxsdk_prefetch_cache_discarded_size", "",                              \
      "prefetch cache discarded size")                                                                                \
    X(PrefetchCacheDowngradedSize, Counter, "wiraxsdk_prefetch_cache_downgraded_size", "",                            \
      "prefetch cache downgraded size")                                                                               \
    X(PrefetchThreadPoolQueueSize, GaugeInt, "wiraxsdk_prefetch_thread_pool_queue_size", "",                          \
      "prefetch thread pool size")                                                                                    \
    X(PrefetchCoroutineCount, GaugeInt, "wiraxsdk_prefetch_coroutine_count", "", "prefetch coroutine count")          \
    /* streams and memory */                                                                                          \
    X(ReadStreamOpenCount, Counter, "wiraxsdk_read_stream_open_count", "", "read stream open count")                  \
    X(ReadStreamCloseCount, Counter, "wiraxsdk_read_stream_close_count", "", "read stream close count")               \
    X(WriteStreamOpenCount, Counter, "wiraxsdk_write_stream_open_count", "", "write stream open count")               \
    X(WriteStreamCloseCount, Counter, "wiraxsdk_write_stream_close_count", "", "write stream close count")            \
    X(MemoryTotalMaxBytes, GaugeInt, "wiraxsdk_memory_stats_total_max_bytes", "", "reserved bytes for wiraxsdk")      \
    X(MemoryTotalInuseBytes, GaugeInt, "wiraxsdk_memory_stats_total_inuse_bytes", "", "total used bytes")             \
    X(MemoryIoBufferRatio, GaugeDouble, "wiraxsdk_memory_stats_io_buffer_ratio", "", "io buffer ratio")               \
    X(MemoryIoBufferMaxBytes, GaugeInt, "wiraxsdk_memory_stats_io_buffer_max_bytes", "", "io buffer max bytes")       \
    X(MemoryIoBufferInuseBytes, GaugeInt, "wiraxsdk_memory_stats_io_buffer_inuse_bytes", "", "io buffer used bytes")  \
    /* labelled: per bucket, per stream, per HTTP status code */                                                      \
    X(BucketListObjectsCount, LabelledCounter, "wiraxsdk_bucket_listObjects_count", "bucket",                         \
      "listObjects with bucket")                                                                                      \
    X(BucketListObjectsLatency, LabelledSummary, "wiraxsdk_bucket_listObjects_latency", "bucket",                     \
      "listObjects latency")                                                                                          \
    X(BucketListObjectsV2Count, LabelledCounter, "wiraxsdk_bucket_listObjectsV2_count", "bucket",                     \
      "listObjectsV2 with bucket")                                                                                    \
    X(BucketListObjectsV2Latency, LabelledSummary, "wiraxsdk_bucket_listObjectsV2_latency", "bucket",                 \
      "listObjectsV2 latency")                                                                                        \
    X(BucketListObjectsVersionsCount, LabelledCounter, "wiraxsdk_bucket_listObjectsVersions_count", "bucket",         \
      "listObjectsVersions with bucket")                                                                              \
    X(BucketListObjectsVersionsLatency, LabelledSummary, "wiraxsdk_bucket_listObjectsVersions_latency", "bucket",     \
      "listObjectsVersions latency")                                                                                  \
    X(StreamGetObjectCount, LabelledCounter, "wiraxsdk_stream_getObject_count", "uuid", "getObject count for stream") \
    X(BucketGetObjectCount, LabelledCounter, "wiraxsdk_bucket_getObject_count", "bucket", "getObject with bucket")    \
    X(BucketGetObjectLatency, LabelledSummary, "wiraxsdk_bucket_getObject_latency", "bucket", "getObject latency")    \
    X(StreamPutObjectCount, LabelledCounter, "wiraxsdk_stream_putObject_count", "uuid", "putObject count for stream") \
    X(BucketPutObjectCount, LabelledCounter, "wiraxsdk_bucket_putObject_count", "bucket", "putObject with bucket")    \
    X(BucketPutObjectLatency, LabelledSummary, "wiraxsdk_bucket_putObject_latency", "bucket", "putObject latency")    \
    X(BucketUploadPartCount, LabelledCounter, "wiraxsdk_bucket_uploadPart_count", "bucket",                           \
      "uploadPart count for bucket")                                                                                  \
    X(BucketUploadPartLatency, LabelledSummary, "wiraxsdk_bucket_uploadPart_latency", "bucket",                       \
      "uploadPart latency for bucket")                                                                                \
    X(StreamUploadPartCount, LabelledCounter, "wiraxsdk_stream_uploadPart_count", "uuid",                             \
      "uploadPart count for stream")                                                                                  \
    X(StreamPrefetchSatisfiedBytes, LabelledCounter, "wiraxsdk_stream_prefetch_satisfied_bytes", "uuid",              \
      "prefetch satisfied bytes")                                                                                     \
    X(StreamPrefetchSatisfiedRequestCount, LabelledCounter, "wiraxsdk_stream_prefetch_satisfied_request_count",       \
      "uuid", "prefetch satisfied request count")                                                                     \
    X(StreamReadTotalBytes, LabelledCounter, "wiraxsdk_stream_read_total_bytes", "uuid", "read total bytes")          \
    X(StreamReadTotalCount, LabelledCounter, "wiraxsdk_stream_read_total_count", "uuid", "read total count")          \
    X(StreamPrefetchAsyncFetchCount, LabelledCounter, "wiraxsdk_stream_prefetch_async_fetch_count", "uuid",           \
      "prefetch async fetch count")                                                                                   \
    X(StreamPrefetchAsyncFetchBytes, LabelledCounter, "wiraxsdk_stream_prefetch_async_fetch_bytes", "uuid",           \
      "prefetch async fetch bytes")                                                                                   \
    X(StreamPrefetchSyncFetchCount, LabelledCounter, "wiraxsdk_stream_prefetch_sync_fetch_count", "uuid",             \
      "prefetch sync fetch count")                                                                                    \
    X(StreamPrefetchSyncFetchBytes, LabelledCounter, "wiraxsdk_stream_prefetch_sync_fetch_bytes", "uuid",             \
      "prefetch sync fetch bytes")                                                                                    \
    X(BucketQosDelayCount, LabelledCounter, "wiraxsdk_bucket_qos_delay_count", "bucket", "qos delay num with bucket") \
    X(BucketQosDelayLatency, LabelledSummary, "wiraxsdk_bucket_qos_delay_latency", "bucket",                          \
      "qos delay latency with bucket")                                                                                \
    X(CodeHttpclientCount, LabelledCounter, "wiraxsdk_code_httpclient_count", "code", "httpclient code count")

// The table's kind column has to spell one of these enumerators exactly, since the row macro puts
// the word straight after WdoMetricKind::. A further kind that carries a label must also be added
// to wdoMetricKindLabelled; otherwise its rows, having a label, fail the check at the end of the
// header.
enum class WdoMetricKind : uint8_t { Counter, GaugeInt, GaugeDouble, Summary, LabelledCounter, LabelledSummary };

// A metric of the table, by its row.
enum class WdoMetric : uint16_t {
// Keeps the first column and drops the rest. The enumerators get no explicit value, so they count
// up from 0 in row order: ListObjectsCount is 0, ListObjectsLatency 1, ListObjectsV2Count 2. A row
// inserted in the middle shifts the numbers of all rows after it, so a number means the same
// metric only between pieces of code built with the same table. Two rows with the same id do not
// compile, as an enumerator cannot be declared twice.
#define WDO_METRIC_ROW_ID(id, kind, name, label, help) id,
    // The table takes the name of a macro and applies it to each row, which is how one list serves
    // several declarations. The group headings inside the table are comments, removed before
    // macros are expanded, so they leave nothing between the enumerators.
    WDO_METRIC_CATALOGUE(WDO_METRIC_ROW_ID)
#undef WDO_METRIC_ROW_ID
};

// An aggregate filled by position: the order of these fields must stay that of the braces in
// WDO_METRIC_ROW_ENTRY. Three neighbouring fields share a type, so a swap would still compile. The
// check catches name and help exchanged, because the help text lacks the prefix, but label and
// help exchanged on a labelled row would pass it, both being non-empty.
struct WdoMetricEntry {
    // Repeats the row's own position. Lookups do not read it; it is there for an entry reached by
    // walking the array, and for the check that compares it with the index.
    WdoMetric id;
    // Decides whether label must be filled or empty; the two fields have to be changed together.
    WdoMetricKind kind;
    // A view of a string literal, which lasts as long as the program, so entries can be copied
    // freely without the text being copied or left dangling. The same holds for label and help.
    std::string_view name;
    std::string_view label;  // empty for the kinds without a label
    // Never empty, but need not be unique: PrefetchSatisfiedBytes and StreamPrefetchSatisfiedBytes
    // share one text. It therefore cannot serve to identify a metric.
    std::string_view help;
};

// The element type and the length are both deduced from the initialisers, so a new row needs no
// count to be updated. Deduction requires each element to have the same type, which is why the row
// macro spells out WdoMetricEntry. The first row becomes
// WdoMetricEntry{WdoMetric::ListObjectsCount, WdoMetricKind::Counter,
// "wiraxsdk_listObjects_count", "", "listObjects total num"}. Being inline, the array is one
// object shared by all the sources that include the header.
inline constexpr std::array kWdoMetricCatalogue = {
#define WDO_METRIC_ROW_ENTRY(id, kind, name, label, help) \
    WdoMetricEntry{WdoMetric::id, WdoMetricKind::kind, name, label, help},
    WDO_METRIC_CATALOGUE(WDO_METRIC_ROW_ENTRY)
#undef WDO_METRIC_ROW_ENTRY
};

// Also the number of enumerators in WdoMetric, so valid ids run from 0 to this value minus one. It
// follows the table by itself and can size arrays indexed by id, as wdoMetricName does.
inline constexpr std::size_t kWdoMetricCount = kWdoMetricCatalogue.size();

// Answers false for every kind not listed in it, a newly added one included. It has to stay
// constexpr, because the compile-time check calls it.
constexpr bool wdoMetricKindLabelled(WdoMetricKind kind) {
    return kind == WdoMetricKind::LabelledCounter || kind == WdoMetricKind::LabelledSummary;
}

// The id must be one of the enumerators: it is used as the index as it stands, with no range
// check, so a number cast to WdoMetric has to be below kWdoMetricCount. For ListObjectsLatency the
// index is 1, the second row. The reference stays valid for the whole run and can be kept.
constexpr const WdoMetricEntry& wdoMetricEntry(WdoMetric id) { return kWdoMetricCatalogue[static_cast<size_t>(id)]; }

// The name under which the metric is registered and updated. The strings live for the
// process, so updates pass them on without a copy.
inline const std::string& wdoMetricName(WdoMetric id) {
    // Built by the first call, whichever thread makes it; the language makes other threads that
    // arrive meanwhile wait until the array is complete. Filling it inside a lambda lets the
    // finished array be const. If memory runs out while it is filled, the exception leaves it
    // unbuilt and the next call starts again.
    static const auto names = [] {
        std::array<std::string, kWdoMetricCount> out;
        for (std::size_t i = 0; i < kWdoMetricCount; ++i) {
            // The one copy made of each name. The table holds string views, and a const
            // std::string& cannot refer to a view without a temporary string being made, so
            // handing out the table's own text would cost a new string on each call.
            out[i] = std::string(kWdoMetricCatalogue[i].name);
        }
        return out;
    }();
    // The same id gives the same string object every time, so callers may hold the reference. As
    // with wdoMetricEntry, the id is not range checked.
    return names[static_cast<std::size_t>(id)];
}

namespace wdo_metric_catalogue_check {

// The table is well formed: rows in id order, names unique and under the SDK's prefix, a
// label exactly on the labelled kinds, a help text on every row.
constexpr bool wellFormed() {
    // Stops at the first bad row. The result says only that some row is wrong, not which one, so
    // after a failed build look first at the rows just added or changed.
    for (std::size_t i = 0; i < kWdoMetricCount; ++i) {
        const auto& e = kWdoMetricCatalogue[i];
        // The position test holds as long as the enum and the array are both expanded from the
        // same table; it would fail if either were written by hand or reordered, and then each
        // lookup by id could return another metric's row. An empty name is refused here too, as it
        // lacks the prefix.
        if (static_cast<std::size_t>(e.id) != i || !e.name.starts_with("wiraxsdk_") || e.help.empty()) {
            return false;
        }
        // Equality is the error, since the two sides must be opposites. A Counter with label ""
        // gives false == true and passes; a LabelledCounter with "bucket" gives true == false and
        // passes. A Counter with a label gives false == false, a LabelledCounter without one true
        // == true, and both are refused.
        if (wdoMetricKindLabelled(e.kind) == e.label.empty()) {
            return false;
        }
        // Compares with earlier rows only, so each pair is looked at once: row 3 is compared with
        // rows 0, 1 and 2, and row 0 with none. The work grows with the square of the number of
        // rows, but it is spent while compiling, not at run time.
        for (std::size_t j = 0; j < i; ++j) {
            // Compares the characters, with case counting. Two ids may not share a name even when
            // their kinds or labels differ, which is why the per-bucket and per-stream rows carry
            // bucket_ or stream_ in theirs.
            if (kWdoMetricCatalogue[j].name == e.name) {
                return false;
            }
        }
    }
    return true;
}
// Evaluated in every source that includes the header, so a bad row stops the build there and
// leaves no check to run in the program. A rule added to wellFormed must use only operations
// allowed in constant expressions, and this message should then be extended to name it.
static_assert(wellFormed(), "every metric row needs a unique wiraxsdk_ name, a help text and a label iff labelled");

}  // namespace wdo_metric_catalogue_check
