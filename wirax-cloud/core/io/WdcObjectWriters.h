#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/io/WdcAbstractWriter.h"

class WdcBlockletWriter;
class WdcObjectHttpOptions;
class WdcStoreConfig;
class WdcUploadTaskGroup;
class WdoGetFinalizeReplyResult;

// Writes one object of any size with bounded memory: bytes are cut into parts of
// blockletSize, each staged while it fills in a private local file, or (with
// "array.block.enable") in a pooled IO buffer of exactly blockletSize bytes; the first full part
// starts a multipart upload and every full part is uploaded in the background by the
// upload task group. Close completes the upload, or sends an object that fitted into one
// part with a single PUT; a non-completing close uploads every part and leaves the upload
// open for a committer. The first failure latches, aborts an open upload and removes the
// staging file: every later write, direct upload, flush and close fails with 4115, except
// that a repeated close gives the first close's outcome again.
//
// URLs in messages, logs and the finalize reply carry no user info. One thread at a time.
class WdcCommonWriter : public WdcAbstractWriter {
public:
    // The part size bounds: a part must hold at least one byte, and no store takes a part
    // over 5 GiB.
    static constexpr int64_t kMaxBlockletSizeMb = 5120;

    WdcCommonWriter(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                    int64_t largePartThreshold, int64_t estimatedMaxFileLength, bool forbidOverwrite = false);
    ~WdcCommonWriter() override;

    void init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum2, bool createParent,
              StringPtr metricsLabel) override;
    void write(Ctx ctx, const char* data, int64_t len) override;
    void flush(Ctx ctx) override;
    void directUpload(Ctx ctx, const char* data, int64_t len) override;
    void close(Ctx ctx, bool complete) override;
    void cleanUp() override;
    std::shared_ptr<WdoGetFinalizeReplyResult> getFinalizeReply() override;

    // The part size for a file expected to reach `fileSizeHint` bytes: at least the smallest
    // power of two not below hint / 9999, so no file needs more than 10,000 parts.
    static int64_t getWdcBlockletSize(int64_t blockletSize, int64_t fileSizeHint);

    int64_t getBlockletSize() const { return blockletSize_; }
    const StringPtr& getUploadId() const { return uploadId_; }
    uint64_t getCrc64() const { return crc64_; }
    // Whether a failure has latched.
    bool hasFailed() const { return failed_; }
    const std::shared_ptr<WdcObjectHttpOptions>& getOptions() const { return options_; }
    const std::shared_ptr<WdcStoreConfig>& getConfig() const { return config_; }
    // The current staging file, if one is open.
    StringPtr getLocalPath() const;
    // Aborts an upload that a non-completing close left open, when its commit cannot be
    // recorded; a completed object is never touched.
    void abortOpenUpload();

private:
    struct DirectUploadRequest {
        const char* data = nullptr;
        int64_t length = 0;
        StringPtr localFile;
    };

    bool crcApplies() const;
    bool acceptsData(const Ctx& ctx, const char* data, int64_t len, const char* what) const;
    void fail(const Ctx& ctx, int code, const std::string& message);
    void failFrom(const Ctx& ctx, const Ctx& source);
    void initTempWriter(const Ctx& ctx);
    void doWrite(const Ctx& ctx, const char* data, int64_t len);
    void submitTask(const Ctx& ctx);
    void tryToInitUploadId(const Ctx& ctx);
    void tryDirectUpload(const Ctx& ctx, const DirectUploadRequest& request);
    void closeComplete(const Ctx& ctx);
    void putSinglePart(const Ctx& ctx);
    void putSingleArrayPart(const Ctx& ctx);
    void waitForAllPartUploaded(const Ctx& ctx);
    void flushAllMultipartUploadParts(const Ctx& ctx);
    // Drops an upload still open; its outcome is only logged, the caller reports its own.
    void abortUpload();
    // What the store answered for the object a PUT or a Complete settled.
    struct Settled {
        StringPtr etag;
        StringPtr versionId;
        StringPtr checksumCrc64;
    };
    template <class Response>
    static Settled settledFrom(const Response& response) {
        if (!response) return {};
        return {response->getEtag(), response->getVersionId(), response->getChecksumCrc64()};
    }
    // Checks the store's CRC-64 against the bytes written (a mismatch deletes the object and
    // fails with 1005; an answer without one checks nothing) and keeps the finalize reply.
    void settle(const Ctx& ctx, StringPtr requestId, const char* callName, const Settled& object, StringPtr uploadId);
    void deleteMismatchedObject();
    void dropStaging();
    bool parseUrlText(const Ctx& ctx);
    void countPut() const;

    std::shared_ptr<WdcObjectHttpOptions> options_;
    std::shared_ptr<WdcStoreConfig> config_;
    int64_t blockletSize_ = 8 << 20;
    int64_t configuredBlockletMb_ = 8;
    int32_t maxUnfinishedTasks_ = 10;
    int64_t largePartThreshold_;
    int64_t estimatedMaxFileLength_;
    std::shared_ptr<std::vector<StringPtr>> tmpDirs_;
    StringPtr path_;
    StringPtr shownPath_;  // the path without user info
    StringPtr urlText_;
    StringPtr bucket_;
    StringPtr objectKey_;
    std::string localFilePrefix_;
    StringPtr storageClass_;
    StringPtr checksum2_;
    StringPtr uploadId_;
    StringPtr localPath_;
    std::shared_ptr<WdcBlockletWriter> blockletWriter_;
    bool arrayBlockEnabled_ = false;
    bool directUploaded_ = false;
    int64_t partCount_ = 0;
    int64_t bytesInPart_ = 0;
    uint64_t totalWritten_ = 0;
    uint64_t crc64_ = 0;
    bool failed_ = false;
    bool initialized_ = false;
    // The upload was completed, aborted or handed to a committer: nothing left to abort.
    bool uploadSettled_ = false;
    bool closed_ = false;
    bool completed_ = false;
    int closeCode_ = 0;
    StringPtr closeMessage_;
    std::shared_ptr<WdcUploadTaskGroup> group_;
    std::shared_ptr<WdoGetFinalizeReplyResult> finalizeReply_;
    bool forbidOverwrite_;
    StringPtr metricsLabel_;
};

// Fills the writer slots of the stream factory with these writers (a slot already filled
// is left as it is).
void wdcRegisterObjectWriters();
