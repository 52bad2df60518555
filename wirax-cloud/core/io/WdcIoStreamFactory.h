#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class WdcAbstractReader;
class WdcAbstractWriter;
class WdcObjectHttpOptions;
class WdcStoreConfig;

// The constructors of the object IO streams, as the reader and writer front calls them.
// The streams register themselves here when they are built into the program; a slot left
// empty makes the front report that the stream is not available.
struct WdcIoStreamFactory {
    using Options = std::shared_ptr<WdcObjectHttpOptions>;
    using Config = std::shared_ptr<WdcStoreConfig>;
    using StringPtr = std::shared_ptr<std::string>;
    using Reader = std::shared_ptr<WdcAbstractReader>;
    using Writer = std::shared_ptr<WdcAbstractWriter>;

    std::function<Reader(Options, Config, StringPtr uuid)> commonReader;
    std::function<Reader(Options, Config, int32_t fileStatusInterval, StringPtr uuid)> appendableReader;
    std::function<Writer(Options, Config, int64_t largePartThreshold, int64_t estimatedMaxFileLength,
                         int64_t startPosition)>
        flushableWriter;
    std::function<Writer(Options, Config, int64_t startPosition, std::optional<uint64_t> startCrc64,
                         bool appendableObject)>
        appendableWriter;
    std::function<Writer(Options, Config, int64_t largePartThreshold, int64_t estimatedMaxFileLength,
                         bool forbidOverwrite)>
        commonWriter;
    std::function<Writer(Options, Config, int64_t largePartThreshold, int64_t estimatedMaxFileLength,
                         StringPtr magicRealPath, StringPtr magicDestinationKey, StringPtr magicUri)>
        magicWriter;

    // The process-wide table; set up before the first stream is opened.
    static WdcIoStreamFactory& instance() {
        static WdcIoStreamFactory factory;
        return factory;
    }
};
