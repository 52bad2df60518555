#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "wirax-cloud/core/io/WdcWriterImpl.h"
#include "wirax-store/core/WdoWriter.h"

class WdcObjectHttpOptions;
class WdcStoreConfig;

// An object opened for writing: the store layer's writer over the object IO stream that
// suits it, first rule that holds: flushable writing, appendable writing, a plain new
// object, a magic-commit path. Adds the count of bytes written (tell) and the periodic
// flush of "flush.interval.millisecond".
//
// Objects are written in order only: seek and the positional write answer 4001 (not
// supported) instead of dropping data. The count grows only by writes the stream took. An
// explicit flush the stream cannot do is reported (4001), so no caller takes it for a
// durable flush; the periodic flush inside a write does not fail the write for that. One
// thread at a time.
class WdcWriter final : public WdoWriter {
public:
    struct Options {
        std::shared_ptr<WdcObjectHttpOptions> objectHttpOptions;
        std::shared_ptr<WdcStoreConfig> storeConfig;
        int64_t largePartThreshold = 8388608;
        int64_t estimatedMaxFileLength = -1;
        int64_t startPosition = 0;
        // Unknown when the object's status named no CRC-64.
        std::optional<uint64_t> startCrc64 = 0;
        bool magic = false;
        bool flushEnabled = false;
        bool appendEnabled = false;
        bool appendableObject = false;
        bool forbidOverwrite = false;
        std::shared_ptr<std::string> path;
        std::shared_ptr<std::string> storageClass;
        std::shared_ptr<std::string> checksum;
        bool createParent = false;
        std::shared_ptr<std::string> uuid;
        std::shared_ptr<std::string> magicRealPath;
        std::shared_ptr<std::string> magicDestinationKey;
        std::shared_ptr<std::string> magicUri;
    };

    explicit WdcWriter(Options options);

    // Called once by the open call, which checks the context afterwards.
    void init(Ctx ctx);

    void write(Ctx ctx, const char* data, int64_t length) override;
    void seek(Ctx ctx, int64_t position) override;
    void write(Ctx ctx, int64_t position, const char* data, int64_t length) override;
    void directUpload(Ctx ctx, const char* data, int64_t length) override;
    void flush(Ctx ctx) override;
    void close(Ctx ctx, bool completeFile) override;
    void cleanUp() override;
    int64_t tell(Ctx ctx) override;
    void getFinalizeReply(Ctx ctx, std::shared_ptr<WdoGetFinalizeReplyResult>& result) override;

    // The clock of the periodic flush, in milliseconds; replaceable for tests.
    static std::function<int64_t()>& clock();

private:
    bool available(const Ctx& ctx);

    Options options;
    std::shared_ptr<WdcWriterImpl> impl;
};
