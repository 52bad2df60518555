#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

class WdcObjectHttpOptions;
class WdcReader;
class WdcStoreConfig;
class WdcWriter;
struct WdoFileStatus;
class WdoPath;

// Opens an object of the object store as a stream and leaves the stream's new IO context
// in result: a reader for flags with the read bit 0x10000 and no write bit, a writer for
// any write bit of 0x28007 (0x4 also asks for appending). Flags outside 1..262142 are
// refused with 4001 "open flags not supported"; flags 1 refuse an existing object (4111)
// and every open without bit 0x1 needs an existing file. An accepted value with neither a
// read nor a write bit only checks the path and opens nothing.
//
// The object's status is fetched at most once per call (through the store's meta table),
// or taken from the caller ("WDO_OPEN_OPTS_HAS_GET_FILE_STATUS" and the status keys).
// Every failure puts its own text in front of the message it received.
class WdcOpenCall : public WdoOpenCall {
public:
    static constexpr int32_t kMaxFlags = 0x3FFFE;
    static constexpr int32_t kWriteBits = 0x28007;
    static constexpr int32_t kReadBit = 0x10000;
    static constexpr int32_t kAppendBit = 0x4;
    static constexpr WdoMetric kReadOpenCounter = WdoMetric::ReadStreamOpenCount;
    static constexpr WdoMetric kWriteOpenCounter = WdoMetric::WriteStreamOpenCount;

    using WdoOpenCall::WdoOpenCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // Fetches the status of the open path into fileStatus, once per call.
    void getFileStatus(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // The reader of a read open; empty when it fails before the reader is made (a reader
    // whose init failed is answered, with the failure on ctx).
    std::shared_ptr<WdcReader> openReader(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                          const std::shared_ptr<std::string>& path,
                                          const std::shared_ptr<std::string>& uuid);
    // The writer of a write open; empty on every failure, which is on ctx.
    std::shared_ptr<WdcWriter> openWriter(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                          const std::shared_ptr<std::string>& path,
                                          const std::shared_ptr<std::string>& uuid);
    // Whether the read policy of the options names a columnar or random reading.
    bool checkIsColumar(const WdcStoreConfig& config);

    std::shared_ptr<WdoFileStatus> fileStatus;
    bool hasFileStatus = false;
    int32_t getFileStatusInterval = -1;
    int32_t statusCode = 0;
    std::shared_ptr<std::string> statusMessage;

private:
    // What a reader and a writer both start from: the store configuration, the request's
    // object HTTP options (data time-out) and the resolved path; no url, with the failure
    // on ctx, for an empty or unresolvable path.
    struct StreamStart {
        std::shared_ptr<WdcStoreConfig> config;
        std::shared_ptr<WdcObjectHttpOptions> httpOptions;
        std::shared_ptr<WdoPath> url;
    };
    StreamStart streamStart(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::shared_ptr<std::string>& path);
};
