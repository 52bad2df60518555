#include "wirax-cloud/core/meta/call/WdcContentSummaryCalls.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// One listed entry of a level: an object, or a sub-directory rolled up from its keys.
struct Entry {
    StringPtr key;
    std::shared_ptr<WdoObjectSummary> object;  // null for a rolled-up sub-directory
};

std::vector<Entry> entriesOf(const WdcSummaryList& objects, const WdcPrefixList& prefixes) {
    std::vector<Entry> entries;
    entries.reserve(objects.size() + prefixes.size());
    for (const auto& object : objects) {
        if (object && object->getKey()) entries.push_back({object->getKey(), object});
    }
    for (const auto& prefix : prefixes) {
        if (prefix) entries.push_back({prefix, nullptr});
    }
    return entries;
}

// Counts one entry of the level listed under `dir`; true when it is a sub-directory to descend into.
bool countEntry(const Entry& entry, const std::string& dir, WdcContentSummaryResponse& sums) {
    const std::string& key = *entry.key;
    if (key == dir || key + "/" == dir) {
        VLOG(99) << "Skip self " << dir << " listed path " << key;
        return false;
    }
    if (entry.object && entry.object->isSymlink()) {
        sums.addFileCount(1);
        return false;
    }
    if (!entry.object || entry.object->isDir()) {
        sums.addDirectoryCount(1);
        VLOG(99) << "GetSummary dir " << dir << " listed path " << key;
        return true;
    }
    sums.addFileCount(1);
    sums.addFileSize(entry.object->getSize());
    return false;
}

// A listing that failed under `dir`: its message with " on " and the directory.
void recordFailure(WdcDirFailures& failures, const std::string& dir, WdcStoreHandleCtx& listing) {
    const auto status = listing.getStatus();
    failures.add(dir, status ? status->code : WdoCode::IOError,
                 (status && status->message ? *status->message : std::string("<null>")) + " on " + dir);
}

// Applies the failures after the tree: a directory not found (it vanished while being
// summed) is only logged; any other failure becomes the status of ctx.
void applyFailures(const WdcDirFailures& failures, std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    WdcDirFailures kept;
    for (const auto& failure : failures.sorted()) {
        if (failure.code == WdoCode::FileNotFound || failure.code == 6404) {
            VLOG(1) << "Failed to count/du on " << failure.message << " ERROR_CODE " << failure.code;
            continue;
        }
        kept.add(failure.key, failure.code, failure.message);
    }
    kept.applyTo(ctx);
}

}  // namespace

WdcContentSummaryCallBase::WdcContentSummaryCallBase(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)),
      request(std::make_shared<WdcContentSummaryRequest>()),
      response(std::make_shared<WdcContentSummaryResponse>()) {}

StringPtr WdcContentSummaryCallBase::start(std::shared_ptr<WdcStoreHandleCtx>& ctx, const char* name) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return nullptr;
    }
    const auto path = request->getPath() ? request->getPath() : std::make_shared<std::string>();
    const auto& bucket = request->getBucket();
    VLOG(3) << name << " " << *path << " from bucket " << wcomOrNull(bucket);
    if (request->getBatchSize() <= 0) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::InvalidParameter, std::make_shared<std::string>("The listing page size must be positive: " +
                                                                     std::to_string(request->getBatchSize()))));
        return nullptr;
    }
    WdcGetFileStatusInnerCall status(options);
    status.setBucket(bucket);
    status.setPath(path);
    status.setVersions(request->isVersions());
    status.setListType(request->getListType());
    status.execute(ctx);
    if (!ctx->isOk()) {
        VLOG(2) << "Failed to GetFileStatus " << *path << " files from bucket " << wcomOrNull(bucket)
                << ", errorCode: " << ctx->getStatus()->code
                << ", errorMessage: " << wcomOrNull(ctx->getStatus()->message);
        return nullptr;
    }
    response->setPathName(path);
    if (!status.getResponse()->getIsFolder()) {
        response->addFileCount(1);
        response->addFileSize(status.getResponse()->getSize());
        return nullptr;
    }
    response->addDirectoryCount(1);
    return std::make_shared<std::string>(path->empty() || path->back() == '/' ? *path : *path + "/");
}

void WdcGetContentSummaryInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    CommonTimer timer;
    const auto dir = start(ctx, "GetSummary");
    if (dir) {
        WdcDirFailures failures;
        tbb::task_group group;
        const auto opts = options;
        const auto req = request;
        const auto sums = response;
        // Every level is a task of the one group; a level starts its sub-directories'
        // tasks and ends without waiting for them.
        std::function<void(StringPtr)> level = [&](StringPtr at) {
            WdcListDirInnerCall call(opts);
            call.setBucket(req->getBucket());
            call.setPath(at);
            call.setDelimiter(std::make_shared<std::string>("/"));
            call.setMaxKeys(req->getBatchSize());
            call.setVersions(req->isVersions());
            call.setListType(req->getListType());
            auto listing = std::make_shared<WdcStoreHandleCtx>();
            call.execute(listing);
            sums->addListRequest();
            if (!listing->isOk()) {
                recordFailure(failures, *at, *listing);
                return;
            }
            const auto& answer = *call.getResponse();
            for (const auto& entry : entriesOf(*answer.getObjectList(), *answer.getCommonPrefix())) {
                if (countEntry(entry, *at, *sums)) {
                    group.run([&level, sub = entry.key] { level(sub); });
                }
            }
        };
        group.run([&level, dir] { level(dir); });
        group.wait();
        applyFailures(failures, ctx);
    }
    if (!response->getPathName()->empty() || dir) {
        VLOG(3) << "Successfully GetSummary " << wcomOrNull(request->getPath()) << " from bucket "
                << wcomOrNull(request->getBucket()) << " fileSize " << response->getFileSize() << " fileCount "
                << response->getFileCount() << " directoryCount " << response->getDirectoryCount() << " dur "
                << timer.elapsed2();
    }
}

StringPtr WdcGetContentSummaryParallelCall::alphabeticStringAvg(const StringPtr& lower, const StringPtr& upper) {
    const std::string& lo = *lower;
    const std::string& up = *upper;
    const size_t n = std::min(lo.size(), up.size());
    std::string result;
    const auto byteOf = [](int value) { return static_cast<char>(static_cast<unsigned char>(value & 0xFF)); };
    for (size_t i = 0; i < n; ++i) {
        const int a = static_cast<signed char>(lo[i]);
        const int b = static_cast<signed char>(up[i]);
        if (a == b) {
            result.push_back(lo[i]);
            continue;
        }
        if (b == a + 1) {
            const size_t j = i + 1;
            const int an = lo.size() > j ? static_cast<signed char>(lo[j]) : 0;
            if (up.size() == j) {
                result.push_back(byteOf(a));
                result.push_back(byteOf((an + 127) / 2));
            } else {
                const int bn = static_cast<signed char>(up[j]);
                const int s = an + bn;
                if (s > 128) {
                    result.push_back(byteOf(b));
                    result.push_back(byteOf((s + 127) / 2 - 127));
                } else {
                    result.push_back(byteOf(a));
                    result.push_back(byteOf((s + 127) / 2));
                }
            }
            break;
        }
        result.push_back(byteOf((a + b) / 2));
        break;
    }
    // std::string compares bytes as unsigned and a proper prefix below the longer string.
    if (result < lo) return lower;
    return std::make_shared<std::string>(std::move(result));
}

StringPtr WdcGetContentSummaryParallelCall::splitWithin(const std::string& lower, const std::string& upper,
                                                        unsigned char low, unsigned char high) {
    if (low > high) return nullptr;
    // The first kDigits bytes after the common prefix are read as numbers of base `high - low
    // + 1`; the split is their mean written back in those bytes.
    constexpr size_t kDigits = 3;
    const int64_t base = int64_t{high} - low + 1;
    size_t common = 0;
    while (common < lower.size() && common < upper.size() && lower[common] == upper[common]) ++common;
    const auto valueOf = [&](const std::string& key, bool isUpper) {
        int64_t value = 0;
        bool rest = false;  // a byte outside the bytes used decides the rest: all of it zero
        for (size_t i = common; i < common + kDigits; ++i) {
            int64_t digit = 0;
            if (!rest && i < key.size()) {
                const auto c = static_cast<unsigned char>(key[i]);
                if (c < low) {
                    rest = true;
                } else if (c > high) {
                    // An upper key above every used byte is the next number up; a lower key
                    // there is at least the highest number.
                    digit = isUpper ? base : base - 1;
                    rest = isUpper;
                } else {
                    digit = c - low;
                }
            }
            value = value * base + digit;
        }
        return value;
    };
    int64_t mean = (valueOf(lower, false) + valueOf(upper, true)) / 2;
    std::string digits(kDigits, '\0');
    for (size_t i = kDigits; i-- > 0; mean /= base) digits[i] = static_cast<char>(low + mean % base);
    auto split = std::make_shared<std::string>(upper.substr(0, common) + digits);
    if (*split <= lower || *split >= upper) return nullptr;
    return split;
}

namespace {

// A part of one directory level: the keys after `marker` up to `end` (the end itself
// included when `endInclusive`; no end: to the end of the level), or, listing versions, the
// versions after the position.
struct Range {
    StringPtr dir;
    StringPtr marker;
    StringPtr versionIdMarker;
    StringPtr end;
    bool endInclusive;
};

struct ParallelSum {
    std::shared_ptr<WdcObjectHttpOptions> options;
    std::shared_ptr<WdcContentSummaryRequest> request;
    std::shared_ptr<WdcContentSummaryResponse> sums;
    WdcDirFailures failures;
    tbb::task_group group;
    // Ranges listed at once. Every range ends in a page that is partly past its end or
    // empty, so each cut costs about one request more; past enough ranges to keep every
    // thread busy, a range goes on page by page instead of being cut again.
    std::atomic<int> ranges{0};
    const int maxRanges = 2 * std::max(1, tbb::this_task_arena::max_concurrency());

    static bool beyond(const std::string& key, const Range& range) {
        if (!range.end) return false;
        return range.endInclusive ? key > *range.end : key >= *range.end;
    }

    void spawn(Range range) {
        ranges.fetch_add(1);
        group.run([this, range = std::move(range)] {
            run(range);
            ranges.fetch_sub(1);
        });
    }

    void root(const StringPtr& dir) {
        // No end key: the level's keys may hold bytes above any end key made of text (UTF-8
        // names), and each must be counted.
        spawn({dir, std::make_shared<std::string>(), std::make_shared<std::string>(), nullptr, false});
    }

    void run(const Range& range) {
        const bool versions = request->isVersions();
        VLOG(99) << "GetSummaryParallel range on path : [" << *range.dir << "], marker : [" << *range.marker
                 << "], endKey : [" << *range.end << "]";
        WdcListDirIteratorInnerCall call(options);
        call.setBucket(request->getBucket());
        call.setPath(range.dir);
        call.setDelimiter(std::make_shared<std::string>("/"));
        call.setMaxKeys(request->getBatchSize());
        call.setVersions(versions);
        call.setListType(versions ? 1 : request->getListType());
        call.setMarker(range.marker);
        if (versions) call.setVersionIdMarker(range.versionIdMarker);
        auto listing = std::make_shared<WdcStoreHandleCtx>();
        call.execute(listing);
        sums->addListRequest();
        if (!listing->isOk()) {
            recordFailure(failures, *range.dir, *listing);
            return;
        }
        const auto& page = *call.getResponse();
        bool pastEnd = false;
        // The bytes the names on this page use, to cut the rest of the range where keys are.
        unsigned char low = 0xFF;
        unsigned char high = 0;
        for (const auto& entry : entriesOf(*page.getObjectList(), *page.getCommonPrefix())) {
            const std::string& key = *entry.key;
            for (size_t i = std::min(key.size(), range.dir->size()); i < key.size(); ++i) {
                low = std::min(low, static_cast<unsigned char>(key[i]));
                high = std::max(high, static_cast<unsigned char>(key[i]));
            }
            // What the listing gives back at or before the marker was counted by the range
            // that holds it: a sub-directory rolled up again from its keys after the marker,
            // or the further versions of the marker's key.
            if (!range.marker->empty() &&
                (key < *range.marker || (key == *range.marker && (!versions || !entry.object)))) {
                continue;
            }
            if (beyond(key, range)) {
                pastEnd = true;
                continue;
            }
            if (countEntry(entry, *range.dir, *sums) && request->isRecursive()) root(entry.key);
        }
        if (!page.isTruncated() || pastEnd) return;
        const auto next = page.getNextMarker() ? page.getNextMarker() : std::make_shared<std::string>();
        if (versions) {
            // Versions of one key may run on over pages: go on from the exact position.
            const auto nextVersion =
                page.getNextVersionIdMarker() ? page.getNextVersionIdMarker() : std::make_shared<std::string>();
            if (*next < *range.marker ||
                (*next == *range.marker && (nextVersion->empty() || *nextVersion == *range.versionIdMarker))) {
                stuck(range, *next);
                return;
            }
            spawn({range.dir, next, nextVersion, range.end, range.endInclusive});
            return;
        }
        if (*next <= *range.marker) {
            stuck(range, *next);
            return;
        }
        if (beyond(*next, range)) return;
        // The open end of a level is split as if it were the highest key of plain text; keys
        // past that are listed page by page.
        const auto upper = range.end ? range.end : wdcDirEndKey(*range.dir);
        auto split =
            ranges.load() < maxRanges ? WdcGetContentSummaryParallelCall::splitWithin(*next, *upper, low, high) : next;
        if (!split) split = WdcGetContentSummaryParallelCall::alphabeticStringAvg(next, upper);
        if (*split <= *next || *split >= *upper) {
            spawn({range.dir, next, nullptr, range.end, range.endInclusive});
            return;
        }
        spawn({range.dir, next, nullptr, split, true});
        spawn({range.dir, split, nullptr, range.end, range.endInclusive});
    }

    // A truncated page whose next position does not move the range on.
    void stuck(const Range& range, const std::string& next) {
        failures.add(*range.dir, WdoCode::IOError,
                     "Listing of prefix " + *range.dir + " answered a truncated page whose next marker \"" + next +
                         "\" does not move on from \"" + *range.marker + "\" on " + *range.dir);
    }
};

}  // namespace

void WdcGetContentSummaryParallelCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    CommonTimer timer;
    const auto dir = start(ctx, "GetSummaryParallel");
    if (!dir) return;
    ParallelSum sum{options, request, response, {}, {}};
    sum.root(dir);
    sum.group.wait();
    applyFailures(sum.failures, ctx);
    VLOG(3) << "Successfully GetSummaryParallel " << wcomOrNull(request->getPath()) << " from bucket "
            << wcomOrNull(request->getBucket()) << " recursive " << request->isRecursive() << " fileSize "
            << response->getFileSize() << " fileCount " << response->getFileCount() << " directoryCount "
            << response->getDirectoryCount() << " dur " << timer.elapsed2();
}
