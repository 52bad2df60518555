#include "wirax-cloud/core/meta/call/WdcContentSummaryCalls.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// The characters of UTF-8 text; nothing for bytes that are not (overlong forms, surrogates and
// values past U+10FFFF included).
std::optional<std::u32string> codePointsOf(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size()) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += length;
    }
    return out;
}

// Characters as UTF-8 (each a valid code point).
std::string utf8Of(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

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
// summed) is only logged; any other failure becomes the status of ctx. A directory is one
// failure however many of its ranges failed: the first of its failures by message stands.
void applyFailures(const WdcDirFailures& failures, std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    WdcDirFailures kept;
    const std::string* lastDir = nullptr;
    const auto all = failures.sorted();
    for (const auto& failure : all) {
        if (failure.code == WdoCode::FileNotFound || failure.code == 6404) {
            VLOG(1) << "Failed to count/du on " << failure.message << " ERROR_CODE " << failure.code;
            continue;
        }
        if (lastDir && *lastDir == failure.key) continue;
        lastDir = &failure.key;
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
        WdcTaskGroup group;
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
    // A split is sent as a marker, and a marker is a key: bytes that are no UTF-8 text are
    // refused by stores (or break the signature), so such a mean gives no split.
    if (!codePointsOf(result)) return lower;
    return std::make_shared<std::string>(std::move(result));
}

StringPtr WdcGetContentSummaryParallelCall::splitWithin(const std::string& lower, const std::string& upper,
                                                        char32_t low, char32_t high) {
    const auto lowerText = codePointsOf(lower);
    const auto upperText = codePointsOf(upper);
    if (!lowerText || !upperText) return nullptr;
    // Code points are counted without the surrogates, which no text holds: every number
    // written back is a character, and the order of the numbers is the order of the bytes.
    const auto indexOf = [](char32_t c) { return int64_t{c < 0xD800 ? c : c - 0x800}; };
    const auto pointOf = [](int64_t index) { return static_cast<char32_t>(index < 0xD800 ? index : index + 0x800); };
    low = std::max<char32_t>(low, 1);  // a key never holds NUL
    if (low > high || high > 0x10FFFF) return nullptr;
    // The first kDigits characters after the common prefix are read as numbers of base
    // `high - low + 1`; the split is their mean written back in those characters.
    constexpr size_t kDigits = 3;
    const int64_t lowIndex = indexOf(low);
    const int64_t base = indexOf(high) - lowIndex + 1;
    const std::u32string& lo = *lowerText;
    const std::u32string& up = *upperText;
    size_t common = 0;
    while (common < lo.size() && common < up.size() && lo[common] == up[common]) ++common;
    const auto valueOf = [&](const std::u32string& key, bool isUpper) {
        int64_t value = 0;
        bool rest = false;  // a character outside the ones used decides the rest: all of it zero
        for (size_t i = common; i < common + kDigits; ++i) {
            int64_t digit = 0;
            if (!rest && i < key.size()) {
                const char32_t c = key[i];
                if (c < low) {
                    rest = true;
                } else if (c > high) {
                    // An upper key above every used character is the next number up; a lower
                    // key there is at least the highest number.
                    digit = isUpper ? base : base - 1;
                    rest = isUpper;
                } else {
                    digit = indexOf(c) - lowIndex;
                }
            }
            value = value * base + digit;
        }
        return value;
    };
    int64_t mean = (valueOf(lo, false) + valueOf(up, true)) / 2;
    std::u32string digits(kDigits, U'\0');
    for (size_t i = kDigits; i-- > 0; mean /= base) digits[i] = pointOf(lowIndex + mean % base);
    auto split = std::make_shared<std::string>(utf8Of(up.substr(0, common) + digits));
    if (*split <= lower || *split >= upper) return nullptr;
    return split;
}

namespace {

// A part of one directory level: the keys after `marker` up to `end` (the end itself
// included when `endInclusive`; no end: to the end of the level), or, listing versions, the
// versions after the position. A range listed with ListObjectsV2 goes on from a page by the
// page's continuation token (`token`, with the guard of the tokens its pages have named);
// `marker` is then the last key listed, where a cut of the rest begins.
struct Range {
    StringPtr dir;
    StringPtr marker;
    StringPtr versionIdMarker;
    StringPtr end;
    bool endInclusive;
    StringPtr token = nullptr;
    std::shared_ptr<WcomPageMarkerGuard> tokens = nullptr;
};

struct ParallelSum {
    std::shared_ptr<WdcObjectHttpOptions> options;
    std::shared_ptr<WdcContentSummaryRequest> request;
    std::shared_ptr<WdcContentSummaryResponse> sums;
    WdcDirFailures failures;
    WdcTaskGroup group;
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
        // No end key: the level's keys may hold characters above any end key made of plain
        // text (UTF-8 names), and each must be counted.
        spawn({dir, std::make_shared<std::string>(), std::make_shared<std::string>(), nullptr, false});
    }

    void run(const Range& range) {
        const bool versions = request->isVersions();
        const bool v2 = !versions && request->getListType() == 2;
        const bool byToken = v2 && range.token;
        VLOG(99) << "GetSummaryParallel range on path : [" << *range.dir << "], marker : [" << *range.marker
                 << "], endKey : [" << wcomOrNull(range.end) << "]";
        WdcListDirIteratorInnerCall call(options);
        call.setBucket(request->getBucket());
        call.setPath(range.dir);
        call.setDelimiter(std::make_shared<std::string>("/"));
        call.setMaxKeys(request->getBatchSize());
        call.setVersions(versions);
        call.setListType(versions ? 1 : request->getListType());
        // A continuation token alone says where the page starts.
        call.setMarker(byToken ? std::make_shared<std::string>() : range.marker);
        if (byToken) call.setContinuationToken(range.token);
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
        // The characters the names on this page use, to cut the rest of the range where keys
        // are; the last key listed, where a ListObjectsV2 page ends.
        char32_t low = 0x10FFFF;
        char32_t high = 0;
        StringPtr last = range.marker;
        for (const auto& entry : entriesOf(*page.getObjectList(), *page.getCommonPrefix())) {
            const std::string& key = *entry.key;
            if (key > *last) last = entry.key;
            if (const auto name = codePointsOf(std::string_view(key).substr(std::min(key.size(), range.dir->size())))) {
                for (const char32_t c : *name) {
                    low = std::min(low, c);
                    high = std::max(high, c);
                }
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
        if (versions) {
            // Versions of one key may run on over pages: go on from the exact position.
            const auto next = page.getNextMarker() ? page.getNextMarker() : std::make_shared<std::string>();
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
        StringPtr next;
        StringPtr token;
        std::shared_ptr<WcomPageMarkerGuard> tokens;
        if (v2) {
            // The page goes on by its token; the last key listed is where the rest begins.
            token = page.getNextContinuationToken() ? page.getNextContinuationToken() : std::make_shared<std::string>();
            tokens = range.tokens ? range.tokens
                                  : std::make_shared<WcomPageMarkerGuard>(WcomPageMarkerGuard::Kind::kOpaque,
                                                                          range.token ? *range.token : "");
            if (!tokens->advance(*token)) {
                failures.add(*range.dir, WdoCode::IOError,
                             "Listing of prefix " + *range.dir + " answered a truncated page " + tokens->refusal() +
                                 " on " + *range.dir);
                return;
            }
            next = last;
        } else {
            next = page.getNextMarker() ? page.getNextMarker() : std::make_shared<std::string>();
            if (*next <= *range.marker) {
                stuck(range, *next);
                return;
            }
        }
        if (beyond(*next, range)) return;
        // The open end of a level is split as if it were the highest key of plain text; keys
        // past that are listed page by page.
        const auto upper = range.end ? range.end : wdcDirEndKey(*range.dir);
        StringPtr split = next;
        if (ranges.load() < maxRanges && *next > *range.marker) {
            split = WdcGetContentSummaryParallelCall::splitWithin(*next, *upper, low, high);
            if (!split) split = WdcGetContentSummaryParallelCall::alphabeticStringAvg(next, upper);
        }
        if (*split <= *next || *split >= *upper) {
            spawn({range.dir, next, nullptr, range.end, range.endInclusive, token, tokens});
            return;
        }
        spawn({range.dir, next, nullptr, split, true, token, tokens});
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
