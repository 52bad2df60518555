#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Reads the lines of one error manifest of the storage-management task queue. The manifest
// is written by another service, so it is outside input: it arrives in chunks of bounded
// size, a line longer than kMaxLineBytes is refused without being kept whole, and a key is
// accepted only in the shape of a block key (see isSafeKey). Lines are separated by "\n"; a
// final "\n" adds no line, blank lines inside count as lines. One reader per manifest, used
// from one thread.
class WfsTaskManifestReader {
public:
    // One line of the manifest. A valid line names the key of its second field: relative
    // to the bucket root when the field began with "migrate:", else to the data directory.
    struct Line {
        bool valid = false;
        bool fromBucketRoot = false;
        std::string key;
        // The line as read (without its "\n"); an overlong line only its first kMaxLineBytes.
        std::string text;
    };
    using LineHandler = std::function<void(const Line&)>;

    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr size_t kMaxKeyBytes = 1023;
    static constexpr std::string_view kMigratePrefix = "migrate:";

    explicit WfsTaskManifestReader(LineHandler handler);

    // Hands every line completed by this chunk to the handler, in order.
    void feed(std::string_view chunk);
    // Hands the last line over when the manifest did not end with "\n".
    void finish();

    // Exactly four '|'-separated fields (empty ones count), blanks around each trimmed, a
    // trailing '|' adding no field, and a safe key in the second.
    static Line parseLine(std::string_view text);
    // A relative key: not empty, at most kMaxKeyBytes, segments separated by single '/' that
    // are neither empty nor "." nor "..", and no control bytes, blanks at its ends, or the
    // characters that would make its object URL name something else ("://", '?', '#', '%',
    // '\\').
    static bool isSafeKey(std::string_view key);

private:
    void emit();

    LineHandler handler;
    std::string pending;
    bool overlong = false;
};
