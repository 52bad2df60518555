#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/io/WdcAbstractWriter.h"

class WdcCommonWriter;
class WdcObjectHttpOptions;
class WdcStoreConfig;

// A writer whose flush makes everything written so far visible. An object store cannot
// append to a finished object, so every flush completes the object, and the next write
// rebuilds it: the finished object is copied to a private local file, uploaded again as a
// fresh multipart upload, followed by the new bytes. Each rebuild costs a download and an
// upload of the whole object so far.
//
// A failure latches: a flush whose close failed leaves the writer failed (the store holds
// the old object or none, and rebuilding from it would silently lose bytes); every copy
// moves exactly the bytes asked for; the local copy never outlives its rebuild. One thread
// at a time.
class WdcFlushableWriter : public WdcAbstractWriter {
public:
    WdcFlushableWriter(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                       int64_t largePartThreshold, int64_t estimatedMaxFileLength, int64_t existingLength);
    ~WdcFlushableWriter() override;

    void init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum2, bool createParent,
              StringPtr metricsLabel) override;
    void write(Ctx ctx, const char* data, int64_t n) override;
    void flush(Ctx ctx) override;
    void directUpload(Ctx ctx, const char* data, int64_t n) override;
    void close(Ctx ctx, bool completeFile) override;
    void cleanUp() override;
    std::shared_ptr<WdoGetFinalizeReplyResult> getFinalizeReply() override;

    int64_t getLength() const { return length_; }
    bool isCommitted() const { return committed_; }
    bool isFailed() const { return failed_; }

    // Copies the first length bytes of the object to a new local file; its path, or null
    // with ctx set (and no file left).
    StringPtr readToLocal(const Ctx& ctx);

private:
    StringPtr getLocalPath(size_t index) const;
    void rebuild(const Ctx& ctx, const char* data, int64_t n);
    void latch(const Ctx& ctx, int code, const std::string& message);

    std::shared_ptr<WdcObjectHttpOptions> options_;
    std::shared_ptr<WdcStoreConfig> config_;
    int64_t blockletMb_ = 8;
    int64_t blockletSize_ = 8 << 20;
    int64_t largePartThreshold_;
    int64_t estimatedMaxFileLength_;
    std::shared_ptr<std::vector<StringPtr>> tmpDirs_;
    StringPtr path_;
    StringPtr storageClass_;
    StringPtr checksum2_;
    bool createParent_ = false;
    int64_t length_;
    std::shared_ptr<WdcCommonWriter> innerWriter_;
    bool committed_ = false;
    bool failed_ = false;
    StringPtr metricsLabel_;
};
