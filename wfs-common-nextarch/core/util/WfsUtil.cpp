/*
 * Collects the small stateless helpers of the file-system client: text checks and number parsing,
 * percent coding, slash handling in paths, random values, signal masks and the conversion of file
 * records. The two record converters are near mirrors of each other, passing between the namespace
 * record and the store layer's one, and a field added to one usually needs its counterpart in the
 * other. They rely on the private helpers above them to build URLs and to read the file id. The
 * text helpers return new strings and leave their arguments unchanged.
 */
#include "wfs-common-nextarch/core/util/WfsUtil.h"

#include <pthread.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <string_view>

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/text/WcomPercentCoding.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoPath.h"

namespace {

bool wfsUtf8Cont(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

// Walks the text one sequence at a time, with the lead byte deciding how many continuation bytes
// must follow. The pointer must not be null; an empty text passes. Only the index of a bad
// sequence is logged, not the text.
bool WfsUtil::utf8Check(const std::shared_ptr<std::string>& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text->data());
    const size_t n = text->size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC0 && c <= 0xDF) {
            // The length test comes first so that s[i + 1] is not read past the end. C0 and C1
            // could only start an overlong form of an ASCII character.
            if (i + 1 >= n || !wfsUtf8Cont(s[i + 1]) || c == 0xC0 || c == 0xC1) {
                LOG(WARNING) << "UTF-8 check failed for 110XXXXx 10xxxxxx at index " << i;
                return false;
            }
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            bool ok = i + 2 < n && wfsUtf8Cont(s[i + 1]) && wfsUtf8Cont(s[i + 2]);
            // After E0 a second byte below A0 would be an overlong form of a code point that fits
            // in two bytes.
            if (ok && c == 0xE0 && s[i + 1] < 0xA0) {
                ok = false;
            }
            // ED followed by A0 or more encodes the surrogates U+D800 to U+DFFF, which are not
            // characters in UTF-8.
            if (ok && c == 0xED && s[i + 1] >= 0xA0) {
                ok = false;
            }
            // EF BF BE and EF BF BF are the noncharacters U+FFFE and U+FFFF, refused here although
            // their byte pattern is well formed.
            if (ok && c == 0xEF && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF)) {
                ok = false;
            }
            if (!ok) {
                LOG(WARNING) << "UTF-8 check failed for 1110XXXX 10Xxxxxx 10xxxxxx at index " << i;
                return false;
            }
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF7) {
            // Lead bytes F5 to F7 would pass U+10FFFF, the last code point. For the same reason F4
            // allows a second byte up to 8F only, and F0 needs at least 90 to avoid an overlong
            // form.
            bool ok = c <= 0xF4 && i + 3 < n && wfsUtf8Cont(s[i + 1]) && wfsUtf8Cont(s[i + 2]) && wfsUtf8Cont(s[i + 3]);
            if (ok && c == 0xF0 && s[i + 1] < 0x90) {
                ok = false;
            }
            if (ok && c == 0xF4 && s[i + 1] > 0x8F) {
                ok = false;
            }
            if (!ok) {
                LOG(WARNING) << "UTF-8 check failed for 11110XXX 10XXxxxx 10xxxxxx 10xxxxxx at index " << i;
                return false;
            }
            i += 4;
        } else {
            // Reached by a continuation byte with no lead (80 to BF) and by F8 to FF.
            LOG(WARNING) << "UTF-8 check failed, no such prefix at index " << i;
            return false;
        }
    }
    return true;
}

int64_t WfsUtil::getCurrentMilliSeconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Builds the number digit by digit, "12" being 1 * 10 + 2. Nothing is validated: the caller must
// pass a zero-terminated text of decimal digits, and a value beyond 64 bits wraps. An empty text
// gives 0.
uint64_t WfsUtil::fastStoull(const char* text) {
    uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        value = value * 10 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p) - '0'));
    }
    return value;
}

int64_t WfsUtil::fastStoll(const char* text) {
    // The smallest value works too: "-9223372036854775808" has the magnitude 2^63, whose unsigned
    // negation is 2^63 again, and the cast makes it INT64_MIN.
    if (*text == '-') {
        // Negated in unsigned arithmetic: wraps instead of overflowing.
        return static_cast<int64_t>(uint64_t{0} - fastStoull(text + 1));
    }
    return static_cast<int64_t>(fastStoull(text));
}

int WfsUtil::encode(char* buffer, const char* source, int maxLength) {
    // A blank is "%20" like any other byte; a source longer than maxLength leaves its first
    // maxLength bytes encoded.
    std::string_view text(source);
    // The limit counts source bytes, not output bytes, and a negative one counts as 0. With
    // maxLength 2, "a b" leaves "a%20" in the buffer and returns -1.
    const bool fits = text.size() <= static_cast<size_t>(std::max(maxLength, 0));
    if (!fits) {
        text = text.substr(0, static_cast<size_t>(std::max(maxLength, 0)));
    }
    *WcomPercentCoding::encode(text, {}, buffer) = '\0';
    return fits ? 0 : -1;
}

int WfsUtil::decode(const char* source, char* buffer) {
    // Form encoding: the peer writes a blank as '+' and a '+' as "%2B".
    std::string decoded;
    // A null source is a success with an empty result. The buffer is terminated on failure as
    // well, and no size is passed, so the caller must provide room for the decoded bytes and the
    // final zero.
    const bool ok = source == nullptr || WcomPercentCoding::decode(source, decoded);
    std::memcpy(buffer, decoded.data(), decoded.size());
    buffer[decoded.size()] = '\0';
    return ok ? 0 : -1;
}

std::shared_ptr<std::string> WfsUtil::urlEncode(const std::shared_ptr<std::string>& text, const char* safe) {
    return std::make_shared<std::string>(text ? WcomPercentCoding::encode(*text, safe != nullptr ? safe : "")
                                              : std::string());
}

std::shared_ptr<std::string> WfsUtil::concatPath(const std::shared_ptr<std::string>& first,
                                                 const std::shared_ptr<std::string>& second) {
    auto result = std::make_shared<std::string>(first ? *first : std::string());
    // Exactly one slash ends up at the joint: "a/" with "/b", "a" with "b" and "a/" with "b" all
    // give "a/b". A null first part acts as an empty one, so "b" becomes "/b"; second must not be
    // null.
    const bool endSlash = first && !first->empty() && first->back() == '/';
    const bool startSlash = !second->empty() && second->front() == '/';
    if (endSlash && startSlash) {
        result->pop_back();
    } else if (!endSlash && !startSlash) {
        result->push_back('/');
    }
    result->append(second->c_str());
    return result;
}

std::shared_ptr<std::string> WfsUtil::maybeAddTrailingSlash(const std::shared_ptr<std::string>& path) {
    // An empty path stays empty, so it does not turn into the root "/".
    if (!path || path->empty()) {
        return std::make_shared<std::string>();
    }
    auto result = std::make_shared<std::string>(*path);
    if (result->back() != '/') {
        result->push_back('/');
    }
    return result;
}

std::shared_ptr<std::string> WfsUtil::pathToLegalPath(const std::shared_ptr<std::string>& path) {
    if (!path || path->empty()) {
        return std::make_shared<std::string>();
    }
    // Cuts after the last byte that is not a slash: in "/a/b//" that is index 3, so four bytes,
    // "/a/b", remain.
    const size_t last = path->find_last_not_of('/');
    if (last == std::string::npos) {
        // Only slashes: the root.
        return std::make_shared<std::string>("/");
    }
    return std::make_shared<std::string>(path->substr(0, last + 1));
}

std::shared_ptr<std::string> WfsUtil::getUuid() {
    uuid_t uuid;
    uuid_generate(uuid);
    // The text form has 36 characters, and uuid_unparse adds a terminating zero.
    char text[37];
    uuid_unparse(uuid, text);
    return std::make_shared<std::string>(text);
}

// Both bounds can be returned, and min must not exceed max. Each thread seeds its own engine on
// its first call, so the draws need no lock.
int WfsUtil::thread_safe_rand_range_int32(int min, int max) {
    static std::random_device device("default");
    thread_local std::mt19937 engine(device());
    return std::uniform_int_distribution<int>(min, max)(engine);
}

int64_t WfsUtil::thread_safe_rand_range_int64(int64_t min, int64_t max) {
    static std::random_device device("default");
    thread_local std::mt19937 engine(device());
    return std::uniform_int_distribution<int64_t>(min, max)(engine);
}

// Adds the five signals to the calling thread's mask and returns the previous mask, which the
// caller keeps for ThreadUnBlockSignal. Threads created in between inherit the block.
sigset_t ThreadBlockSignal() {
    sigset_t blocked;
    sigset_t old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGHUP);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    return old;
}

// Sets the whole mask back instead of unblocking the five signals, so one that was blocked before
// ThreadBlockSignal stays blocked. Must run on the same thread.
void ThreadUnBlockSignal(sigset_t oldMask) { pthread_sigmask(SIG_SETMASK, &oldMask, nullptr); }

// The conversions between the namespace file record and the store layer's one.

namespace {

constexpr int32_t kConvDirectory = 1;
constexpr int32_t kConvFile = 2;
constexpr int32_t kConvSymlink = 3;

// A WfsUrl under the parent path's root whose path part is `path`.
std::shared_ptr<WfsUrl> convUrlUnder(const std::shared_ptr<WdoPath>& parentPath,
                                     const std::shared_ptr<std::string>& path) {
    auto parentText = parentPath ? parentPath->toString() : nullptr;
    auto url = std::make_shared<WfsUrl>(parentText ? parentText : std::make_shared<std::string>());
    // A context of its own keeps a parse failure out of the caller's request; it is only logged,
    // and a URL is returned all the same.
    auto ctx = std::make_shared<WdoHandleCtx>();
    url->init(ctx);
    if (!ctx->isOk()) {
        LOG(WARNING) << "shouldn't be here, parse parent path failed, path "
                     << (parentText ? WcomSecretMask::maskUrl(*parentText) : std::string(kWcomNullText));
    }
    // Replaces the parent's path and does not append to it.
    url->setPath(path);
    return url;
}

bool convWholeNumber(const std::shared_ptr<std::string>& text, int64_t& out) {
    if (!text || text->empty()) {
        return false;
    }
    const char* end = text->data() + text->size();
    // Succeeds only when the whole text is used: "12a" stops at the a and fails, as do a leading
    // blank, a plus sign and a value outside int64_t. out may have been written even then, so use
    // it only after true.
    auto [ptr, ec] = std::from_chars(text->data(), end, out);
    return ec == std::errc() && ptr == end;
}

}  // namespace

std::shared_ptr<WdoFileStatus> WfsUtil::convertWfsFileStatus(const std::shared_ptr<WdoPath>& parentPath,
                                                             const std::shared_ptr<WfsFileStatus>& status) {
    if (!status) {
        return nullptr;
    }
    auto result = std::make_shared<WdoFileStatus>();
    result->fileId = std::make_shared<std::string>(std::to_string(status->getFileId()));
    result->size = status->getLen();
    // The directory test wins over the symlink test, and whatever is neither counts as a file.
    result->type = status->isDir() ? kConvDirectory : (status->isSymlink() ? kConvSymlink : kConvFile);
    result->replication = status->getReplication();
    result->blockSize = status->getBlockSize();
    result->mtime = status->getModificationTime();
    result->atime = status->getAccessTime();
    result->permission = status->getPermission();
    result->owner = status->getOwner();
    result->group = status->getGroup();
    result->childrenNum = status->getChildrenNum();
    result->deltaGeneration = status->getDeltaGeneration();
    result->backendLocation = status->getBackendLocation();
    // Walkers that check storage policies read these from the store-layer record.
    result->storagePolicy = status->getStoragePolicy();
    result->fsState = status->getFsState();
    result->storageState = status->getStorageState();
    result->path = convUrlUnder(parentPath, status->getLocalName());
    // symlink stays unset for other types and for a link without a target, so readers must test
    // it.
    if (result->type == kConvSymlink && status->getSymlinklink()) {
        result->symlink = convUrlUnder(parentPath, status->getSymlinklink());
    }
    return result;
}

std::shared_ptr<WfsFileStatus> WfsUtil::convertWdoFileStatus(const std::shared_ptr<WdoFileStatus>& status) {
    if (!status) {
        return nullptr;
    }
    int64_t fileId = 0;
    // The store layer keeps the id as text. One that is missing or not a whole number makes the
    // entire conversion return null, so no record carries a made-up id.
    if (!convWholeNumber(status->fileId, fileId)) {
        return nullptr;
    }
    auto result = std::make_shared<WfsFileStatus>(
        status->size, status->type == kConvDirectory, status->replication, status->blockSize, status->mtime,
        status->atime, status->permission, status->owner, status->group,
        status->path ? status->path->toString() : nullptr, static_cast<uint64_t>(fileId), status->childrenNum,
        status->deltaGeneration, status->backendLocation);
    // The constructor above only learns whether this is a directory; a link is marked as such
    // through its target here.
    if (status->type == kConvSymlink && status->symlink) {
        result->setSymlink(status->symlink->toString());
    }
    result->setStoragePolicy(status->storagePolicy);
    result->setFsState(status->fsState);
    result->setStorageState(status->storageState);
    return result;
}
