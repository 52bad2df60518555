#pragma once

// The option records of the IO operations (open files and their streams), one class each,
// with their defaults and the option keys their calls understand. The records of the
// stream operations do not name the stream: the request's handle context carries it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoPathedOptions.h"

class WdoPreadRange;

class WdoOpenOptions : public WdoPathedOptions {
public:
    int32_t flags = 1;  // open mode bits; a read-only open passes 0x10000
    int16_t permission = 0755;
    bool createParent = false;
    int64_t blockSize = 134217728;
    int64_t replication = 1;
    bool verifyChecksum = false;

    using Key = WdoOptionKey<WdoOpenOptions>;
    static constexpr auto kKeys = std::to_array<Key>({
        {"WDO_OPEN_OPTS_READ_WRITE_UUID", WdoOptionType::kString},  // absent: a new UUID
        {"WDO_CREATE_OPTS_BLOCKSIZE", WdoOptionType::kInt64, {}, "134217728"},
        {"WDO_CREATE_OPTS_REPLICATION", WdoOptionType::kInt32, &WdoOpenOptions::replication},
        {"WDO_CREATE_OPTS_IS_CREATE_PARENT", WdoOptionType::kBool, &WdoOpenOptions::createParent},
        {"WDO_CREATE_OPTS_STORAGE_CLASS", WdoOptionType::kInt32, {}, "1"},
        {"WDO_CREATE_OPTS_OBJECT_CHECKSUM2", WdoOptionType::kString},
        {"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", WdoOptionType::kBool, {}, "false"},
        {"WDO_CREATE_OPTS_IS_APPEND_ENABLED", WdoOptionType::kBool, {}, "false"},
        {"WDO_CREATE_OPTS_IS_FORBID_OVERWRITE", WdoOptionType::kBool, {}, "false"},
        {"WDO_CREATE_OPTS_ALLOW_FILE_OVERWRITE_DIR", WdoOptionType::kBool, {}, "false"},
        {"WDO_CREATE_OPTS_OBJECT_LARGE_PART_THREHOLD", WdoOptionType::kInt64, {}, "8388608"},
        {"WDO_CREATE_OPTS_OBJECT_ESTIMATED_MAX_FILE_LENGTH", WdoOptionType::kInt64, {}, "-1"},
        {"WDO_OPEN_OPTS_WRITE_MAGIC_REAL_PATH", WdoOptionType::kString},
        {"WDO_OPEN_OPTS_WRITE_MAGIC_DESTINATION_KEY", WdoOptionType::kString},
        {"WDO_OPEN_OPTS_WRITER_MAGIC_URI", WdoOptionType::kString},
        {"WDO_OPEN_OPTS_HAS_GET_FILE_STATUS", WdoOptionType::kBool, {}, "false"},
        {"WDO_OPEN_OPTS_GET_FILE_STATUS_INTERVAL", WdoOptionType::kInt32, {}, "-1"},
        {"WDO_OPEN_OPTS_FILE_LENGTH", WdoOptionType::kInt64, {}, "0"},
        {"WDO_OPEN_OPTS_FILE_TYPE", WdoOptionType::kInt32, {}, "2"},
        {"WDO_OPEN_OPTS_OBJECT_TYPE", WdoOptionType::kInt32, {}, "0"},
    });
};

class WdoCloseOptions : public WdoOperationOptions {
public:
    bool completeFile = true;

    static constexpr auto kKeys = wdoBoundKey("WDO_CLOSE_OPTS_IS_COMPLETE_FILE", &WdoCloseOptions::completeFile);
};

// With readFully the call delivers exactly `length` bytes or fails.
class WdoReadOptions : public WdoPathedOptions {
public:
    char* buffer = nullptr;  // the caller's, valid until the call ends
    bool readFully = false;
    int64_t length = 0;
};

// A positional read: the stream position does not move.
class WdoPreadOptions : public WdoPathedOptions {
public:
    char* buffer = nullptr;
    int64_t offset = 0;
    int64_t length = 0;
};

class WdoPreadvOptions : public WdoPathedOptions {
public:
    std::vector<std::shared_ptr<WdoPreadRange>> ranges;
};

class WdoWriteOptions : public WdoPathedOptions {
public:
    const char* buffer = nullptr;
    int64_t length = 0;
};

class WdoFlushOptions : public WdoOperationOptions {};

class WdoSeekOptions : public WdoOperationOptions {
public:
    int64_t offset = 0;
};

class WdoTellOptions : public WdoOperationOptions {};

class WdoGetFileLengthOptions : public WdoOperationOptions {};

class WdoCopyOptions : public WdoPathedOptions {
public:
    std::shared_ptr<std::string> srcPath;
    std::shared_ptr<std::string> dstPath;
    int32_t batchSize = 0;  // objects copied per batch
};

class WdoGetFinalizeReplyOptions : public WdoOperationOptions {};
