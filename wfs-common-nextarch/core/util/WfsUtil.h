#pragma once

#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>

class WdoPath;
class WfsFileStatus;
struct WdoFileStatus;

// General helpers of the file-system client: UTF-8 validation of path names, percent
// encoding and decoding, path joining and tidying, unchecked fast integer parsing, UUIDs,
// the wall clock and per-thread random ranges. Stateless apart from the per-thread random
// engines; every operation is re-entrant.
class WfsUtil {
public:
    // Well-formed UTF-8 (RFC 3629, also refusing U+FFFE and U+FFFF); logs a warning naming
    // the index of the bad lead byte and returns false otherwise. The text is non-null.
    static bool utf8Check(const std::shared_ptr<std::string>& text);

    static int64_t getCurrentMilliSeconds();

    // Decimal parsing without any check, for texts the caller knows to be digits (an
    // optional leading '-' for fastStoll). Anything else gives a meaningless value.
    static uint64_t fastStoull(const char* text);
    static int64_t fastStoll(const char* text);

    // Percent-encodes source into buffer (at least 3 * maxLength + 1 bytes): unreserved
    // bytes are copied, a blank becomes "%20". -1, with the encoding of the first maxLength
    // bytes, when the source is longer than maxLength.
    static int encode(char* buffer, const char* source, int maxLength);
    // Percent-decodes source into buffer (at least strlen(source) + 1 bytes); '+' becomes a
    // blank. -1 on an escape without two hex digits, the text decoded so far left behind.
    static int decode(const char* source, char* buffer);
    // Percent-encodes every byte that is neither unreserved nor listed in safe.
    static std::shared_ptr<std::string> urlEncode(const std::shared_ptr<std::string>& text, const char* safe);

    // first and second joined by exactly one '/' at the seam.
    static std::shared_ptr<std::string> concatPath(const std::shared_ptr<std::string>& first,
                                                   const std::shared_ptr<std::string>& second);
    static std::shared_ptr<std::string> maybeAddTrailingSlash(const std::shared_ptr<std::string>& path);
    // Without trailing '/' characters; "/" stays "/", and so does a text made only of '/'.
    static std::shared_ptr<std::string> pathToLegalPath(const std::shared_ptr<std::string>& path);

    // A new random UUID in its 36-character text form.
    static std::shared_ptr<std::string> getUuid();

    // Uniform in [min, max], bounds included (min <= max). Not for secrets.
    static int thread_safe_rand_range_int32(int min, int max);
    static int64_t thread_safe_rand_range_int64(int64_t min, int64_t max);

    // The store-layer form of a namespace record, its path the local name under the parent
    // path's root; null for a null record. Storage policy and states are carried over.
    static std::shared_ptr<WdoFileStatus> convertWfsFileStatus(const std::shared_ptr<WdoPath>& parentPath,
                                                               const std::shared_ptr<WfsFileStatus>& status);
    // The namespace form of a store-layer record; null for a null record or an inode id
    // that is not a whole decimal number. Storage policy and states are carried over.
    static std::shared_ptr<WfsFileStatus> convertWdoFileStatus(const std::shared_ptr<WdoFileStatus>& status);
};

// Blocks SIGHUP, SIGINT, SIGTERM, SIGUSR1 and SIGUSR2 in the calling thread and returns the
// previous mask, so that a thread started next inherits the blocked mask.
sigset_t ThreadBlockSignal();
void ThreadUnBlockSignal(sigset_t oldMask);
